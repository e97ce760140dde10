#pragma once
// The scan import tests' survey, the reader's download program (a program file the recording OS
// layer never starts), the clock, and prompts that play the download while the user waits.

#include "surveys/DownloadStandIn.h"
#include "surveys/SurveyOperationsFixture.h"

#include "platform/Os.h"
#include "surveys/ScanImport.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace tarven::test::ops {

using test::DownloadPrompts;

const QString kSurvey = "00000042";
const QString kQuestion =
    "Import Barcode Scans into Survey for :\r\nCustomer [Acme Holdings]\r\n at [North Depot]";
const QString kWaiting = "Click 'Yes' when the download manager has completed.";
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 11, 12));

struct ScanImport : SurveyOpsFixture {
    ScanImport() {
        addSurvey(kSurvey, QDate(2024, 3, 1));
        // A program file for BROWSER to find; the recording OS layer starts nothing.
        program = g.tempDir + "Manager.Exe";
        EXPECT_TRUE(writeAll(program, "#!/bin/sh\n"));
        QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);
    }

    ScanImportServices services() {
        ScanImportServices s;
        s.os = &os;
        s.downloadProgram = program;
        s.now = [] { return kNow; };
        return s;
    }

    QString upload() const { return g.tempDir + uploadFileName(); }
    void writeUpload(const QByteArray& bytes) const { ASSERT_TRUE(writeAll(upload(), bytes)); }

    // The whole operation, the download program recorded (nothing started), the upload file
    // written while the user waits.
    void run(const QByteArray& bytes, const std::vector<Answer>& answers = {Answer::Yes, Answer::Yes}) {
        for (const Answer a : answers) dl.answer(a);
        dl.whileWaiting = [this, bytes] {
            if (!bytes.isNull()) writeUpload(bytes);  // a null text: the download writes nothing
        };
        FormContext c{g, dl, store, forms, &work};
        importScansWith(c, kSurvey, services(), nullptr);
    }

    QString scanData() const { return surveyRow(kSurvey)->text("SCANDATA"); }

    DownloadPrompts dl;
    RecordingOs os;
    QString program;
};

}  // namespace tarven::test::ops

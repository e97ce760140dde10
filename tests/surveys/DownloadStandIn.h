#pragma once
// The barcode reader's side of a scan import: a stand-in for its download program, a script that
// writes the upload file into TEMPDIR whole (by renaming), as the real one is set up to do; and
// prompts that answer from the script and, on the "Waiting" question, let the download happen
// and wait until the upload file is there.

#include "common/TestSupport.h"
#include "platform/Prompts.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>

namespace tarven::test {

// Prompts that answer from the script, and on the "Waiting" question first run a step (the
// download happening while the user waits) and wait until the upload file is complete.
class DownloadPrompts : public ScriptedPrompts {
public:
    std::function<void()> whileWaiting;
    QString awaitFile;  // wait until this file exists (the stand-in program writes it)

    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        if (title == QLatin1String("Waiting")) {
            if (whileWaiting) whileWaiting();
            if (!awaitFile.isEmpty()) waitUntil([this] { return QFileInfo::exists(awaitFile); });
        }
        return ScriptedPrompts::ask(text, title, icon, buttons);
    }
};

// Writes the stand-in download program at `program`: when started it writes `scans` into `upload`.
inline bool writeStandInDownloadProgram(const QString& program, const QString& upload,
                                        const QByteArray& scans) {
    QFile f(program);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("#!/bin/sh\nprintf '" + scans.toBase64() + "' | base64 -d > \"" + upload.toUtf8() +
            ".part\" && mv \"" + upload.toUtf8() + ".part\" \"" + upload.toUtf8() + "\"\n");
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

}  // namespace tarven::test

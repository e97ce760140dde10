#pragma once
// The close-out tests' database: three surveys of one site and one of another, the event kinds,
// the assets, and the previous survey's inspections; the close-out's clock and the screen's
// report preview played by the test.

#include "surveys/SurveyOperationsFixture.h"

#include "surveys/CloseOut.h"

namespace tarven::test::ops {

const QString kFirst = "00000001", kPrevious = "00000002", kThis = "00000003", kElsewhere = "00000009";
const QString kMissingKind = "00000006";  // the first by item number of the kinds marked missing
const QString kScrapKind = "00000003";
const QDateTime kNow(QDate(2024, 3, 10), QTime(16, 5, 7));
const QString kNotLocated = "Not Located / Unable to Access during Survey.";

const QString kNothingObvious =
    "There does not seem to be anything that has inspected before and now missed.";

// Three surveys of the site, one of another site, and the previous survey's inspections:
//   A2 label only; A1 label, then KITCHEN, then HALL under a scrapping kind; A3 scrapped in the
//   register; A4 only under a scrapping kind; A5 under a scrapping kind and its label; A6 met
//   again in this survey; A7 at ROOF, in no register; a remark without an asset.
// Missing, in the order first met: A2, A1 (last seen KITCHEN), A5, A7 (last seen ROOF).
struct CloseOut : SurveyOpsFixture {
    CloseOut() {
        addSurvey(kFirst, QDate(2024, 1, 10), "09:00:00", "D");
        addSurvey(kPrevious, QDate(2024, 2, 10), "09:00:00", "D");
        addSurvey(kThis, QDate(2024, 3, 10), "09:00:00");
        addSurvey(kElsewhere, QDate(2024, 2, 20), "09:00:00", "D", "00000002");

        addEventKind("00000001", "00000001", "Checked");
        addEventKind("00000005", "00000002", "Missing and scrapped", true, true);
        addEventKind(kScrapKind, "00000004", "Scrapped", false, true);
        addEventKind(kMissingKind, "00000003", "Asset Missing", true);
        addEventKind("00000002", "00000009", "Lost", true);

        for (const char* a : {"A1", "A2", "A4", "A5", "A6", "A9"}) addAsset(a);
        addAsset("A3", "S");
        put(store, "TARSITE", {{"CODE", "KITCHEN"}, {"DESCRIP", "Staff Kitchen"}});

        const QDate feb(2024, 2, 10);
        addInspection(kFirst, "A9", QDate(2024, 1, 10), "10:00:00");
        addInspection(kPrevious, "A2", feb, "10:00:00");
        addInspection(kPrevious, "A1", feb, "10:01:00");
        addInspection(kPrevious, "A1", feb, "10:02:00", {}, "KITCHEN");
        addInspection(kPrevious, "A1", feb, "10:03:00", kScrapKind, "HALL");
        addInspection(kPrevious, "A3", feb, "10:04:00");
        addInspection(kPrevious, "A4", feb, "10:05:00", kScrapKind);
        addInspection(kPrevious, "A5", feb, "10:06:00", kScrapKind, "YARD");
        addInspection(kPrevious, "A5", feb, "10:07:00");
        addInspection(kPrevious, "A6", feb, "10:08:00");
        addInspection(kPrevious, "A7", feb, "10:09:00", {}, "ROOF");
        addInspection(kPrevious, {}, feb, "10:10:00", "00000001");
        addInspection(kElsewhere, "A8", QDate(2024, 2, 20), "10:00:00");
        addInspection(kThis, "A6", QDate(2024, 3, 10), "11:00:00");
        loadScreen(kThis);
    }

    CloseOutServices services() {
        CloseOutServices s;
        s.now = [] { return kNow; };
        return s;
    }
    SurveyScreenHooks screen() {
        SurveyScreenHooks s;
        s.showReport = [this](ReportLayout& layout) {
            ++shown;
            shownText = rendered(layout, "whatsleft.pdf");
        };
        return s;
    }
    void closeOutNow() {
        prompts.answer(Answer::Yes);
        closeOutSurveyWith(ctx, kThis, services(), nullptr);
    }

    // The comments of this survey's live records of `asset`.
    QStringList commentsOf(const QString& asset) const {
        QStringList out;
        store.table("TARINSP").scan({}, [&](const Row& r) {
            if (r.text("SURVEY") == kThis && trimmed(r.text("ASSET")) == asset) out << r.text("COMMENTS");
            return true;
        });
        return out;
    }

    int shown = 0;
    QString shownText;
};

}  // namespace tarven::test::ops

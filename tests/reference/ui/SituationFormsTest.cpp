// General and site-specific situations: the lists, add, edit and delete over TARSITE and the work
// table TMPSITE, driven through the real forms offscreen; the printed lists and labels through
// their real layouts rendered to PDF.

#include "ReferenceTestSupport.h"

#include "reference/ui/SituationForms.h"
#include "reports/ReportRunner.h"
#include "reports/ui/LabelLayoutForm.h"

#include <QCheckBox>
#include <QProcess>

#include <algorithm>

using namespace tarven;
using namespace tarven::test;

namespace {

// Messages are compared as whole strings in these tests, line breaks (\r\n) and quotes included,
// so a change of wording in the forms must be repeated here.
const QString kNumberLike =
    "Sorry - The Code you have entered can be mistaken as a number.\r\n\r\n"
    "If it is a floor designation or similar, try this format instead:\r\n\r\n'FLR 09' or 'RM 237'";
const QString kEmptyCode = "Sorry - you must complete a code to add a new situation.";
const QString kCodeInUse = "Sorry - you must complete a unique code to add a new situation.";
const QString kInspections = "Unable To Delete - Inspections Exist!";

// Reads a PDF back as text with the external pdftotext program; the final "-" sends the text to
// standard output instead of a file. If the program cannot start or takes more than 30 seconds the
// result is an empty string, so a test that looks for a title then fails.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(30000)) return {};
    // Ligatures ("fi") come back as one character: read them as their letters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// A test stores its rows with situation(), calls prepare() to fill the work table, and only then
// makes a form from *tables, which is null until prepare() has run. The hooks in `printing` take
// the place of the preview and the label form wherever a test hands them to a list.
class Situations : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        ASSERT_TRUE(temp.valid());
        globals.tempDir = temp.path();
        globals.hqMode = true;
        // The store lives inside the optional, and the context keeps a plain pointer to it. A
        // second emplace would destroy the store that the context points to, so tests change rows
        // and tables within it and never replace it.
        work.emplace(TableStore::openWorkStore(temp.path()));
        ctx->workStore = &*work;
        // Stands in for the print preview: the layout is exported to a PDF and its text kept for
        // the test. The count rises before the export, so `shown` counts requests to print, and a
        // failed export leaves shownText as it was.
        printing.show = [this](ReportLayout& layout) {
            ++shown;
            ASSERT_TRUE(ReportRunner(globals).exportPdf(layout, temp.file("shown.pdf")));
            shownText = pdfText(temp.file("shown.pdf"));
        };
        // Captures the fixture, not the value, so a test can set freeLabels after SetUp and the
        // next print uses it.
        printing.chooseFreeLabels = [this] { return freeLabels; };
    }

    // Returns the record number, which a test needs to mark the record deleted or to read it back
    // later. A blank location makes a general situation.
    qint64 situation(const QString& code, const QString& location, const QString& descrip = {}) {
        return add("TARSITE", {{"CODE", code}, {"LOCATION", location}, {"DESCRIP", descrip}});
    }

    // TMPSITE afresh with the live situations whose LOCATION is `site` (blank: the general ones),
    // as the menus and the contracts screen prepare it.
    void prepare(const QString& site = {}) {
        // The work table takes its fields from TARSITE but has a single tag of its own, keyed on
        // CODE then LOCATION, which is the order the lists and mirrored() are checked against.
        Table tmp =
            work->copyStructure(table("TARSITE"), "TMPSITE", {}, {TagDef{"TMPSITE", {"CODE", "LOCATION"}}});
        ScanOptions o;
        o.tag = "TARSITE02";
        table("TARSITE").scan(o, [&](const Row& r) {
            // Both sides are trimmed because a stored LOCATION is padded to its field width: an
            // empty `site` then matches eight blanks, and "00000042" matches only that site's
            // rows.
            if (r.text("LOCATION").trimmed() == site.trimmed()) tmp.appendByName(*r.layout, r.values);
            return true;
        });
        // Made anew once the work table has been filled. Rows added to TARSITE after this point
        // are not in TMPSITE, which some tests use to imitate a change made elsewhere.
        tables = std::make_unique<SituationTables>(*ctx);
    }

    // "CODE/LOCATION/DESCRIP" of the live rows of a table in CODE + LOCATION order.
    QStringList rows(const Table& t, const QString& tag) const {
        QStringList out;
        ScanOptions o;
        o.tag = tag;
        t.scan(o, [&](const Row& r) {
            // The blank site of a general situation leaves nothing between the slashes, as in "FLR
            // 09//NINTH FLOOR", while a site's own reads "00000005/00000042/LOBBY".
            out << trimmed(r.text("CODE")) + "/" + trimmed(r.text("LOCATION")) + "/" +
                       trimmed(r.text("DESCRIP"));
            return true;
        });
        return out;
    }
    // stored() covers TARSITE with the general situations and those of all sites; mirrored()
    // covers just what the work table holds. The two are equal only when no other site's or
    // general rows were left out by prepare().
    QStringList stored() const { return rows(table("TARSITE"), "TARSITE01"); }
    QStringList mirrored() const { return rows(work->table("TMPSITE"), "TMPSITE"); }

    // The visible buttons' names from left to right.
    static QStringList visibleButtons(const QDialog& form) {
        std::vector<std::pair<int, QString>> found;
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->isVisible()) found.emplace_back(b->mapTo(&form, QPoint(0, 0)).x(), b->accessibleName());
        std::sort(found.begin(), found.end());
        QStringList out;
        for (const auto& f : found) out << f.second;
        return out;
    }

    // The description carries trailing blanks, as a fixed-width field does, so code that uses it
    // has to cope with the padding.
    const SituationSite site{"00000042", "NORTH WAREHOUSE               "};

    // The order of these members matters, as they are destroyed from last to first: the
    // SituationTables go before the store they work on, and the store goes before the folder that
    // holds its files.
    TempFolder temp;
    std::optional<TableStore> work;
    std::unique_ptr<SituationTables> tables;
    SituationPrinting printing;
    std::optional<QString> freeLabels = allLabelsFree();
    int shown = 0;
    QString shownText;
};

// ---- the code rule ------------------------------------------------------------------------

TEST(SituationCodes, WhatReadsLikeANumber) {
    struct Case {
        QString code;
        bool refused;
    };
    // The expected rule looks at the first character after any leading blanks: a digit, a sign or
    // a point refuses the code. So "  7A" is refused for its 7, while "B1" and "#5" pass although
    // they contain digits. Blank codes pass here because they have a message of their own.
    const Case cases[] = {
        {"FLR 09", false}, {"RM 237", false}, {"G", false}, {"B1", false},  {"#5", false},
        {"1ST", true},     {"-B", true},      {"+X", true}, {".5", true},   {"0", true},
        {"  7A", true},    {"9", true},       {"", false},  {"   ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(codeReadsLikeNumber(c.code), c.refused) << c.code.toStdString();
}

TEST(SituationCodes, ReportTitleNamesTheSite) {
    // Trailing blanks are dropped from the site's name but leading ones are kept. The line break
    // belongs to the title.
    EXPECT_EQ(siteReportTitle("NORTH WAREHOUSE   "), "Situations Specific to \r\nNORTH WAREHOUSE");
    EXPECT_EQ(siteReportTitle("  LEADING KEPT"), "Situations Specific to \r\n  LEADING KEPT");
}

// ---- general situations ------------------------------------------------------------------

TEST_F(Situations, GeneralListShowsTheWorkTable) {
    // Stored in the reverse of code order, so the checks below hold only if the list sorts by
    // code: "FLR 09" must come in row 0 and "ROOM" in row 1.
    situation("RM 237", "", "ROOM");
    situation("FLR 09", "", "NINTH FLOOR");
    situation("00000001", "00000042", "SITE OWN");  // not copied by the menu
    prepare();
    auto list = makeGeneralSituationsList(*tables, nullptr, printing);
    showActive(list.get());
    EXPECT_EQ(list->objectName(), "SITUATIONS");
    EXPECT_EQ(list->windowTitle(), "Situations / Property Locations");
    EXPECT_EQ(visibleButtons(*list),
              (QStringList{"Add Situation", "Edit Situation", "Delete", "Print", "Quit"}));
    EXPECT_FALSE(list->button("Print")->icon().isNull());
    const StoreTableModel& m = list->grid().records();
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Description");
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "FLR 09");
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), "ROOM");
    EXPECT_EQ(list->grid().highlightedRow(), 0);
    EXPECT_TRUE(list->grid().hasFocus());
}

TEST_F(Situations, AddRefusesInOrderAndStoresBothTables) {
    situation("ABC", "00000042", "OLD SITE OWN");  // a site's own code with letters, from older data
    table("TARSITE").markDeleted(situation("OLD", "", "WAS"));
    prepare();
    auto form = std::make_unique<SituationAddForm>(*tables, std::nullopt, std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->objectName(), "ADDSITUATION");
    EXPECT_EQ(form->windowTitle(), "Add Situation");
    EXPECT_TRUE(form->entry("CODE")->hasFocus());

    struct Case {
        QString typed;
        QString message;  // "" : stored
    };
    // The cases run in order on one open form and build on each other: "FLR 09" is refused only
    // because "flr 09" was stored on the line before. Moving or removing a case can change the
    // result of a later one.
    const Case cases[] = {
        {"", kEmptyCode},
        {"   ", kEmptyCode},
        {"1st", kNumberLike},
        {"-b", kNumberLike},
        {".5", kNumberLike},
        {"abc", kCodeInUse},  // held by a site's own situation: one code space
        {"flr 09", ""},       // typed small, stored in capitals
        {"FLR 09", kCodeInUse},
        {"old", ""},  // held only by a deleted situation: free
        {"g", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each case, so the check for exactly one message cannot be met by a message
        // from an earlier case.
        prompts.clear();
        typeInto(form->entry("CODE"), c.typed);
        typeInto(form->entry("DESCRIP"), "some place");
        // This way of saving keeps the form open whether or not the record is accepted, with the
        // focus back on the code for the next entry; both are checked after each case.
        const bool saved = form->saveAndContinue();
        EXPECT_EQ(saved, c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompts.texts().isEmpty());
        } else {
            ASSERT_EQ(prompts.texts(), QStringList{c.message});
            EXPECT_EQ(prompts.last()->title, "Problem");
            EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        }
        EXPECT_TRUE(form->entry("CODE")->hasFocus());
        EXPECT_TRUE(form->isVisible());
    }
    // The deleted "OLD" does not appear beside the new one, since the scan gives live rows only.
    // "ABC" is in this list but not in the next, because prepare() copied the general situations
    // alone.
    const QStringList expected{"ABC/00000042/OLD SITE OWN", "FLR 09//SOME PLACE", "G//SOME PLACE",
                               "OLD//SOME PLACE"};
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(mirrored(), (QStringList{"FLR 09//SOME PLACE", "G//SOME PLACE", "OLD//SOME PLACE"}));
    // Read without trimming, to show that the code is padded to eight characters and that a
    // general situation has a blank LOCATION.
    EXPECT_EQ(find("TARSITE", "TARSITE01", "FLR 09")->text("CODE"), "FLR 09  ");
    EXPECT_EQ(find("TARSITE", "TARSITE01", "FLR 09")->text("LOCATION"), "        ");
}

TEST_F(Situations, AddThroughTheListStartsFromTheHighlightAndRefreshesIt) {
    ModalWatchdog watchdog;
    situation("BAY 1", "", "LOADING BAY");
    prepare();
    auto list = makeGeneralSituationsList(*tables, nullptr, printing);
    showActive(list.get());
    QString startCode, startDescrip;
    int rowsAfterFirstSave = 0;
    bool secondRefused = false;
    // The step must be queued before the click further down: that click opens a modal form and
    // does not return until the form closes. For the same reason the step can capture local
    // variables by reference.
    later([&] {
        auto* f = activeModal<SituationAddForm>();
        ASSERT_NE(f, nullptr);
        startCode = f->value("CODE");
        startDescrip = trimmed(f->value("DESCRIP"));
        typeInto(f->entry("CODE"), "bay 2");
        f->continueButton()->click();
        // Read while the add form is still open, so a count of 2 shows that the list is refreshed
        // by the save itself and not by the closing of the form.
        rowsAfterFirstSave = list->grid().records().rowCount();
        f->continueButton()->click();  // unchanged: now taken
        secondRefused = prompts.texts() == QStringList{kCodeInUse};
        f->quitButton()->click();
    });
    list->button("Add Situation")->click();
    // The form starts with a copy of the highlighted row. Only the code is retyped, so "BAY 2" is
    // stored with the description "LOADING BAY" taken over from "BAY 1".
    EXPECT_EQ(startCode, "BAY 1   ");
    EXPECT_EQ(startDescrip, "LOADING BAY");
    EXPECT_EQ(rowsAfterFirstSave, 2);
    EXPECT_TRUE(secondRefused);
    EXPECT_EQ(mirrored(), (QStringList{"BAY 1//LOADING BAY", "BAY 2//LOADING BAY"}));
    EXPECT_EQ(stored(), mirrored());
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "BAY 2");
}

TEST_F(Situations, EditWritesBothTablesAndCloses) {
    ModalWatchdog watchdog;
    situation("FLR 09", "", "OLD NAME");
    situation("FLR 10", "", "OTHER");
    prepare();
    auto list = makeGeneralSituationsList(*tables, nullptr, printing);
    showActive(list.get());
    QString saveCaption;
    bool codeReadOnly = false, focusOnDescrip = false;
    later([&] {
        auto* f = activeModal<EditRecordForm>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->objectName(), "EDITSITUATION");
        EXPECT_EQ(f->windowTitle(), "Edit Situation");
        saveCaption = caption(f->saveButton());
        codeReadOnly = f->entry("CODE")->isReadOnly();
        // The code is the key of the record and cannot be edited here, so the cursor has to start
        // in the description.
        focusOnDescrip = f->focusWidget() == f->entry("DESCRIP");
        typeInto(f->entry("DESCRIP"), "ninth floor");
        f->saveButton()->click();  // saves and closes
    });
    list->button("Edit Situation")->click();
    EXPECT_EQ(saveCaption, "Save & Continue");
    EXPECT_TRUE(codeReadOnly);
    EXPECT_TRUE(focusOnDescrip);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(stored(), (QStringList{"FLR 09//NINTH FLOOR", "FLR 10//OTHER"}));
    EXPECT_EQ(mirrored(), stored());
    // The list's own model must show the new text without being reopened, besides the two tables
    // being right.
    EXPECT_EQ(list->grid().records().data(list->grid().records().index(0, 1)).toString(), "NINTH FLOOR");
}

TEST_F(Situations, EditRefusals) {
    prepare();
    // An empty list: no code to edit.
    auto empty = makeEditSituationForm(*tables, std::nullopt, nullptr);
    showActive(empty.get());
    typeInto(empty->entry("DESCRIP"), "anything");
    empty->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a code to edit a situation."});
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(empty->entry("DESCRIP")->hasFocus());
    EXPECT_TRUE(stored().isEmpty());

    // The situation went meanwhile: nothing is written, the form stays open.
    const qint64 r = situation("RM 1", "", "WAS");
    prepare();
    // The row is taken from TMPSITE before the TARSITE record is marked deleted, so the form is
    // handed a situation that the work table still shows but the permanent table no longer has
    // live.
    const Row row = *work->table("TMPSITE").first("TMPSITE");
    table("TARSITE").markDeleted(r);
    auto gone = makeEditSituationForm(*tables, row, nullptr);
    showActive(gone.get());
    typeInto(gone->entry("DESCRIP"), "new");
    gone->saveButton()->click();
    EXPECT_TRUE(gone->isVisible());
    EXPECT_EQ(mirrored(), QStringList{"RM 1//WAS"});
    // The record is deleted, so it can be read only with Visibility::All. Its text must still be
    // "WAS": the refused save may change neither table.
    EXPECT_EQ(table("TARSITE").get(r, Visibility::All)->text("DESCRIP").trimmed(), "WAS");
}

TEST_F(Situations, DeleteIsGuardedByLiveInspectionsAndMovesTheHighlight) {
    struct Case {
        const char* what;
        int highlight;
        bool liveInspection;
        QStringList left;
        QString highlighted;
    };
    // After a delete the highlight goes to the row above, or to the new first row when the first
    // was deleted: deleting B from A, B, C leads to A, and deleting A leads to B. A refused delete
    // leaves the highlight where it was.
    const Case cases[] = {
        {"first row", 0, false, {"B", "C"}, "B"},
        {"middle row", 1, false, {"A", "C"}, "A"},
        {"last row", 2, false, {"A", "B"}, "B"},
        {"named by an inspection", 1, true, {"A", "B", "C"}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied for each case, because a live inspection or a deleted situation
        // left from one case would change the next.
        table("TARSITE").zap();
        table("TARINSP").zap();
        prompts.clear();
        for (const char* code : {"A", "B", "C"}) situation(code, "");
        // Inspections that name B: one deleted always, one live in the guarded case.
        table("TARINSP").markDeleted(add("TARINSP", {{"SURVEY", "00000001"}, {"SITUATION", "B"}}));
        if (c.liveInspection) add("TARINSP", {{"SURVEY", "00000001"}, {"SITUATION", "B"}});
        prepare();
        auto list = makeGeneralSituationsList(*tables, nullptr, printing);
        showActive(list.get());
        list->grid().highlightRow(c.highlight);
        list->button("Delete")->click();
        EXPECT_EQ(prompts.texts(), c.liveInspection ? QStringList{kInspections} : QStringList{});
        QStringList left;
        for (const QString& s : stored()) left << s.section('/', 0, 0);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(mirrored(), stored());
        EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), c.highlighted);
        EXPECT_TRUE(list->grid().hasFocus());
    }
}

TEST_F(Situations, DeleteOfASiteSituationLeavesTheSameCodeElsewhere) {
    // Older data may hold one code under two sites: the delete takes the row's own record only.
    situation("00000001", "00000042", "HERE");
    situation("00000001", "00000077", "THERE");
    prepare(site.code);
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    // Both records have the code "00000001", so the delete has to match on the site as well as on
    // the code.
    list->button("Delete")->click();
    EXPECT_EQ(stored(), QStringList{"00000001/00000077/THERE"});
    EXPECT_TRUE(mirrored().isEmpty());
}

TEST_F(Situations, GeneralPrintListsTheWorkTable) {
    situation("RM 237", "", "ROOM TWO THREE SEVEN");
    situation("FLR 09", "", "NINTH FLOOR");
    prepare();
    // A row of the work table with a site (never put there by the menu) is left out.
    work->table("TMPSITE").appendByName(
        QVariantMap{{"CODE", "00000005"}, {"LOCATION", "00000042"}, {"DESCRIP", "NOT GENERAL"}});
    auto list = makeGeneralSituationsList(*tables, nullptr, printing);
    showActive(list.get());
    list->button("Print")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(shownText.contains("Situations / Property Locations"));
    EXPECT_LT(shownText.indexOf("FLR 09"), shownText.indexOf("RM 237"));
    EXPECT_TRUE(shownText.contains("NINTH FLOOR"));
    EXPECT_FALSE(shownText.contains("NOT GENERAL"));
    EXPECT_TRUE(list->grid().hasFocus());
}

TEST_F(Situations, GeneralListFromTheMenuOpensItsOwnWorkStore) {
    ModalWatchdog watchdog;
    situation("FLR 09", "", "NINTH");
    prepare();
    ctx->workStore = nullptr;  // the menu closed its tables: the list opens TEMPDIR itself
    // The start value of -1 cannot be a row count, so it shows up if the step never reached the
    // list. A count of 1 means that the list read the TMPSITE already prepared in the folder.
    int rows = -1;
    QString title;
    later([&] {
        auto* list = activeModal<ListForm>();
        ASSERT_NE(list, nullptr);
        title = list->windowTitle();
        rows = list->grid().records().rowCount();
        list->quitButton()->click();
    });
    openGeneralSituations(*ctx, nullptr);
    EXPECT_EQ(title, "Situations / Property Locations");
    EXPECT_EQ(rows, 1);
}

// ---- site-specific situations -------------------------------------------------------------

TEST_F(Situations, SiteListButtonsByMode) {
    situation("00000001", site.code, "OWN");
    prepare(site.code);
    for (const bool office : {true, false}) {
        SCOPED_TRACE(office ? "office" : "technician");
        // The mode is set before the list is made, as the choice of buttons is checked on a fresh
        // list each time. A technician gets the office list without its first three buttons: Print
        // List, Print Labels and Quit.
        globals.hqMode = office;
        auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
        showActive(list.get());
        EXPECT_EQ(list->objectName(), "SPECIFICSITUATIONS");
        EXPECT_EQ(list->windowTitle(), "Site Specific Situations ");
        const QStringList office6{"Add Situation", "Edit Situation", "Delete",
                                  "Print List",    "Print Labels",   "Quit"};
        EXPECT_EQ(visibleButtons(*list), office ? office6 : office6.mid(3));
        EXPECT_EQ(list->grid().records().rowCount(), 1);
    }
}

TEST_F(Situations, NextSiteCodeFollowsTheHighestNumericCode) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, bool>> codes;  // code, deleted
        QString proposed;
    };
    // The proposal is the highest live all-digit code plus one, filled with zeros to eight digits:
    // 3 and 7 give "00000008", with "RM 237" and "#1" ignored. When 4 is deleted, 3 is the highest
    // and 4 is proposed again.
    const std::vector<Case> cases = {
        {"empty table", {}, "00000001"},
        {"general codes only", {{"FLR 09", false}, {"ZZ", false}}, "00000001"},
        {"after the highest numeric",
         {{"00000003", false}, {"00000007", false}, {"RM 237", false}, {"#1", false}},
         "00000008"},
        {"deleted top is issued again", {{"00000003", false}, {"00000004", true}}, "00000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table("TARSITE").zap();
        for (const auto& [code, deleted] : c.codes) {
            // Numeric codes go to site 99 while the form is for site 42, so the cases also show
            // that one sequence of numbers serves all the sites.
            const qint64 r = situation(code, code.front().isDigit() ? "00000099" : "");
            if (deleted) table("TARSITE").markDeleted(r);
        }
        prepare(site.code);
        SituationAddForm form(*tables, site, std::nullopt, nullptr);
        EXPECT_EQ(form.value("CODE"), c.proposed);
        EXPECT_TRUE(form.entry("CODE")->isReadOnly());
    }
}

TEST_F(Situations, ThreeSiteSavesGiveConsecutiveCodes) {
    ModalWatchdog watchdog;
    situation("FLR 09", "", "GENERAL");
    situation("00000011", "00000077", "ANOTHER SITE");
    situation("00000005", site.code, "LOBBY");
    prepare(site.code);
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    QStringList proposals;
    QString startDescrip, objectName;
    later([&] {
        auto* f = activeModal<SituationAddForm>();
        ASSERT_NE(f, nullptr);
        objectName = f->objectName();
        startDescrip = trimmed(f->value("DESCRIP"));
        typeInto(f->entry("DESCRIP"), "store room");
        // Each pass notes the proposed code and then saves under it. The highest code is 11, held
        // by another site, so the saves take 12, 13 and 14, and the code read after the loop, 15,
        // is proposed but never stored. The description is typed once and stays for all three.
        for (int i = 0; i < 3; ++i) {
            proposals << f->value("CODE");
            f->continueButton()->click();
        }
        proposals << f->value("CODE");
        f->quitButton()->click();
    });
    list->button("Add Situation")->click();
    EXPECT_EQ(objectName, "ADDSPECIFICSITUATION");
    EXPECT_EQ(startDescrip, "LOBBY");
    EXPECT_EQ(proposals, (QStringList{"00000012", "00000013", "00000014", "00000015"}));
    EXPECT_TRUE(prompts.texts().isEmpty());
    const QStringList own{"00000005/00000042/LOBBY", "00000012/00000042/STORE ROOM",
                          "00000013/00000042/STORE ROOM", "00000014/00000042/STORE ROOM"};
    EXPECT_EQ(mirrored(), own);
    // In code order the other site's "00000011" falls between this site's 5 and 12, and the
    // general "FLR 09" comes last because digits sort before letters.
    EXPECT_EQ(stored(), own.mid(0, 1) + QStringList{"00000011/00000077/ANOTHER SITE"} + own.mid(1) +
                            QStringList{"FLR 09//GENERAL"});
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "00000014");
}

TEST_F(Situations, ASiteCodeTakenMeanwhileIsRefused) {
    prepare(site.code);
    SituationAddForm form(*tables, site, std::nullopt, nullptr);
    showActive(&form);
    EXPECT_EQ(form.value("CODE"), "00000001");
    // Added after the form has settled on its code and without another prepare(), so uniqueness
    // must be checked against TARSITE at the moment of saving, not when the code is proposed.
    situation("00000001", "00000077", "OTHER WORKSTATION");  // saved elsewhere after the form opened
    typeInto(form.entry("DESCRIP"), "mine");
    EXPECT_FALSE(form.saveAndReturn());
    EXPECT_EQ(prompts.texts(), QStringList{kCodeInUse});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(stored(), QStringList{"00000001/00000077/OTHER WORKSTATION"});
    EXPECT_TRUE(mirrored().isEmpty());
}

TEST_F(Situations, SiteDeleteIsGuardedByInspections) {
    situation("00000003", site.code, "LOBBY");
    const qint64 inspection = add("TARINSP", {{"SURVEY", "00000001"}, {"SITUATION", "00000003"}});
    prepare(site.code);
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    list->button("Delete")->click();
    EXPECT_EQ(prompts.texts(), QStringList{kInspections});
    EXPECT_EQ(mirrored(), QStringList{"00000003/00000042/LOBBY"});
    // The same list is used for the second attempt, so the guard must look at the inspections
    // again on each delete. The messages are not checked afterwards, as the first refusal is still
    // among them.
    table("TARINSP").markDeleted(inspection);
    list->button("Delete")->click();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(mirrored().isEmpty());
    EXPECT_EQ(list->grid().records().rowCount(), 0);
}

TEST_F(Situations, SitePrintListShowsThatSiteOnly) {
    situation("FLR 09", "", "GENERAL ONE");
    situation("00000002", "00000077", "ANOTHER SITES");
    situation("00000003", site.code, "LOBBY");
    // Stored after "LOBBY" but with a lower code, so the printed order checked below can come only
    // from the codes.
    situation("00000001", site.code, "BOILER ROOM");
    prepare(site.code);
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    list->button("Print List")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(shownText.contains("Situations Specific to"));
    EXPECT_TRUE(shownText.contains("NORTH WAREHOUSE"));
    EXPECT_LT(shownText.indexOf("BOILER ROOM"), shownText.indexOf("LOBBY"));
    EXPECT_FALSE(shownText.contains("GENERAL ONE"));
    EXPECT_FALSE(shownText.contains("ANOTHER SITES"));
}

TEST_F(Situations, PrintLabelsPlacesTheSiteSituations) {
    for (int i = 1; i <= 4; ++i)
        situation(QString::number(i).rightJustified(8, '0'), site.code, QString("ROOM %1").arg(i));
    prepare(site.code);
    // One character for each of the 14 positions on the sheet: a blank for a label already used,
    // then 13 marked free.
    freeLabels = QString(" ") + QString(13, 'T');  // position 1 used already
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    // Moves the highlight off the first row, so that its return to row 0 at the end of the test
    // can be seen.
    list->grid().highlightRow(3);
    list->button("Print Labels")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(prompts.texts().isEmpty());
    // TMPSITE2: the fields of TMPSITE, then LABELNO; the situations from position 2 on.
    const Table labels = work->table("TMPSITE2");
    QStringList fields;
    for (const FieldDef& f : labels.layout().fields) fields << f.name;
    EXPECT_EQ(fields, (QStringList{"CODE", "LOCATION", "DESCRIP", "FLAG", "LABELNO"}));
    const std::vector<Row> placed = labelRows(labels);
    // There is one row for each position and not for each situation: row 0 is the blank for the
    // used label, rows 1 to 4 hold the codes "00000001" to "00000004", and the rest of the sheet
    // follows.
    ASSERT_EQ(placed.size(), 14u);
    EXPECT_EQ(trimmed(placed[0].text("CODE")), "");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(placed[size_t(i)].text("CODE"), QString::number(i).rightJustified(8, '0'));
    EXPECT_FALSE(placed[1].logical("FLAG"));
    EXPECT_TRUE(shownText.contains("Situations Specific to"));
    EXPECT_TRUE(shownText.contains("ROOM 4"));
    // The list returns to its first row.
    EXPECT_EQ(list->grid().highlightedRow(), 0);
}

TEST_F(Situations, PrintLabelsWithoutSituationsSaysSoAfterTheLabelForm) {
    ModalWatchdog watchdog;
    prepare(site.code);
    // With the hook empty the list falls back on the real label form, which the queued steps then
    // answer.
    printing.chooseFreeLabels = {};  // the real LABELLAYOUT
    auto list = makeSiteSituationsList(*tables, site, nullptr, printing);
    showActive(list.get());
    bool formSeen = false;
    later([&] {
        auto* f = activeModal<LabelLayoutForm>();
        ASSERT_NE(f, nullptr);
        // True only if the form came up before any message was given, which fixes the order: the
        // labels are chosen first, and the lack of situations is reported after that.
        formSeen = prompts.texts().isEmpty();
        f->useButton()->click();
    });
    list->button("Print Labels")->click();
    EXPECT_TRUE(formSeen);
    EXPECT_EQ(prompts.texts(), QStringList{"There must be some Situations to print them"});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(shown, 0);

    // Quit on the label form: nothing is built and nothing is said.
    prompts.clear();
    // Dropped before the second attempt, so that finding no TMPSITE2 afterwards proves that Quit
    // stopped the work before the table was built.
    work->dropTable("TMPSITE2");
    later([&] { activeModal<LabelLayoutForm>()->quitButton()->click(); });
    list->button("Print Labels")->click();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_FALSE(work->hasTable("TMPSITE2"));
    EXPECT_EQ(shown, 0);
}

TEST_F(Situations, ASiteListNeedsASite) {
    ModalWatchdog watchdog;
    situation("FLR 09", "", "GENERAL");
    prepare();  // a careless caller: TMPSITE holds the general situations
    bool opened = false;
    later([&] {
        if (auto* f = activeModal<ListForm>()) {
            opened = true;
            f->quitButton()->click();
        }
    });
    // A missing code and one made of blanks must be treated alike. With the call below, which
    // gives a description but no code, that makes three refusals, each with its own message.
    for (const QString& code : {QString(), QString("        ")}) openSiteSituations(*ctx, code, nullptr);
    openSiteSituations(*ctx, SituationSite{"", "SOMEWHERE"}, nullptr);
    QApplication::processEvents();  // a list that had opened would have been seen by now
    EXPECT_FALSE(opened);
    EXPECT_EQ(prompts.texts(), QStringList(3, noSiteMessage()));
    EXPECT_EQ(prompts.last()->title, "Problem");
    // Nor does an add form handed no site store a situation with a blank site.
    prompts.clear();
    // Made directly, without going through the list, so the form itself has to refuse a blank
    // site. Otherwise the record would be stored with a blank LOCATION and count as a general
    // situation.
    SituationAddForm add(*tables, SituationSite{"        ", "NOWHERE"}, std::nullopt, nullptr);
    typeInto(add.entry("DESCRIP"), "stray");
    EXPECT_FALSE(add.saveAndReturn());
    EXPECT_EQ(prompts.texts(), QStringList{noSiteMessage()});
    EXPECT_EQ(stored(), QStringList{"FLR 09//GENERAL"});
}

TEST_F(Situations, SiteListOpensBesideTheCallersWorkStore) {
    ModalWatchdog watchdog;
    // The list is opened below by the site's code alone, so the site's own record, with its
    // description, is stored too.
    add("TARLOC", {{"CODE", site.code}, {"CONTRACT", "00000001"}, {"DESCRIP", site.description}});
    situation("00000001", site.code, "LOBBY");
    prepare(site.code);
    ctx->workStore = nullptr;  // the contracts screen keeps a work store of its own open (`work`)
    int rows = -1;
    later([&] {
        auto* list = activeModal<ListForm>();
        ASSERT_NE(list, nullptr);
        rows = list->grid().records().rowCount();
        // Does not return while the preview is open. The second queued step closes the preview,
        // and only then can this step go on to quit the list.
        list->button("Print List")->click();
        list->quitButton()->click();
    });
    // The preview of the list's own printing is the real one: close it as it shows.
    later(
        [&] {
            // The cast keeps the step from closing the list itself if that is the active modal
            // window when the time comes.
            if (QWidget* w = QApplication::activeModalWidget(); w && !qobject_cast<ListForm*>(w)) w->close();
        },
        300);
    openSiteSituations(*ctx, site.code, nullptr);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

}  // namespace

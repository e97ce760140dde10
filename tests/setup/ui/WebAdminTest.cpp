/*
 * Drives the two web set-up forms as a user would, filling boxes and pressing buttons, then checks
 * the records, settings and files left behind. The base fixture opens a store in a temporary
 * folder, fills VORADMINS and lends the table to a form built inside the test. Prompts are
 * scripted and recorded and passwords come from a counter, so messages can be compared word for
 * word. The presentation fixture runs the base set-up first, then adds start-up globals, an orders
 * table and a folder for the web site.
 */
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "setup/ui/WebAdminForms.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include "common/ui/FormTestSupport.h"
#include "shell/ShellTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::readAll;

namespace {

// Folder values here end in a separator, as TempFolder::path() does: a name can follow site.path()
// directly, and a folder put together by hand gets sep added at its end.
const QString sep = QDir::separator();

// The tables as the web side makes them.
TableLayout adminsLayout() {
    // The index has the same name as the table and is keyed on USERNAME; byName() seeks through
    // it. The widths matter to the checks below, since a stored text comes back padded: "OK" in
    // the three-character STATUS reads "OK ".
    return {"VORADMINS",
            {{"USERNAME", FieldType::Character, 8},
             {"STATUS", FieldType::Character, 3},
             {"PASSWORD", FieldType::Character, 20},
             {"NOTES", FieldType::Memo, 0}},
            {{"VORADMINS", {"USERNAME"}}}};
}

TableLayout ordersLayout() {
    // There is no index, so first() and last() go by record order. That order counts, because the
    // form keeps the prefix in the first record.
    return {"GBLORDERS", {{"PREFIX", FieldType::Character, 8}, {"LASTNO", FieldType::Character, 8}}, {}};
}

// Holds a store with three administrators, one for each status the form offers, so a wrong row
// shows up as a wrong status.
class WebAdminTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run...Form functions are handed the globals and not the store, so they find the
        // database through this folder.
        g.dataLocation = data.path();
        // The temporary folder starts without a database, hence IfMissing.
        store = TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing);
        admins = store->createTable(adminsLayout());
        // The first element spells out std::pair because the list's element type is deduced from
        // it; the bare braces after it could not supply one.
        for (const auto& [name, status] : {std::pair{"ABC", "OK"}, {"MARY", "HLD"}, {"ZED", "BAN"}})
            admins->appendByName({{"USERNAME", name},
                                  {"STATUS", status},
                                  {"PASSWORD", "OLDPASS"},
                                  {"NOTES", QString(name) + " notes"}});
    }

    // Each temporary password handed out is PASS1, PASS2, ...
    PasswordMaker counting() {
        // The count lives in the fixture, so the maker must not outlive it. It is raised before
        // use: the first password is PASS1, and a count still at 0 proves that no password was
        // asked for.
        return [this] { return QStringLiteral("PASS%1").arg(++passwords); };
    }
    // Seeks afresh on each call, so it sees what a form has just written. makeKey() builds the
    // key, which lets callers pass the name without padding; the result is empty once the record
    // is deleted.
    std::optional<Row> byName(const QString& name) const {
        return admins->seek("VORADMINS", admins->makeKey("VORADMINS", {name}));
    }
    // Compares the whole cell text, so "AB" does not find "ABC". A name that is not shown gives
    // -1, which is no row of the grid.
    int gridRow(WebAdministratorsForm& form, const QString& name) const {
        for (int r = 0; r < form.grid()->rowCount(); ++r)
            if (form.grid()->item(r, 0)->text() == name) return r;
        return -1;
    }
    // Lists the names from top to bottom, so one comparison checks the order and also that no row
    // is missing or extra.
    QStringList gridNames(WebAdministratorsForm& form) const {
        QStringList names;
        for (int r = 0; r < form.grid()->rowCount(); ++r) names << form.grid()->item(r, 0)->text();
        return names;
    }

    // Members are destroyed in reverse order: the table handle goes before its store, and the
    // store before the folder that holds its files. Keep the declarations in this order.
    test::TempFolder data;
    Globals g;
    ScriptedPrompts prompts;
    std::optional<TableStore> store;
    std::optional<Table> admins;
    int passwords = 0;
};

// The resting state, expected after opening, after a successful save and after Abort. The notes
// box is open here although the name and status are closed, because notes are edited without
// pressing Edit.
void expectBrowsing(WebAdministratorsForm& f) {
    EXPECT_EQ(f.mode(), WebAdministratorsForm::Mode::Browsing);
    // The button's label is added to a failure, which would otherwise not tell which of the four
    // was disabled.
    for (QPushButton* b : {f.addButton(), f.editButton(), f.deleteButton(), f.resetPasswordButton()})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(f.saveButton()->isEnabled());
    EXPECT_FALSE(f.abortButton()->isEnabled());
    EXPECT_FALSE(f.userNameBox()->isEnabled());
    EXPECT_FALSE(f.statusList()->isEnabled());
    EXPECT_TRUE(f.notesBox()->isEnabled());
}

}  // namespace

TEST(TemporaryPassword, CapitalsAndDigitsFromTheSecureSource) {
    QSet<QString> seen;
    // Fifty passwords in a row must all differ: a maker that began from the same state at each
    // call would leave fewer than fifty in the set.
    for (int i = 0; i < 50; ++i) {
        const QString p = makeTemporaryPassword();
        ASSERT_EQ(p.size(), kTemporaryPasswordLength);
        // The permitted characters leave out I, O, 0 and 1, which are easily mistaken for one
        // another when a password is read out or copied by hand.
        for (QChar c : p) EXPECT_TRUE(QString("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").contains(c));
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(passwordSetMessage("K7P2"), "Password set to [K7P2]");
}

TEST_F(WebAdminTest, BrowsingShowsTheAdministratorsInNameOrder) {
    WebAdministratorsForm form(*admins, prompts, counting());
    EXPECT_EQ(form.windowTitle(), "Vorantel Web Administrator Details");
    EXPECT_TRUE(form.messageLineBox()->text().isEmpty());
    EXPECT_EQ(form.grid()->horizontalHeaderItem(0)->text(), "User Name");
    EXPECT_EQ(form.grid()->horizontalHeaderItem(1)->text(), "Status");
    EXPECT_EQ(gridNames(form), (QStringList{"ABC", "MARY", "ZED"}));
    // An assertion, because the next check reads item 2 of this list.
    ASSERT_EQ(form.statusList()->count(), 3);
    EXPECT_EQ(form.statusList()->itemText(2), "BAN");
    expectBrowsing(form);

    // Moving to row 1 is enough to load MARY's record into the boxes; no button is involved.
    form.grid()->setCurrentCell(1, 0);
    EXPECT_EQ(form.userNameBox()->text(), "MARY");
    EXPECT_EQ(form.statusList()->currentText(), "HLD");
    EXPECT_EQ(form.notesBox()->value(), "MARY notes");
}

TEST_F(WebAdminTest, AddingAnAdministrator) {
    WebAdministratorsForm form(*admins, prompts, counting());
    form.addButton()->click();
    EXPECT_EQ(form.mode(), WebAdministratorsForm::Mode::Adding);
    EXPECT_TRUE(form.userNameBox()->isEnabled());
    EXPECT_TRUE(form.userNameBox()->text().isEmpty());
    EXPECT_TRUE(form.statusList()->isEnabled());
    // Notes are stored on leaving their box, and until Save there is no record for the new name to
    // take them.
    EXPECT_FALSE(form.notesBox()->isEnabled());
    for (QPushButton* b :
         {form.addButton(), form.editButton(), form.deleteButton(), form.resetPasswordButton()})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_TRUE(form.abortButton()->isEnabled());

    // A name already in use is refused; a shorter name that only begins another is not.
    form.userNameBox()->setText("mary");  // typed in small letters, shown in capitals
    // The capitals appear as soon as the text is set, so the duplicate check compares "MARY" with
    // the stored "MARY".
    EXPECT_EQ(form.userNameBox()->text(), "MARY");
    form.statusList()->setCurrentText("OK");
    form.save();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry, that name is already in use"});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    // A refused save leaves the form in Adding with its boxes filled, so the user can correct the
    // entry and save again.
    EXPECT_EQ(form.mode(), WebAdministratorsForm::Mode::Adding);
    EXPECT_EQ(admins->count(), 3);

    prompts.clear();
    // The status chosen before the refusal is still set, so changing the name is enough for this
    // save to succeed.
    form.userNameBox()->setText("AB");
    form.save();
    // PASS1 and not PASS2: the refused save did not use up a password.
    ASSERT_EQ(prompts.texts(), QStringList{"Password set to [PASS1]"});
    EXPECT_EQ(prompts.last()->title, "Password");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    const std::optional<Row> added = byName("AB");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->text("USERNAME"), "AB      ");
    EXPECT_EQ(added->text("STATUS"), "OK ");
    EXPECT_EQ(added->text("PASSWORD").trimmed(), "PASS1");
    expectBrowsing(form);
    // AB was appended last but stands first, so the grid follows the names and not the record
    // order.
    EXPECT_EQ(gridNames(form), (QStringList{"AB", "ABC", "MARY", "ZED"}));
    // The new record is the highlighted one, so a following Edit or Delete would act on it and not
    // on the row selected before.
    EXPECT_EQ(form.selectedRecord(), added->recno);
}

// An empty status is refused when adding and when editing; an empty name when adding.
TEST_F(WebAdminTest, EmptyStatusOrNameRefused) {
    // Appended before the form is built, so that the grid has a row for it.
    admins->appendByName({{"USERNAME", "BLANK"}});  // no status
    WebAdministratorsForm form(*admins, prompts, counting());

    form.addButton()->click();
    form.userNameBox()->setText("NEWONE");
    // Index -1 is the combo box's state with nothing chosen. Each of the two saves has one box
    // empty, so each gives exactly one message.
    form.statusList()->setCurrentIndex(-1);
    form.save();
    form.statusList()->setCurrentText("OK");
    form.userNameBox()->clear();
    form.save();
    EXPECT_EQ(prompts.texts(), (QStringList{"Sorry, you must complete the 'Status'",
                                            "Sorry, you must complete the 'User Name'"}));
    form.abort();
    expectBrowsing(form);

    prompts.clear();
    form.grid()->setCurrentCell(gridRow(form, "BLANK"), 0);
    // A blank status in the record matches no list entry and shows as no choice, which is how an
    // Edit can meet the empty-status refusal at all.
    EXPECT_EQ(form.statusList()->currentIndex(), -1);
    form.editButton()->click();
    EXPECT_EQ(form.mode(), WebAdministratorsForm::Mode::Editing);
    // The name is the index key and stays closed while editing.
    EXPECT_FALSE(form.userNameBox()->isEnabled());
    EXPECT_TRUE(form.statusList()->isEnabled());
    form.save();
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry, you must complete the 'Status'"});
    EXPECT_EQ(form.mode(), WebAdministratorsForm::Mode::Editing);
    // Three from the fixture plus BLANK: neither the refused saves nor the aborted add left a
    // record. The password count of 0 shows that none was drawn for them either.
    EXPECT_EQ(admins->count(), 4);
    EXPECT_EQ(passwords, 0);

    // Editing stores the status into the highlighted record only.
    form.statusList()->setCurrentText("BAN");
    form.save();
    EXPECT_EQ(byName("BLANK")->text("STATUS"), "BAN");
    EXPECT_EQ(byName("ABC")->text("STATUS"), "OK ");
    expectBrowsing(form);
}

// Leaving the notes box stores its text at once, even when Abort follows.
TEST_F(WebAdminTest, NotesStoredOnLeavingTheBox) {
    WebAdministratorsForm form(*admins, prompts, counting());
    // Widgets get keyboard focus only in a shown, active window, and storing the notes hangs on
    // the box losing focus. The events must be processed after each move, before the table is
    // read.
    form.show();
    form.activateWindow();
    form.grid()->setCurrentCell(gridRow(form, "MARY"), 0);
    form.notesBox()->setFocus();
    QApplication::processEvents();
    // Without focus there would be nothing to lose, and the check on the stored notes would fail
    // for an unrelated reason.
    ASSERT_TRUE(form.notesBox()->hasFocus());
    form.notesBox()->setValue("Works nights");
    form.grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(byName("MARY")->text("NOTES"), "Works nights");

    form.notesBox()->setFocus();
    QApplication::processEvents();
    form.notesBox()->setValue("Second thoughts");
    // click() does not move the focus as a mouse press would, so the move out of the notes box is
    // made by hand.
    form.editButton()->setFocus();  // on the way to Edit
    QApplication::processEvents();
    form.editButton()->click();
    form.abort();
    EXPECT_EQ(byName("MARY")->text("NOTES"), "Second thoughts");
    EXPECT_EQ(byName("ABC")->text("NOTES"), "ABC notes");
}

TEST_F(WebAdminTest, ResetPasswordAndDelete) {
    WebAdministratorsForm form(*admins, prompts, counting());
    form.grid()->setCurrentCell(gridRow(form, "MARY"), 0);
    form.resetPasswordButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Password set to [PASS1]"});
    EXPECT_EQ(byName("MARY")->text("PASSWORD").trimmed(), "PASS1");
    EXPECT_EQ(byName("ZED")->text("PASSWORD").trimmed(), "OLDPASS");

    prompts.clear();
    // Answers are used in order: the first Delete is declined and must leave the record, the
    // second is confirmed.
    prompts.answers({Answer::No, Answer::Yes});
    form.deleteButton()->click();
    EXPECT_TRUE(byName("MARY"));
    form.deleteButton()->click();
    EXPECT_FALSE(byName("MARY"));
    EXPECT_EQ(prompts.texts(), QStringList(2, "Delete MARY"));
    EXPECT_EQ(prompts.last()->title, "Are You Sure");
    EXPECT_EQ(prompts.last()->buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_EQ(gridNames(form), (QStringList{"ABC", "ZED"}));
    // Deleting MARY at row 1 moves the selection to row 0, and the boxes follow it.
    EXPECT_EQ(form.userNameBox()->text(), "ABC");  // the row above

    prompts.answer(Answer::Yes);
    form.deleteButton()->click();  // the first row: the first row again
    EXPECT_EQ(gridNames(form), QStringList{"ZED"});
    EXPECT_EQ(form.userNameBox()->text(), "ZED");
    // Deleting only marks a record: MARY and ABC are out of reach of the index and the grid but
    // can still be counted in the table.
    EXPECT_EQ(admins->count(Visibility::DeletedOnly), 2);
}

// Without the web side's table the form is not opened: a message says why.
TEST_F(WebAdminTest, DatabaseWithoutTheWebTables) {
    // No one is there to close a form that opens after all, so the watchdog is in place before the
    // first call.
    test::ModalWatchdog watchdog(3000);
    PresentationDetails values;
    // This fixture has no GBLORDERS table, so the message must name it.
    runPresentationDetailsForm(g, prompts, values, "FALLBACK");
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.last()->text.contains("GBLORDERS"));

    prompts.clear();
    store->dropTable("VORADMINS");
    // The table now exists but has USERNAME alone, so checking for the table is not enough: the
    // message must name a missing field.
    store->createTable({"VORADMINS", {{"USERNAME", FieldType::Character, 8}}, {}});
    runWebAdministratorsForm(g, prompts);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.last()->text.contains("STATUS"));

    prompts.clear();
    // A folder that was not created, so here there is no database to open at all.
    g.dataLocation = data.file("nodatabase") + sep;
    runWebAdministratorsForm(g, prompts);
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST(ContactDetails, Fragment) {
    // Lines end in carriage return and line feed on every platform.
    const QString crlf = "\r\n";
    PresentationDetails full;
    full.systemTelNo = "01234 567890";
    full.systemFaxNo = "01234 567891";
    full.systemEmail = "prints@example.test";
    // The empty second line is dropped without leaving a gap, and the spaces around Leeds are
    // trimmed.
    full.systemAddress = {"Unit 4", "", "Mill Lane", "  Leeds  "};
    EXPECT_EQ(contactDetailsFragment(full),
              "<font color=Black size=1 face='Arial'>" + crlf + "Telephone : <B>01234 567890</B><br>" + crlf +
                  "Fax : <B>01234 567891</B><br>" + crlf + "E-Mail : <B>prints@example.test</B><br>" + crlf +
                  "Address : <br>" + crlf + "<B>Unit 4</B><br>" + crlf + "<B>Mill Lane</B><br>" + crlf +
                  "<B>Leeds</B><br>" + crlf + "<br>" + crlf + "</font>");

    PresentationDetails phoneOnly;
    phoneOnly.systemTelNo = "999";
    // Blank lines do not count as an address: the heading and the extra line break after the
    // address disappear with them.
    phoneOnly.systemAddress = {" ", "", "", ""};
    EXPECT_EQ(contactDetailsFragment(phoneOnly), "<font color=Black size=1 face='Arial'>" + crlf +
                                                     "Telephone : <B>999</B><br>" + crlf + "</font>");
    EXPECT_EQ(contactDetailsFragment({}), "<font color=Black size=1 face='Arial'>" + crlf + "</font>");
}

namespace {

class PresentationTest : public WebAdminTest {
protected:
    void SetUp() override {
        // Must come first, because the orders table below is created in the store it opens.
        WebAdminTest::SetUp();
        // An empty environment keeps the variables of the machine running the tests out of the
        // start-up values. The data folder is set again afterwards, so the temporary one holds
        // whatever start-up put there.
        setStartupGlobals(g, program.file("Tarven"), QProcessEnvironment());
        g.dataLocation = data.path();
        ctx.keyFile = keys.file("secret.key");
        ctx.printers = QStringList{"Printer"};
        orders = store->createTable(ordersLayout());
    }

    // Fills the form's boxes and saves.
    void fillAndSave(PresentationDetails& values, const QString& password, const QString& prefix) {
        // A new form is built on each call and is gone on return, so callers check values, the
        // table and the files. Address boxes 1 and 3 are not touched and keep what the form
        // loaded.
        PresentationDetailsForm form(g, values, *orders, "FALLBACK", ctx);
        form.emailBox()->setText("  prints@example.test ");
        form.telephoneBox()->setText("0113 496 0000");
        form.faxBox()->setText("");
        form.addressBox(0)->setText("Unit 4 ");
        form.addressBox(2)->setText("Leeds");
        form.passwordBox()->setText(password);
        form.prefixBox()->setText(prefix);
        form.saveButton()->click();
        // A dialog's result starts as Rejected, so Accepted shows that the save ran through to the
        // end.
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }

    // The site has a folder to itself, so tests can check its exact contents without meeting key
    // or program files.
    test::TempFolder program, keys, site;
    SettingsContext ctx;
    std::optional<Table> orders;
};

}  // namespace

TEST_F(PresentationTest, TheBoxes) {
    PresentationDetails values;
    values.systemTelNo = "0113";
    values.defaultAdminPassword = "SECRET";
    // Must be there before the form is built, which reads the prefix from the first record.
    orders->appendByName({{"PREFIX", "WEB"}});
    PresentationDetailsForm form(g, values, *orders, "FALLBACK", ctx);
    EXPECT_EQ(form.windowTitle(), "Presentation Details");
    EXPECT_EQ(form.telephoneBox()->text(), "0113");
    EXPECT_EQ(form.prefixBox()->text(), "WEB");
    EXPECT_EQ(form.passwordBox()->text(), "SECRET");
    EXPECT_EQ(form.passwordBox()->echoMode(), QLineEdit::Password);
    // The style hint gives the character's code, so the box is seen to mask with '#' and not with
    // the platform's usual sign.
    EXPECT_EQ(form.passwordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                     form.passwordBox()),
              '#');
    // These limits equal the widths of PASSWORD (20) and PREFIX (8), so what can be typed also
    // fits the field.
    EXPECT_EQ(form.passwordBox()->maxLength(), 20);
    EXPECT_EQ(form.prefixBox()->maxLength(), 8);
    form.prefixBox()->setText("ab");
    form.passwordBox()->setText("pw");
    EXPECT_EQ(form.prefixBox()->text(), "AB");
    EXPECT_EQ(form.passwordBox()->text(), "PW");
    form.emailBox()->setText("Mixed@Case");
    EXPECT_EQ(form.emailBox()->text(), "Mixed@Case");
}

// Save takes the boxes trimmed, the fallback for an empty password, rewrites the settings file,
// stores the prefix and writes the fragment into the web site's PERSONALITY folder.
TEST_F(PresentationTest, SaveWritesEverything) {
    PresentationDetails values;
    values.websiteFolder = site.path();
    // Two records, to show that Save changes the prefix of the first and leaves its LASTNO and the
    // other record alone.
    orders->appendByName({{"PREFIX", "OLD"}, {"LASTNO", "17"}});
    orders->appendByName({{"PREFIX", "SECOND"}});
    // " web " is trimmed, turned to capitals and padded by the table, giving "WEB" and five spaces
    // in the eight-character field.
    fillAndSave(values, "", " web ");

    EXPECT_EQ(values.systemEmail, "prints@example.test");
    EXPECT_EQ(values.systemAddress[0], "Unit 4");
    EXPECT_EQ(values.defaultAdminPassword, "FALLBACK");
    EXPECT_TRUE(QFileInfo::exists(g.iniFile));
    EXPECT_EQ(orders->first()->text("PREFIX"), "WEB     ");
    EXPECT_EQ(orders->first()->text("LASTNO"), "17      ");
    EXPECT_EQ(orders->last()->text("PREFIX").trimmed(), "SECOND");

    const QString fragment = site.path() + "PERSONALITY" + sep + "CONTACTDETAILS.HTML";
    EXPECT_EQ(QString::fromLocal8Bit(readAll(fragment)), contactDetailsFragment(values));
    EXPECT_TRUE(readAll(fragment).contains("E-Mail : <B>prints@example.test</B><br>"));
    // The file stops right after the closing tag, with no line end added.
    EXPECT_FALSE(readAll(fragment).endsWith("\r\n"));

    // A second save replaces the fragment; a typed password is kept.
    fillAndSave(values, "NEWPASS", "WEB");
    EXPECT_EQ(values.defaultAdminPassword, "NEWPASS");
    // The second save used the folder made by the first one.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"PERSONALITY"});
}

// No web-site folder, or one that does not exist: no fragment, the rest of Save still happens;
// an empty orders table gets its first record.
TEST_F(PresentationTest, SaveWithoutAWebSite) {
    for (const QString& folder : {QString(), site.path() + "gone" + sep}) {
        SCOPED_TRACE(folder.toStdString());
        // Removed in each round, so that its presence afterwards proves this round's save wrote
        // it.
        QFile::remove(g.iniFile);
        // With no record to update, Save has to append one, hence the count of 1 below.
        orders->zap();
        PresentationDetails values;
        values.websiteFolder = folder;
        fillAndSave(values, "PW", "P1");
        EXPECT_TRUE(QFileInfo::exists(g.iniFile));
        EXPECT_EQ(orders->count(), 1);
        EXPECT_EQ(orders->first()->text("PREFIX").trimmed(), "P1");
        // The missing folder is not created either: "gone" would show up here.
        EXPECT_TRUE(QDir(site.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
#ifndef Q_OS_WIN
    // An existing sub-folder in small letters is the one used.
    ASSERT_TRUE(QDir(site.path()).mkdir("personality"));
    PresentationDetails values;
    values.websiteFolder = site.path();
    fillAndSave(values, "PW", "P1");
    EXPECT_TRUE(QFileInfo::exists(site.path() + "personality" + sep + "CONTACTDETAILS.HTML"));
    // A second folder in capitals would be listed here too. The check is left out on Windows,
    // where both spellings normally mean the same folder.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"personality"});
#endif
}

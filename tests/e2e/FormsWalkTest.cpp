// Every form of the program, opened as its menu opens it: no box, grid or list is nameless for a
// screen reader, and Tab visits the controls in reading order.
#include "app/MainMenuForm.h"
#include "app/SurveyOperations.h"
#include "reference/ui/EventKindForms.h"
#include "reference/ui/ReferenceLists.h"
#include "reference/ui/ReferencePickLists.h"
#include "reference/ui/SituationForms.h"
#include "reference/ui/TechniciansForm.h"
#include "registers/ui/AddAssetForm.h"
#include "registers/ui/AssetsForm.h"
#include "registers/ui/ContractsForm.h"
#include "registers/ui/CustomersForm.h"
#include "registers/ui/EditAssetForm.h"
#include "registers/ui/RegisterPickLists.h"
#include "registers/ui/SiteForms.h"
#include "setup/ui/EditProjForm.h"
#include "setup/ui/FolderForms.h"
#include "setup/ui/MailServerForm.h"
#include "setup/ui/MultiKeyForm.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"
#include "surveys/ui/AddSurveyForm.h"
#include "surveys/ui/EditSurveyForm.h"
#include "surveys/ui/SurveysForm.h"

#include "registers/ui/RegisterFormSupport.h"
#include "surveys/ui/SurveyFormSupport.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

using namespace tarven;
using namespace tarven::test;

namespace {

// Asks Qt's accessibility layer, so a name counts wherever it comes from, be it the widget's own
// accessible name or a label tied to it. A widget without an interface counts as nameless.
QString nameOf(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

bool partOfComposite(const QWidget* w, const QWidget* form) {
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (p->objectName() == "tarvenFormScroll") continue;  // a form too big for its screen scrolls
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

// The boxes, grids and lists of `form` a screen reader would name.
QList<QWidget*> namedControls(QWidget* form) {
    QList<QWidget*> out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || partOfComposite(w, form)) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            out << w;
    }
    return out;
}

// What the user reaches pressing Tab from the first control, with real key events, once round.
QStringList tabRound(QDialog* form) {
    QStringList seen;
    const QList<QWidget*> order = readingOrder(form);
    if (order.isEmpty()) return seen;
    order.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 80; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w) break;
        if (i > 0 && w == first) break;
        QString n = w->objectName();
        if (auto* b = qobject_cast<QPushButton*>(w); b && n.isEmpty())
            n = b->accessibleName().isEmpty() ? b->text() : b->accessibleName();
        if (n.isEmpty()) n = nameOf(w);
        seen << n;
        QTest::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return seen;
}

struct Seen {
    QString form;
    QStringList nameless;       // boxes, grids and lists without a name
    QStringList noPopup;        // text boxes without the right-click popup
    QStringList tabs;           // what Tab reaches, once round
    QStringList sharedNames;    // buttons whose spoken name another button has too
    QStringList readOnlyStops;  // read-only boxes that Tab stops at
    bool editPad = false;       // the form has the Edit pad of its own
};

// Opens a form through `open`, runs `act` on it once it is up and active, and closes it.
void withForm(const std::function<void()>& open, const std::function<void(QDialog*)>& act) {
    // open() does not return while the form is up, so the work is queued on a timer beforehand and
    // runs inside the form's modal loop.
    ModalWatchdog dog(20000);
    bool acted = false;
    std::function<void()> look = [&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!form) {
            // No form is up yet: look again in 20 ms. `look` is a std::function so that it can
            // queue itself.
            later(look, 20);
            return;
        }
        (void)QTest::qWaitForWindowActive(form, 2000);
        // An ASSERT that fails inside `act` only leaves `act`; the form is still closed below and
        // open() can return.
        act(form);
        acted = true;
        form->reject();
    };
    later(look, 50);
    open();
    // Catches an opener that returned without showing a form, which would otherwise pass with
    // nothing checked.
    EXPECT_TRUE(acted);
}

// What a form shows a screen reader and the Tab key.
Seen walk(const std::function<void()>& open) {
    Seen seen;
    withForm(open, [&](QDialog* form) {
        seen.form = form->objectName();
        for (QWidget* w : namedControls(form)) {
            const QString id =
                w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
            if (nameOf(w).trimmed().isEmpty()) seen.nameless << id;
            // (A box whose form took the popup off on purpose, the folder boxes, stays without.)
            if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                 qobject_cast<QComboBox*>(w)) &&
                !hasShortcutPopup(w) && !w->property("tarvenNoPopup").toBool())
                seen.noPopup << id;
            const bool readOnly =
                (qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly()) ||
                (qobject_cast<QPlainTextEdit*>(w) && static_cast<QPlainTextEdit*>(w)->isReadOnly());
            if (readOnly && readingOrder(form).contains(w)) seen.readOnlyStops << id;
        }
        // A drop-down list says its label, not its item.
        for (QLabel* label : form->findChildren<QLabel*>())
            if (auto* combo = qobject_cast<QComboBox*>(label->buddy()); combo && combo->isVisibleTo(form))
                if (nameOf(combo) != label->text().remove('&'))
                    seen.nameless << combo->objectName() + " says " + nameOf(combo) + " named " +
                                         combo->accessibleName();
        QStringList buttonNames;
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->isVisibleTo(form)) buttonNames << nameOf(b);
        for (const QString& n : buttonNames)
            if (buttonNames.count(n) > 1 && !seen.sharedNames.contains(n)) seen.sharedNames << n;
        if (auto* bar = form->findChild<QMenuBar*>()) {
            const QList<QAction*> pads = bar->actions();
            seen.editPad = pads.size() == 1 && pads.front()->text() == "&Edit";
        }
        seen.tabs = tabRound(form);
    });
    return seen;
}

struct WalkFixture : SurveysFixture {
    WalkFixture() {
        put(store, "TARMKR", {{"CODE", "ACME"}, {"DESCRIP", "Acme Traps"}});
        put(store, "TARSUPP", {{"CODE", "SUPP"}, {"DESCRIP", "Supplies"}});
        put(store, "TARTYPE", {{"CODE", "MOUSE"}, {"DESCRIP", "Mouse trap"}});
        customer = put(store, "TARCUST", {{"CODE", "00000001"}, {"DESCRIP", "FIRST CUSTOMER"}});
        contract =
            put(store, "TARCONT", {{"CODE", "00000001"}, {"CUSTOMER", "00000001"}, {"CONTRACT", "C-1"}});
        site = put(store, "TARLOC", {{"CODE", "00000001"}, {"CONTRACT", "00000001"}, {"DESCRIP", "DEPOT"}});
        asset = put(store, "TARIV", {{"CODE", "00000001"}, {"MAKER", "ACME"}});
        technician = putTechnician(store, "00000001", "SMITH");
        eventKind = putEventKind(store, "00000001", "Seen");
        putSurvey(store, "00000001", "00000001", "00000001");
        worktables::prepareInspections(store, db.tempPath());
    }
    qint64 customer = 0, contract = 0, site = 0, asset = 0, technician = 0, eventKind = 0;
};

struct FormToOpen {
    const char* what;
    std::function<void()> open;
};

// Every form of the program, opened as its menu opens it.
std::vector<FormToOpen> everyForm(WalkFixture& f) {
    FormContext& ctx = f.ctx;
    return {
        {"main menu",
         [&] {
             MainMenuForm menu(f.g, f.prompts, MenuScreens{}, [] { return QString(); });
             f.prompts.answer(Answer::Yes);  // the quit question as the walk closes it
             menu.exec();
         }},
        {"mail server", [&] { MailServerForm(f.g, f.prompts).exec(); }},
        {"export folders", [&] { FolderForm(FolderFormKind::Export, f.g, f.prompts).exec(); }},
        {"data folder", [&] { FolderForm(FolderFormKind::Data, f.g, f.prompts).exec(); }},
        {"organisation details", [&] { EditProjForm(f.table("TARPJ"), f.prompts).exec(); }},
        {"per-copy key", [&] { MultiKeyForm(f.g).exec(); }},
        {"customers", [&] { openCustomers(ctx, nullptr); }},
        {"add customer", [&] { openAddCustomer(ctx, f.customer, nullptr); }},
        {"edit customer", [&] { openEditCustomer(ctx, f.customer, nullptr); }},
        {"contracts", [&] { openContracts(ctx, nullptr); }},
        {"add contract", [&] { openAddContract(ctx, "00000001", f.contract, nullptr); }},
        {"edit contract", [&] { openEditContract(ctx, f.contract, nullptr); }},
        {"add site",
         [&] { openAddSite(ctx, "00000001", f.table("TARLOC").get(f.site), std::nullopt, nullptr); }},
        {"assets", [&] { openAssets(ctx, nullptr); }},
        {"add asset", [&] { openAddAsset(ctx, nullptr); }},
        {"edit asset", [&] { openEditAsset(ctx, f.asset, nullptr); }},
        {"manufacturers", [&] { openManufacturers(ctx, nullptr); }},
        {"add manufacturer",
         [&] { openAddReference(ctx, ReferenceKind::Manufacturers, std::nullopt, nullptr); }},
        {"edit manufacturer", [&] { openEditReference(ctx, ReferenceKind::Manufacturers, "ACME", nullptr); }},
        {"suppliers", [&] { openSuppliers(ctx, nullptr); }},
        {"asset types", [&] { openAssetTypes(ctx, nullptr); }},
        {"technicians", [&] { openTechnicians(ctx, nullptr); }},
        {"add technician", [&] { openAddTechnician(ctx, f.technician, nullptr); }},
        {"edit technician", [&] { openEditTechnician(ctx, f.technician, nullptr); }},
        {"general situations",
         [&] {
             worktables::prepareSituations(f.store, f.db.tempPath());
             openGeneralSituations(ctx, nullptr);
         }},
        {"site situations",
         [&] {
             worktables::prepareSiteSituations(f.store, f.db.tempPath(), "00000001");
             openSiteSituations(ctx, "00000001", nullptr);
         }},
        {"inspection events", [&] { openInspectionEvents(ctx, nullptr); }},
        {"add inspection event", [&] { EventKindForm(ctx, false, std::nullopt, nullptr).exec(); }},
        {"edit inspection event",
         [&] { EventKindForm(ctx, true, f.table("TAREVENT").get(f.eventKind), nullptr).exec(); }},
        {"pick maker", [&] { pickMaker(ctx, "ACME", nullptr); }},
        {"pick technician", [&] { pickTechnician(ctx, "", nullptr); }},
        {"pick customer", [&] { pickCustomer(ctx, "", nullptr); }},
        {"pick contract", [&] { pickContract(ctx, "00000001", "", nullptr); }},
        {"pick site", [&] { pickLocation(ctx, "00000001", "", nullptr); }},
        {"surveys", [&] { openSurveys(ctx, nullptr); }},
        {"add survey", [&] { openAddSurvey(ctx, nullptr); }},
        {"edit survey", [&] { openEditSurvey(ctx, "00000001", nullptr); }},
    };
}

}  // namespace

TEST(FormsWalk, EveryBoxGridAndListIsNamedAndTabFollowsTheScreen) {
    WalkFixture f;
    const std::vector<FormToOpen> forms = everyForm(f);
    // Reading order, top to bottom and left to right: the boxes, lists and grids first (a look-up
    // box's Pick button is part of it), then the buttons in their screen order; read-only boxes
    // are no stop. The forms whose order was built by hand or came out of the order they were
    // made in, and those where a button used to come in the way of typing.
    const std::map<QString, QStringList> expectedTabs = {
        {"ADDASSET",
         {"CODE", "UNITS", "SERIALNO", "MAKER", "Pick Manufacturer", "SUPPLIER", "Pick Supplier", "ORDERNO",
          "ATYPE", "Pick Type", "PAYLOAD", "COMMENTS", "Spellcheck", "Save & Continue", "Save & Return",
          "Quit"}},
        {"MANUFACTURERS", {"MANUFACTURERSGRID", "Add Manufacturer", "Edit Manufacturer", "Delete", "Quit"}},
        {"ADDCUSTOMER",
         {"DESCRIP", "CONTACT", "ADDRESS", "TELNO", "FAXNO", "EMAIL", "COMMENTS", "Clear Entries",
          "Spellcheck Address", "Spellcheck Comments", "Save & Continue", "Save & Return", "Quit"}},
        {"ADDSITE",
         {"DESCRIP", "CONTACT", "ADDRESS", "TELNO", "FAXNO", "EMAIL", "COMMENTS", "Clear Entries",
          "CopyButton", "Spellcheck", "Save & Continue", "Save & Return", "Quit"}},
        {"ADDCONTRACT",
         {"CONTRACT", "CUSTOMER", "ADDRESS", "COMMENTS", "Spellcheck Address", "CopyButton",
          "Spellcheck Comments", "Save & Add More", "Save & Done", "Quit"}},
        {"CONTRACTS",
         {"CONTRACTSGRID", "SITESGRID", "Add Site", "Edit Site", "Delete Site", "Add Contract",
          "Edit Contract", "Delete Contract", "Site Specific Situations...", "Quit"}},
        {"SURVEYS",
         {"SURVEYSGRID", "INSPECTIONSGRID", "Add Survey", "Edit Survey", "Delete Survey", "Close-Out Survey",
          "What's Left?", "Import Scans from Barcode Reader", "Print Report", "Package Survey For Technician",
          "Receive a Survey", "Site Specific Situations...", "Delete Inspection Details", "Edit Comments",
          "Quit"}},
        {"ADDINSPECTIONEVENT",
         {"CATEGORY", "DESCRIP", "DESCRIP1", "MISSING", "SCRAPPED", "Save & Continue", "Save & Return",
          "Quit"}},
        {"EDITINSPECTIONEVENT", {"CATEGORY", "DESCRIP", "DESCRIP1", "MISSING", "SCRAPPED", "Save", "Quit"}},
        {"PICKCUSTOMER", {"PICKCUSTOMERGRID", "Select", "Add Customer", "Quit"}},
    };
    QSet<QString> checked;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        QElapsedTimer took;
        took.start();
        const Seen seen = walk(form.open);
        if (qEnvironmentVariableIsSet("WALK_TIMES"))
            std::cerr << form.what << " " << took.elapsed() << " ms\n";
        const std::string id = seen.form.toStdString();
        EXPECT_TRUE(seen.nameless.isEmpty()) << id << " nameless: " << seen.nameless.join(", ").toStdString();
        EXPECT_TRUE(seen.noPopup.isEmpty())
            << id << " without the popup: " << seen.noPopup.join(", ").toStdString();
        EXPECT_TRUE(seen.editPad) << id;
        ASSERT_FALSE(seen.tabs.isEmpty()) << id;
        EXPECT_EQ(seen.tabs.back(), "Quit") << id << ": " << seen.tabs.join(" | ").toStdString();
        // Every control is visited once, and no two say the same name (a button beside a box is
        // named after it: "Pick Supplier", "Browse Import Folder").
        EXPECT_EQ(seen.tabs.size(), QSet<QString>(seen.tabs.begin(), seen.tabs.end()).size())
            << id << " visits a control twice: " << seen.tabs.join(" | ").toStdString();
        EXPECT_TRUE(seen.sharedNames.isEmpty())
            << id << " buttons sharing a name: " << seen.sharedNames.join(", ").toStdString();
        EXPECT_TRUE(seen.readOnlyStops.isEmpty())
            << id << " read-only boxes Tab stops at: " << seen.readOnlyStops.join(", ").toStdString();
        if (auto it = expectedTabs.find(seen.form); it != expectedTabs.end()) {
            EXPECT_EQ(seen.tabs, it->second) << id;
            checked << seen.form;
        }
    }
    EXPECT_EQ(size_t(checked.size()), expectedTabs.size());
}

// Every form fits the screen it opens on, and still does on a screen a quarter its size (a
// 1024x768 screen at a scale of 2 is 512x384): it shrinks, what cannot shrink scrolls, and every
// control Tab reaches comes into sight.
TEST(FormsWalk, EveryFormFitsItsScreenAndTabBringsEachControlIntoSight) {
    WalkFixture f;
    for (const auto& entry : everyForm(f)) {
        SCOPED_TRACE(entry.what);
        withForm(entry.open, [&](QDialog* form) {
            const QRect screen = form->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(form->frameGeometry())) << form->objectName().toStdString();
            for (const QSize size : {screen.size(), QSize(512, 384)}) {
                const QRect small(screen.topLeft(), size);
                fitToScreen(form, small);
                QApplication::processEvents();
                EXPECT_TRUE(small.contains(form->frameGeometry()))
                    << form->objectName().toStdString() << " " << form->frameGeometry().width() << "x"
                    << form->frameGeometry().height();
                const QList<QWidget*> order = readingOrder(form);
                ASSERT_FALSE(order.isEmpty());
                order.front()->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                QWidget* first = QApplication::focusWidget();
                for (int i = 0; i < 80; ++i) {
                    QWidget* w = QApplication::focusWidget();
                    if (!w || (i > 0 && w == first)) break;
                    const QRect at(w->mapTo(form, QPoint(0, 0)), w->size());
                    EXPECT_TRUE((form->rect().intersects(at) && form->rect().contains(at.center())) ||
                                at.width() > form->width() || at.height() > form->height())
                        << form->objectName().toStdString() << ": " << w->objectName().toStdString() << " at "
                        << at.x() << "," << at.y() << " in " << form->width() << "x" << form->height();
                    QTest::keyClick(w, Qt::Key_Tab);
                    QApplication::processEvents();
                }
            }
        });
    }
}

// What a screen reader finds focused, walking the program from the top.
void focusedObjects(QAccessibleInterface* iface, QStringList& out, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 12) return;
    if (iface->state().focused && !iface->state().invisible)
        out << QString::fromLatin1(iface->object() ? iface->object()->metaObject()->className() : "cell") +
                   " " + iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount() && i < 400; ++i) focusedObjects(iface->child(i), out, depth + 1);
}

// With a form open over another (Add Customer over the Customers list), only the box being typed
// in says it has the focus: not the highlighted cell of the grid below.
TEST(FormsWalk, OnlyTheFocusedBoxSaysItHasTheFocus) {
    WalkFixture f;
    QStringList focused;
    QString box;
    bool boxInForm = false;
    int looks = 0;
    withForm([&] { openCustomers(f.ctx, nullptr); },
             [&](QDialog* list) {
                 // Looked at once the typing has moved into the new form (on a loaded machine
                 // that comes a while after the form is shown), or after 10 s in any case.
                 std::function<void()> look = [&] {
                     auto* add = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                     QWidget* typing = QApplication::focusWidget();
                     const bool inForm = add && add != list && typing && add->isAncestorOf(typing);
                     if (!inForm && ++looks < 500) {
                         later(look, 20);
                         return;
                     }
                     focusedObjects(QAccessible::queryAccessibleInterface(qApp), focused);
                     box = nameOf(typing);
                     boxInForm = inForm;
                     if (add && add != list) add->reject();
                 };
                 later(look, 20);
                 for (QPushButton* b : list->findChildren<QPushButton*>())
                     if (b->text() == "Add Customer") b->click();
             });
    ASSERT_FALSE(box.isEmpty());
    ASSERT_TRUE(boxInForm) << "the typing never moved into Add Customer: " << box.toStdString();
    EXPECT_EQ(focused.size(), 1) << focused.join(" | ").toStdString();
    EXPECT_TRUE(!focused.isEmpty() && focused.front().endsWith(box)) << focused.join(" | ").toStdString();
}

// A read-only box is no Tab stop; the Surveys screen's comments become one while they are edited
// (Edit Comments) and stop being one again when the edit ends (Abort).
TEST(FormsWalk, AReadOnlyBoxBecomesATabStopWhileItIsEdited) {
    WalkFixture f;
    withForm([&] { openSurveys(f.ctx, nullptr); },
             [&](QDialog* form) {
                 auto* comments = form->findChild<QPlainTextEdit*>("Comments");
                 ASSERT_TRUE(comments);
                 ASSERT_TRUE(comments->isReadOnly());
                 EXPECT_FALSE(readingOrder(form).contains(comments));
                 QPushButton* edit = nullptr;
                 QPushButton* abort = nullptr;
                 for (QPushButton* b : form->findChildren<QPushButton*>()) {
                     if (b->text() == "Edit Comments") edit = b;
                     if (b->text() == "Abort") abort = b;
                 }
                 ASSERT_TRUE(edit && abort);
                 edit->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(edit, Qt::Key_Space);
                 ASSERT_FALSE(comments->isReadOnly());
                 EXPECT_TRUE(readingOrder(form).contains(comments));
                 QTest::keyClick(comments, Qt::Key_Tab);  // Tab leaves the comments for the next control
                 EXPECT_NE(QApplication::focusWidget(), comments);
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                 EXPECT_EQ(QApplication::focusWidget(), comments);
                 abort->click();
                 EXPECT_TRUE(comments->isReadOnly());
                 EXPECT_FALSE(readingOrder(form).contains(comments));
             });
}

// The Edit pad is reached from an open form by Alt+E and by the mouse, and acts on the focused box.
TEST(FormsWalk, TheEditPadWorksWhileAFormIsOpen) {
    WalkFixture f;
    withForm([&] { openAddReference(f.ctx, ReferenceKind::Manufacturers, std::nullopt, nullptr); },
             [&](QDialog* form) {
                 auto* box = form->findChild<EntryBox*>("DESCRIP");
                 ASSERT_TRUE(box);
                 box->setFocus(Qt::OtherFocusReason);
                 QApplication::processEvents();
                 QGuiApplication::clipboard()->setText("Widgets Ltd");
                 QTest::keyClick(box, Qt::Key_E, Qt::AltModifier);
                 ASSERT_TRUE(QTest::qWaitFor(
                     [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 2000));
                 auto* pad = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 EXPECT_EQ(pad->title(), "&Edit");
                 QTest::keyClick(pad, 'p');  // Paste
                 ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000));
                 EXPECT_EQ(box->text(), "WIDGETS LTD");

                 // The mouse: a click on the pad opens it; Select All then acts on the box.
                 auto* bar = form->findChild<QMenuBar*>();
                 ASSERT_TRUE(bar);
                 const QRect padRect = bar->actionGeometry(bar->actions().front());
                 QTest::mouseClick(bar, Qt::LeftButton, {}, padRect.center());
                 ASSERT_TRUE(QTest::qWaitFor(
                     [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 2000));
                 pad = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 QAction* selectAll = nullptr;
                 for (QAction* a : pad->actions())
                     if (a->text() == "Select A&ll") selectAll = a;
                 ASSERT_TRUE(selectAll);
                 QTest::mouseClick(pad, Qt::LeftButton, {}, pad->actionGeometry(selectAll).center());
                 ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000));
                 EXPECT_EQ(box->selectedText(), "WIDGETS LTD");
                 EXPECT_EQ(QApplication::focusWidget(), box);
             });
}

#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "setup/ui/EditProjForm.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include "common/ui/FormTestSupport.h"
#include "shell/ShellTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::readAll;
using tarven::test::writeAll;

namespace {

const QString kAddress = QStringLiteral("1 High Street\r\nMarket Town\r\nAB1 2CD");

// A data folder whose database holds the organisation's record, and picture files beside it.
class EditProjTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.dataLocation = data.path();
        store = TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing);
        tarpj = store->createTable(tableLayout("TARPJ"));
        recno = tarpj->appendByName(
            {{"PROJECTNO", "ORG1"}, {"PROJTITLE", "Head Office"}, {"ADDRESS", kAddress}, {"FLAG", true}});
    }

    // A bitmap of w x h pixels, red on the left half, written as BMP; returns its bytes.
    QByteArray writeBitmap(const QString& path, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
        EXPECT_TRUE(image.save(path, "BMP"));
        return readAll(path);
    }

    Row record() const { return *tarpj->get(recno); }

    // The picture dialog of the form answers with `file`.
    ChoosePicture choosing(const QString& file) {
        return [this, file](QWidget*) {
            ++dialogs;
            return file;
        };
    }

    test::TempFolder data;
    test::TempFolder pictures;
    Globals g;
    ScriptedPrompts prompts;
    std::optional<TableStore> store;
    std::optional<Table> tarpj;
    qint64 recno = 0;
    int dialogs = 0;
};

}  // namespace

TEST_F(EditProjTest, OpensOnTheRecordWithItsPagesAndButtons) {
    EditProjForm form(*tarpj, prompts, choosing({}));
    EXPECT_EQ(form.windowTitle(), "Edit Database Details");
    ASSERT_EQ(form.pages()->count(), 2);
    EXPECT_EQ(form.pages()->tabText(0), "Logo");
    EXPECT_EQ(form.pages()->tabText(1), "Address");
    EXPECT_EQ(form.changeLogoButton()->text(), "Change Report Logo");
    EXPECT_EQ(form.saveButton()->text(), "Save");
    EXPECT_EQ(form.spellButton()->accessibleName(), "Spellcheck");
    EXPECT_EQ(form.quitButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(form.addressBox()->value().split('\n').size(), 3);
    EXPECT_TRUE(form.addressBox()->value().startsWith("1 High Street"));
    EXPECT_TRUE(form.logoFrame()->image().isNull());
    // The address box is named by its label.
    const auto labels = form.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->buddy() == form.addressBox() && l->text() == "Address";
    }));
}

// Saving without a change leaves every field as it was, the address's line ends included.
TEST_F(EditProjTest, SaveWithoutChangesKeepsTheRecord) {
    const Row before = record();
    EditProjForm form(*tarpj, prompts, choosing({}));
    form.save();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record().values, before.values);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(EditProjTest, SaveStoresTheAddressAndNothingElse) {
    for (const QString& text : {QString("2 Low Road\nNew Town"), QString()}) {
        const Row before = record();
        EditProjForm form(*tarpj, prompts, choosing({}));
        form.addressBox()->setValue(text);
        form.save();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        const Row after = record();
        EXPECT_EQ(after.text("ADDRESS"), text);
        for (const char* field : {"PROJECTNO", "PROJTITLE", "LOGO", "FLAG"})
            EXPECT_EQ(after.value(field), before.value(field)) << field;
    }
}

// The logo is stored the moment it is picked and shown with its proportions kept; Quit then
// keeps it and drops the edited address. Run as the modal form the menu opens.
TEST_F(EditProjTest, PickedLogoStaysAfterQuit) {
    const QString bmp = pictures.file("logo.bmp");
    const QByteArray bytes = writeBitmap(bmp, 80, 20);
    test::ModalWatchdog watchdog;
    bool checked = false;
    test::later([&] {
        auto* form = test::activeModal<EditProjForm>();
        ASSERT_NE(form, nullptr);
        form->changeLogoButton()->click();
        EXPECT_EQ(record().bytes("LOGO"), bytes);  // before any Save

        form->resize(500, 400);
        const QImage shown = form->logoFrame()->image();
        EXPECT_EQ(shown.size(), QSize(80, 20));
        const QRect r = form->logoFrame()->pictureRect();
        EXPECT_NEAR(double(r.width()) / r.height(), 4.0, 0.1);
        EXPECT_TRUE(form->logoFrame()->rect().contains(r));

        form->addressBox()->setValue("Changed but not saved");
        checked = true;
        form->quitButton()->click();
    });
    runEditProjForm(g, prompts, nullptr, choosing(bmp));
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(record().bytes("LOGO"), bytes);
    EXPECT_EQ(record().text("ADDRESS"), kAddress);
    EXPECT_EQ(QImage::fromData(record().bytes("LOGO")).size(), QSize(80, 20));

    // Opened again, the form shows the stored logo.
    EditProjForm again(*tarpj, prompts, choosing({}));
    EXPECT_EQ(again.logoFrame()->image().size(), QSize(80, 20));
}

// A cancelled dialog or a missing file changes nothing silently; a file that is no picture, or
// cannot be read, is refused with a message; the earlier logo stays.
TEST_F(EditProjTest, LogoChoicesThatChangeNothing) {
    const QByteArray earlier = writeBitmap(pictures.file("earlier.bmp"), 10, 10);
    tarpj->replaceFields(recno, {{"LOGO", earlier}});
    ASSERT_TRUE(writeAll(pictures.file("notes.bmp"), "This is not a bitmap at all"));
    ASSERT_TRUE(writeAll(pictures.file("empty.bmp"), ""));
    QByteArray cut = writeBitmap(pictures.file("whole.bmp"), 64, 64);
    cut.truncate(40);
    ASSERT_TRUE(writeAll(pictures.file("cut.bmp"), cut));

    struct Case {
        QString file;
        bool message;
    };
    const Case cases[] = {
        {"", false},
        {pictures.file("nothere.bmp"), false},
        {pictures.path(), false},  // a folder
        {pictures.file("notes.bmp"), true},
        {pictures.file("empty.bmp"), true},
        {pictures.file("cut.bmp"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        prompts.clear();
        EditProjForm form(*tarpj, prompts, choosing(c.file));
        form.changeLogo();
        EXPECT_EQ(record().bytes("LOGO"), earlier);
        EXPECT_EQ(form.logoFrame()->image().size(), QSize(10, 10));
        if (c.message) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.last()->title, "Problem");
            EXPECT_TRUE(prompts.last()->text.contains("is not a picture file"));
            EXPECT_TRUE(prompts.last()->text.startsWith(c.file));
        } else {
            EXPECT_TRUE(prompts.messages().empty());
        }
    }
}

// A record that vanished while the form was open is said plainly; nothing is written.
TEST_F(EditProjTest, VanishedRecordIsReported) {
    const QString bmp = pictures.file("logo.bmp");
    writeBitmap(bmp, 8, 8);
    EditProjForm form(*tarpj, prompts, choosing(bmp));
    tarpj->markDeleted(recno);

    form.addressBox()->setValue("New address");
    form.save();
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.changeLogo();
    EXPECT_EQ(prompts.texts(), QStringList(2, recordMissingMessage()));
    const Row gone = *tarpj->get(recno, Visibility::All);
    EXPECT_EQ(gone.text("ADDRESS"), kAddress);
    EXPECT_TRUE(gone.bytes("LOGO").isEmpty());
}

/*
 * Lets the user replace the logo and edit the address that one database record holds.
 * OrganisationDetails does the reading and writing and looks the record up again for each
 * operation, so a record that has gone while the dialog is open comes back as an outcome the form
 * can report. EditProjForm reads both fields once, when it is built. After that they go separate
 * ways: a picked logo is checked, stored and read back into the PictureFrame at once, while the
 * address stays in its box until Save, which closes the dialog when it succeeds.
 */
#include "setup/ui/EditProjForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/SpellCheck.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarven {

namespace {

const QString kAddress = QStringLiteral("ADDRESS");
const QString kLogo = QStringLiteral("LOGO");

}  // namespace

// Uses a dialog object instead of Qt's static helper, because the label of the accept button can
// only be set on an object. The filter just narrows what is listed; storeLogo judges the file by
// its contents. Cancelling gives an empty name, which storeLogo turns into NoFile.
QString choosePictureWithDialog(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Select Logo file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Bitmap files (*.bmp *.BMP)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

// --- OrganisationDetails -----------------------------------------------------------------------

std::optional<Row> OrganisationDetails::record() const {
    return tarpj_.first(tables::kOrganisation.byNumber);
}

QString OrganisationDetails::address() const {
    const std::optional<Row> r = record();
    return r ? r->text(kAddress) : QString();
}

QByteArray OrganisationDetails::logo() const {
    const std::optional<Row> r = record();
    return r ? r->bytes(kLogo) : QByteArray();
}

// The checks run from the file towards the table, so the record is changed only after the bytes
// have been read and decoded as a picture. An empty file reads without error but decodes to
// nothing, which makes it NotPicture.
LogoOutcome OrganisationDetails::storeLogo(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile()) return LogoOutcome::NoFile;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return LogoOutcome::Unreadable;
    const QByteArray bytes = in.readAll();
    // readAll has no failure result of its own: a read that breaks off simply returns fewer bytes,
    // so the error state must be asked for before they are used.
    if (in.error() != QFileDevice::NoError) return LogoOutcome::Unreadable;
    // The decoded image is dropped; it only proves that the bytes can be shown. What goes into the
    // table is the file's content unchanged.
    if (QImage::fromData(bytes).isNull()) return LogoOutcome::NotPicture;
    const std::optional<Row> r = record();
    if (!r) return LogoOutcome::NoRecord;
    tarpj_.replaceFields(r->recno, {{kLogo, bytes}});
    return LogoOutcome::Stored;
}

bool OrganisationDetails::storeAddress(const QString& text) {
    const std::optional<Row> r = record();
    if (!r) return false;
    tarpj_.replaceFields(r->recno, {{kAddress, text}});
    return true;
}

QString recordMissingMessage() {
    return QStringLiteral(
        "The organisation's details record is missing from the database, so "
        "nothing could be stored.");
}

QString logoMessage(LogoOutcome outcome, const QString& file) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    // Without a default case, a compiler that checks enum switches can point out an outcome added
    // later. Stored and NoFile end in the empty string, which changeLogo takes as nothing to say.
    switch (outcome) {
    case LogoOutcome::Unreadable: return QStringLiteral("Unable to read the file") + crlf + file;
    case LogoOutcome::NotPicture:
        return file + crlf + QStringLiteral("is not a picture file. The logo has not been changed.");
    case LogoOutcome::NoRecord: return recordMissingMessage();
    case LogoOutcome::Stored:
    case LogoOutcome::NoFile: break;
    }
    return {};
}

// --- PictureFrame ------------------------------------------------------------------------------

PictureFrame::PictureFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Logo"));
    setAccessibleName(QStringLiteral("Logo"));
    setMinimumSize(120, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Empty bytes, as from a record without a logo, give a null image, and so do bytes that cannot be
// decoded. paintEvent then draws the bare frame.
void PictureFrame::setPicture(const QByteArray& bytes) {
    image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    update();
}

// Keeps two pixels clear on each side for the border. In a 360 x 220 frame the inside is 356 x
// 216, so a 100 x 50 picture becomes 356 x 178 and is centred with its top left at (2, 21). Small
// pictures are enlarged too.
QRect PictureFrame::pictureRect() const {
    if (image_.isNull()) return {};
    const QRect inside = rect().adjusted(2, 2, -2, -2);
    const QSize size = image_.size().scaled(inside.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(inside.center());
    return r;
}

void PictureFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    // drawRect with a one-pixel pen reaches one pixel past the given width and height, so without
    // the -1 the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!image_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureRect(), image_);
    }
}

// --- EditProjForm ------------------------------------------------------------------------------

EditProjForm::EditProjForm(Table tarpj, Prompts& prompts, ChoosePicture choose, QWidget* parent)
    : QDialog(parent), prompts_(prompts),
      choose_(choose ? std::move(choose) : ChoosePicture(choosePictureWithDialog)),
      details_(std::move(tarpj)) {
    setObjectName(QStringLiteral("EDITPROJ"));
    const QString caption = QStringLiteral("Edit Database Details");
    setWindowTitle(caption);
    setModal(true);

    pages_ = new QTabWidget(this);

    auto* logoPage = new QWidget(pages_);
    logo_ = new PictureFrame(logoPage);
    changeLogo_ = makeButton(QStringLiteral("Change Report Logo"), logoPage);
    auto* logoLayout = new QVBoxLayout(logoPage);
    logoLayout->addWidget(logo_, 1);
    logoLayout->addLayout(buttonRow({changeLogo_}, false));
    pages_->addTab(logoPage, QStringLiteral("Logo"));

    auto* addressPage = new QWidget(pages_);
    address_ = new MemoBox(QStringLiteral("Address"), addressPage);
    // The namespace is spelled out because the form's own spellButton() accessor would otherwise
    // hide the function.
    spell_ = tarven::spellButton(address_, spellCaptionAddress(), addressPage);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(address_, 1);
    auto* spellColumn = new QVBoxLayout;
    spellColumn->addWidget(spell_);
    spellColumn->addStretch();
    addressRow->addLayout(spellColumn);
    auto* addressLayout = new QVBoxLayout(addressPage);
    addressLayout->addWidget(labelFor(address_, QStringLiteral("Address"), addressPage));
    addressLayout->addLayout(addressRow, 1);
    pages_->addTab(addressPage, QStringLiteral("Address"));

    save_ = makeButton(QStringLiteral("Save"), this);
    quit_ = new QuitButton(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(caption, this));
    layout->addWidget(pages_, 1);
    layout->addLayout(buttonRow({save_, quit_}));

    connect(changeLogo_, &QPushButton::clicked, this, &EditProjForm::changeLogo);
    connect(save_, &QPushButton::clicked, this, &EditProjForm::save);

    // One lookup serves both fields. With no record the form still opens, with an empty box and
    // frame, and Save then reports the missing record.
    const std::optional<Row> r = details_.record();
    storedAddress_ = r ? r->text(kAddress) : QString();
    address_->setValue(storedAddress_);
    // Read back only after setValue, since save() compares the box with this text to tell whether
    // the user edited anything.
    shownAddress_ = address_->value();
    logo_->setPicture(r ? r->bytes(kLogo) : QByteArray());
}

void EditProjForm::changeLogo() {
    PromptsParent promptsParent(prompts_, this);
    const QString file = choose_(this);
    const LogoOutcome outcome = details_.storeLogo(file);
    if (outcome == LogoOutcome::Stored) {
        // Shows what the table now holds, not the picked file. On the other outcomes the frame
        // keeps the earlier picture.
        logo_->setPicture(details_.logo());
        return;
    }
    const QString message = logoMessage(outcome, file);
    if (!message.isEmpty()) prompts_.problem(message);
}

void EditProjForm::save() {
    PromptsParent promptsParent(prompts_, this);
    QString text = address_->value();
    // Line breaks the box shows differently from how they are stored do not count as an edit.
    if (text == shownAddress_) text = storedAddress_;
    // An unedited address is written back exactly as it was read. When the record is gone the
    // dialog stays open, so the typed text is not lost.
    if (!details_.storeAddress(text)) {
        prompts_.problem(recordMissingMessage());
        return;
    }
    accept();
}

void openEditProj(FormContext& ctx, QWidget* parent) {
    EditProjForm form(ctx.store.table(tables::kOrganisation.name), ctx.prompts, {}, parent);
    form.exec();
}

void runEditProjForm(Globals& g, Prompts& prompts, QWidget* parent, ChoosePicture choose) {
    // Declared before the form so that it outlives it. A failure to open is raised here, before a
    // window appears.
    const TableStore store = TableStore::open(g.database());
    EditProjForm form(store.table(tables::kOrganisation.name), prompts, std::move(choose), parent);
    form.exec();
}

}  // namespace tarven

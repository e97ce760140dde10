#pragma once
// EDITPROJ, "Edit Database Details": the organisation's address and the logo printed on its
// reports, both kept in the single record of TARPJ (the first in the order of tag TARPJ). The
// logo is stored as soon as it is picked; the address only on Save. No other field changes.

#include "platform/TableStore.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class QPushButton;
class QTabWidget;

namespace tarven {

struct FormContext;
struct Globals;
class MemoBox;
class Prompts;
class QuitButton;

// The picture-file dialog: the chosen file's name, or "" when cancelled.
using ChoosePicture = std::function<QString(QWidget* parent)>;
// The real one: "Select Logo file", bitmap files (BMP), confirmed with "OK".
QString choosePictureWithDialog(QWidget* parent);

// --- the rules, without widgets ----------------------------------------------------------------

enum class LogoOutcome {
    Stored,      // the picture is in LOGO
    NoFile,      // no name given (dialog cancelled) or no such file: nothing changes, no message
    Unreadable,  // the file could not be read: nothing changes
    NotPicture,  // the file is no picture that can be shown: nothing changes
    NoRecord,    // TARPJ holds no record to store it in: nothing changes
};

// The organisation-details record of TARPJ, found afresh by each call.
class OrganisationDetails {
public:
    explicit OrganisationDetails(Table tarpj) : tarpj_(std::move(tarpj)) {}

    std::optional<Row> record() const;
    QString address() const;  // "" when there is no record
    QByteArray logo() const;  // empty when none

    // Reads `file` and, when it is a picture, stores its bytes in LOGO at once.
    LogoOutcome storeLogo(const QString& file);
    // Stores `text` in ADDRESS; false when the record is no longer there.
    bool storeAddress(const QString& text);

private:
    Table tarpj_;
};

// The messages of the outcomes that have one ("" for the others).
QString logoMessage(LogoOutcome outcome, const QString& file);
QString recordMissingMessage();

// --- the form ----------------------------------------------------------------------------------

// Shows a picture scaled into its frame with its proportions kept; read-only.
class PictureFrame : public QWidget {
    Q_OBJECT
public:
    explicit PictureFrame(QWidget* parent = nullptr);
    void setPicture(const QByteArray& bytes);
    const QImage& image() const { return image_; }
    QSize sizeHint() const override { return {360, 220}; }
    // Where the picture is drawn inside the frame.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
};

class EditProjForm : public QDialog {
    Q_OBJECT
public:
    // Works on `tarpj`, the TARPJ of an open database.
    EditProjForm(Table tarpj, Prompts& prompts, ChoosePicture choose = {}, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }
    PictureFrame* logoFrame() const { return logo_; }
    MemoBox* addressBox() const { return address_; }
    QPushButton* changeLogoButton() const { return changeLogo_; }
    QPushButton* spellButton() const { return spell_; }
    QPushButton* saveButton() const { return save_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    void changeLogo();
    void save();

private:
    Prompts& prompts_;
    ChoosePicture choose_;
    OrganisationDetails details_;
    QString storedAddress_;  // ADDRESS as it was read
    QString shownAddress_;   // the same as the box first showed it

    QTabWidget* pages_;
    PictureFrame* logo_;
    MemoBox* address_;
    QPushButton* changeLogo_;
    QPushButton* spell_;
    QPushButton* save_;
    QuitButton* quit_;
};

// Opens EDITPROJ modally on the TARPJ of the context's database (the menus' screen sessions).
void openEditProj(FormContext& ctx, QWidget* parent);
// Opens EDITPROJ modally, opening TARPJ in the database of DATALOCATION itself (shared). A
// database that cannot be opened raises StoreError, which goes to the error handler.
void runEditProjForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, ChoosePicture choose = {});

}  // namespace tarven

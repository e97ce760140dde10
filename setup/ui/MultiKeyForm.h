#pragma once
// SETMULTIKEY, "Set Unique ID Key for Quilvane": the per-copy key MULTIKEY (settings-file
// line 8). A non-empty key gives the temporary folder a sub-folder of its own, so that several
// copies of the system on one machine keep their work tables apart. Nothing in the program opens
// the form; a key normally reaches the system through line 8 of the settings file.

#include "shell/SettingsFile.h"

#include <QDialog>
#include <QString>

class QPushButton;

namespace tarven {

struct Globals;
class EntryBox;
class QuitButton;

inline constexpr int kMultiKeyWidth = 8;

// The key box's rule on leaving: the text trimmed, then DOS_FILE (blank . , \ / | > < & ? + -
// become "_"; a text made only of such characters becomes blank).
QString leaveMultiKeyBox(const QString& text);

// Save: MULTIKEY takes the key without leading and trailing blanks, TEMPDIR follows it
// (tempDirFor) and is created when missing (readable by its user alone; a failure is ignored),
// and the settings file is rewritten (a failure to write it raises RunTimeError).
void saveMultiKey(Globals& g, const QString& boxText, const SettingsContext& ctx = {});

class MultiKeyForm : public QDialog {
    Q_OBJECT
public:
    MultiKeyForm(Globals& g, SettingsContext ctx = {}, QWidget* parent = nullptr);

    EntryBox* keyBox() const { return key_; }
    QPushButton* saveButton() const { return save_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    void save();

private:
    Globals& g_;
    SettingsContext ctx_;
    EntryBox* key_;
    QPushButton* save_;
    QuitButton* quit_;
};

void runMultiKeyForm(Globals& g, const SettingsContext& ctx = {}, QWidget* parent = nullptr);

}  // namespace tarven

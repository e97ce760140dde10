#pragma once
// ASSETS, the asset register browser behind the main menu's "Review Assets " button, in both
// roles. It lists the register TARIV, shows the inspection history of the highlighted asset
// (through the work table TMPINSP in TEMPDIR) and the comments of the highlighted inspection.
// In office mode it also lets the user tick assets for label printing ("Pick"), add and edit
// assets, delete an asset that was never inspected (behind the administrator gate) and print
// barcode label sheets of the ticked assets. On a technician's workstation it only browses.
//
// The main menu prepares TMPINSP empty before it opens the screen; the screen opens the work
// store of TEMPDIR itself (and makes TMPINSP when a caller did not). Quit clears every tick.

#include "shell/FormContext.h"
#include "shell/OpenForms.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tarven {

class RecordGrid;
class QuitButton;
class ReportLayout;
class TableStore;

// Opens ASSETS modally over `parent` on the database of ctx.store; TMPINSP is taken from
// ctx.workStore when set, otherwise from the work store in ctx.globals.tempDir.
void openAssets(FormContext& ctx, QWidget* parent);

class AssetsForm : public QDialog {
    Q_OBJECT
public:
    // `work` is the work store that holds (or is to hold) TMPINSP.
    AssetsForm(FormContext& ctx, TableStore& work, QWidget* parent = nullptr);
    ~AssetsForm() override;

    FormContext& context() const { return ctx_; }

    RecordGrid& assetGrid() const { return *assets_; }
    QTableView* historyGrid() const { return history_; }
    // The history lines as shown, newest first.
    QStringList historyLines() const;
    QString historyHeader() const;
    QPlainTextEdit* commentsBox() const { return comments_; }
    // "Add Asset", "Edit Asset", "Delete Asset", "Clear 'Ticks'", "Switch 'Ticks'", "Print Labels".
    QPushButton* button(const QString& caption) const;
    QuitButton* quitButton() const { return quit_; }
    // The grid's column of the "Pick" tick.
    static int pickColumn();
    // Whether the asset grid is in code order (TARIV1) rather than the order of adding.
    bool inCodeOrder() const;

    // How a label layout is run once it is built: by default a maximised preview through
    // ReportRunner (printer errors go to the global handler). Tests render to a file instead.
    using LayoutRunner = std::function<void(ReportLayout& layout)>;
    void setLayoutRunner(LayoutRunner run) { runLayout_ = std::move(run); }

public slots:
    void addAssets();
    void editAsset();
    void deleteAsset();
    void clearTicks();
    void switchTicks();
    void printLabels();
    // The "Pick" cell of a row (office mode only): inverts the asset's FLAG at once.
    void togglePick(int row);
    // Quit and Escape: clears every tick, then closes.
    void reject() override;

private:
    void setCodeOrder();
    void refreshAssets(std::optional<qint64> highlight = std::nullopt);
    // Reads the register again and highlights the row at that place.
    void rereadAt(int row);
    void loadHistory();
    void showComments();

    FormContext& ctx_;
    TableStore& work_;
    OpenForms::Registration registration_;
    RecordGrid* assets_;
    QTableView* history_;
    QStandardItemModel* historyModel_;
    QPlainTextEdit* comments_;
    std::vector<QPushButton*> buttons_;
    QuitButton* quit_;
    LayoutRunner runLayout_;
    QString historyHeader_;
};

}  // namespace tarven

/*
 * Shows the asset register beside the inspection history of the highlighted asset and the comments
 * of the highlighted inspection. Control runs from left to right: a move in the asset grid calls
 * loadHistory(), which fills the work table and the history list, and a move in that list calls
 * showComments(). The grid opens without an index tag and is put in code order by the steps that
 * need it. That state decides whether a refresh can follow a record or just keeps the row
 * position. Add, edit and delete hand over to other forms and rules, after which the grid is read
 * again.
 */
#include "registers/ui/AssetsForm.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/ui/RecordGrid.h"
#include "registers/AssetRules.h"
#include "registers/ui/AddAssetForm.h"
#include "registers/ui/EditAssetForm.h"
#include "reports/AssetLabels.h"
#include "reports/ui/LabelLayoutForm.h"
#include "reports/ui/ReportPrinter.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kFlag = QStringLiteral("FLAG");
const QString kNoAssetHeader = QStringLiteral("Inspections on ...");
const QString kHeaderPrefix = QStringLiteral("Inspections for ");

const QString kAdd = QStringLiteral("Add Asset");
const QString kEdit = QStringLiteral("Edit Asset");
const QString kDelete = QStringLiteral("Delete Asset");
const QString kClear = QStringLiteral("Clear 'Ticks'");
const QString kSwitch = QStringLiteral("Switch 'Ticks'");
const QString kPrint = QStringLiteral("Print Labels");

// Has to match the place of "Pick" in assetColumns(), counted from 0: Code 0, Serial No. 1,
// Manufacturer 2, Type 3, Status 4, Pick 5. Otherwise the check box is drawn over another column.
constexpr int kPickColumn = 5;

// Where a history row finds its inspection again.
enum HistoryRole { AssetRole = Qt::UserRole + 1, DateRole, TimeRole };

// The order here also fixes the widths set in the constructor. "Pick" turns its logical field into
// "Y" or nothing, the text that PickDelegate reads back.
std::vector<GridColumn> assetColumns() {
    return {
        {QStringLiteral("Code"), kCode},
        {QStringLiteral("Serial No."), QStringLiteral("SERIALNO")},
        {QStringLiteral("Manufacturer"), QStringLiteral("MAKER")},
        {QStringLiteral("Type"), QStringLiteral("ATYPE")},
        {QStringLiteral("Status"), QStringLiteral("STATUS")},
        {QStringLiteral("Pick"), kFlag,
         [](const Row& r) { return r.logical(kFlag) ? QStringLiteral("Y") : QString(); }},
        {QStringLiteral("Supplier"), QStringLiteral("SUPPLIER")},
        {QStringLiteral("Order No."), QStringLiteral("ORDERNO")},
    };
}

// The "Pick" column: a check box drawn from the cell's "Y", ticked and unticked in place (a
// click, or the space bar on the cell) when the screen lets the user.
class PickDelegate : public QStyledItemDelegate {
public:
    // The delegate changes no data itself: it passes the row to `toggle`, and the owner writes to
    // the store and reads the grid again.
    PickDelegate(bool editable, std::function<void(int row)> toggle, QObject* parent)
        : QStyledItemDelegate(parent), editable_(editable), toggle_(std::move(toggle)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base class fills in the cell's text first; it is cleared below so that the "Y" is
        // not drawn next to the check box.
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = index.data().toString() == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked;
        option->text.clear();
        option->displayAlignment = Qt::AlignCenter;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Without permission the event is reported as not handled, and the box stays a mere
        // display.
        if (!editable_ || !index.isValid()) return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* me = static_cast<QMouseEvent*>(event);
            // Only a left button released inside the cell counts, so pressing on the cell and
            // dragging away changes nothing.
            if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint()))
                return false;
            toggle_(index.row());
            return true;
        }
        case QEvent::MouseButtonDblClick: return true;  // the release that follows toggles again
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            toggle_(index.row());
            return true;
        }
        default: return false;
        }
    }

private:
    bool editable_;
    std::function<void(int)> toggle_;
};

// TMPINSP as the main menu prepares it, for a caller that did not.
void ensureHistoryTable(const TableStore& data, TableStore& work) {
    // A table that already exists is left as it is; its rows are replaced later by loadHistory().
    if (!work.hasTable(tables::kInspectionsWork.name))
        work.copyStructure(data.table(tables::kInspections.name), tables::kInspectionsWork.name, {},
                           {worktables::inspectionsTag()});
}

}  // namespace

int AssetsForm::pickColumn() { return kPickColumn; }

AssetsForm::AssetsForm(FormContext& ctx, TableStore& work, QWidget* parent)
    : QDialog(parent), ctx_(ctx), work_(work) {
    setObjectName(QStringLiteral("ASSETS"));
    setModal(true);
    setWindowTitle(capitalisedWords(getAFewAssetTypes(ctx_.store)));
    ensureHistoryTable(ctx_.store, work_);
    // Governs the six action buttons and the ticking; Quit is made apart from them and stays
    // available in either case.
    const bool office = ctx_.globals.hqMode;

    // The empty tag means the order in which records were added; inCodeOrder() tests for exactly
    // this.
    assets_ = new RecordGrid(ctx_.store.table(tables::kAssets.name), QString(), assetColumns(), this);
    assets_->setObjectName(QStringLiteral("AssetGrid"));
    assets_->setAccessibleName(QStringLiteral("Assets"));
    assets_->setItemDelegateForColumn(kPickColumn,
                                      new PickDelegate(
                                          office, [this](int row) { togglePick(row); }, assets_));
    // Widths that show a whole code and keep every column in sight: the heading, or the
    // characters a column needs (the serial number's 30 shown as 20), in wide characters.
    {
        const QFontMetrics fm = assets_->fontMetrics();
        const int wide = fm.horizontalAdvance(QLatin1Char('0'));
        // One entry for each entry of assetColumns(). With a digit 8 pixels wide, the serial
        // number gets 16 * 8 + 14 = 142 pixels unless its heading is wider. The loop stops before
        // the last column, so the final 0 is not used.
        const int chars[] = {8, 16, 8, 8, 1, 1, 8, 0};
        for (int c = 0; c + 1 < assets_->records().columnCount(); ++c) {
            const int heading =
                fm.horizontalAdvance(assets_->records().headerData(c, Qt::Horizontal).toString());
            assets_->setColumnWidth(c, std::max(heading, chars[c] * wide) + 14);
        }
    }

    historyModel_ = new QStandardItemModel(0, 1, this);
    history_ = new QTableView(this);
    history_->setObjectName(QStringLiteral("HistoryGrid"));
    history_->setAccessibleName(QStringLiteral("Inspection History"));
    // The model is set before the selection signals are connected further down, because setModel()
    // gives the view a new selection model and connections to the old one would be lost.
    history_->setModel(historyModel_);
    history_->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_->setSelectionMode(QAbstractItemView::SingleSelection);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->setTabKeyNavigation(false);
    history_->setWordWrap(false);
    history_->verticalHeader()->hide();
    history_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    history_->verticalHeader()->setDefaultSectionSize(assets_->verticalHeader()->defaultSectionSize());
    history_->horizontalHeader()->setStretchLastSection(true);
    history_->horizontalHeader()->setHighlightSections(false);
    attachShortcutPopup(history_);
    historyHeader_ = kNoAssetHeader;
    historyModel_->setHorizontalHeaderLabels({historyHeader_});

    comments_ = new QPlainTextEdit(this);
    comments_->setObjectName(QStringLiteral("Comments"));
    comments_->setReadOnly(true);
    attachShortcutPopup(comments_);

    auto* right = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(history_, 3);
    rightColumn->addWidget(labelFor(comments_, QStringLiteral("Comments"), right));
    rightColumn->addWidget(comments_, 2);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(assets_);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({800, 380});
    split->setChildrenCollapsible(false);

    auto* row = new QHBoxLayout;
    auto add = [&](const QString& caption, void (AssetsForm::*slot)()) {
        QPushButton* b = makeButton(caption, this);
        // The caption doubles as the object name, by which button() finds it again.
        b->setObjectName(caption);
        b->setEnabled(office);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        buttons_.push_back(b);
        return b;
    };
    add(kAdd, &AssetsForm::addAssets);
    add(kEdit, &AssetsForm::editAsset);
    add(kDelete, &AssetsForm::deleteAsset);
    add(kClear, &AssetsForm::clearTicks);
    add(kSwitch, &AssetsForm::switchTicks);
    QPushButton* print = add(kPrint, &AssetsForm::printLabels);
    print->setIcon(previewPicture());
    row->addStretch(1);
    quit_ = new QuitButton(this);
    row->addWidget(quit_);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(split, 1);
    outer->addLayout(row);
    resize(1200, 620);

    runLayout_ = layoutPreviewer(ctx_.globals, ctx_.prompts, this);

    // The add form refreshes the grid through this: it works on the register in code order, so
    // the grid is in code order from the moment it opens.
    registration_ = ctx_.openForms.add(objectName(), this, [this](std::optional<qint64> h) {
        // The order comes first: refreshAssets() ignores the requested record while the grid has
        // no tag.
        setCodeOrder();
        refreshAssets(h);
    });
    // The history is loaded again both when the highlight changes and when the user moves to
    // another column of the same row.
    connect(assets_, &RecordGrid::highlightChanged, this, [this] { loadHistory(); });
    connect(assets_->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this] { loadHistory(); });
    connect(history_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showComments(); });

    assets_->setFocus(Qt::OtherFocusReason);
    // Called directly because the highlight set while the grid was built came before the
    // connections.
    loadHistory();
}

AssetsForm::~AssetsForm() = default;

QStringList AssetsForm::historyLines() const {
    QStringList out;
    // Follows the rows of the list, which loadHistory() fills with the newest inspection first.
    for (int r = 0; r < historyModel_->rowCount(); ++r) out << historyModel_->item(r)->text();
    return out;
}

QString AssetsForm::historyHeader() const { return historyHeader_; }

QPushButton* AssetsForm::button(const QString& caption) const {
    // The caption has to match exactly, quotes included; otherwise the result is null.
    for (QPushButton* b : buttons_)
        if (b->objectName() == caption) return b;
    return nullptr;
}

bool AssetsForm::inCodeOrder() const { return !assets_->records().tag().isEmpty(); }

void AssetsForm::setCodeOrder() {
    if (inCodeOrder()) return;
    // The record is remembered, not the row, since the same row number shows another asset once
    // the order changes. If nothing was highlighted or the record cannot be found, the first row
    // is taken.
    const std::optional<qint64> was = assets_->highlightedRecno();
    assets_->records().setTag(tables::kAssets.byCode);
    if (!was || !assets_->highlightRecno(*was)) assets_->highlightRow(0);
}

void AssetsForm::refreshAssets(std::optional<qint64> highlight) {
    if (inCodeOrder()) {
        assets_->refresh(highlight);
        return;
    }
    // In the order of adding rows keep their places; a highlight by record is not needed here,
    // since every step that asks for one puts the grid in code order first.
    rereadAt(std::max(assets_->highlightedRow(), 0));
}

// Works by position: after the reread the highlight stands on whatever record is now in `row`.
void AssetsForm::rereadAt(int row) {
    assets_->records().refresh();
    assets_->highlightRow(row);
    assets_->setFocus(Qt::OtherFocusReason);
}

void AssetsForm::loadHistory() {
    const std::optional<Row> asset = assets_->highlighted();
    historyModel_->removeRows(0, historyModel_->rowCount());
    if (!asset) {
        // The work table is emptied along with the list, so it does not keep the inspections of
        // the previous asset.
        work_.table(tables::kInspectionsWork.name).zap();
        historyHeader_ = kNoAssetHeader;
    } else {
        const QString code = asset->text(kCode);
        // Has to run before the loop below, which reads the work table and not the register.
        loadAssetHistory(ctx_.store, work_, code);
        for (const Row& r : worktables::inspectionsNewestFirst(work_.table(tables::kInspectionsWork.name))) {
            auto* item = new QStandardItem(historyLine(ctx_.store, r));
            // These three values together identify the inspection; showComments() uses them to
            // fetch its comments. The line shown to the user is not taken apart again.
            item->setData(r.text(QStringLiteral("ASSET")), AssetRole);
            item->setData(r.date(QStringLiteral("EVENTDT")), DateRole);
            item->setData(r.text(QStringLiteral("EVENTTM")), TimeRole);
            // The model takes ownership of the item, so nothing here has to delete it.
            historyModel_->appendRow(item);
        }
        // A code stored as "A12" with trailing blanks gives the heading "Inspections for A12".
        historyHeader_ = kHeaderPrefix + withoutTrailingBlanks(code);
    }
    historyModel_->setHorizontalHeaderLabels({historyHeader_});
    if (historyModel_->rowCount() > 0)
        history_->selectionModel()->setCurrentIndex(
            historyModel_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Needed for an empty history as well: no row becomes current then, and the comments of the
    // previous asset would stay on view.
    showComments();
}

void AssetsForm::showComments() {
    const QModelIndex i = history_->currentIndex();
    if (!i.isValid()) {
        comments_->clear();
        return;
    }
    // Comments are read from the main store at the moment they are shown, not from the work table.
    comments_->setPlainText(inspectionComments(ctx_.store, i.data(AssetRole).toString(),
                                               i.data(DateRole).toDate(), i.data(TimeRole).toString()));
}

void AssetsForm::addAssets() {
    setCodeOrder();
    const std::optional<qint64> last = openAddAsset(ctx_, this);
    // When nothing was added, `last` is empty and the grid is read again without asking for a
    // particular record.
    refreshAssets(last);
}

void AssetsForm::editAsset() {
    const std::optional<qint64> recno = assets_->highlightedRecno();
    if (!recno) return;
    // The grid changes to code order only if the edit form reports true, but it is read again in
    // both cases. Without code order the row position is kept.
    if (openEditAsset(ctx_, *recno, this)) setCodeOrder();
    refreshAssets(recno);
}

void AssetsForm::deleteAsset() {
    const std::optional<qint64> recno = assets_->highlightedRecno();
    if (!recno) return;
    // Taken before the deletion, while the record still has a row.
    const int row = assets_->highlightedRow();
    // Passed on as a function, so deleteAsset decides whether and when the gate is shown, and the
    // settings are read only then.
    const auto gate = [this] {
        return runAdminGate(readInstallSettings(ctx_.globals.whereAmI).dayCodeTable, ctx_.prompts, this);
    };
    // The namespace has to be written out: inside this method the plain name would mean the method
    // itself.
    if (tarven::deleteAsset(ctx_, *recno, gate) != AssetDeleteOutcome::Deleted) return;
    // The highlight moves to the row above: deleting row 4 leaves it on row 3, and deleting row 0
    // keeps it on row 0.
    rereadAt(std::max(row - 1, 0));
    // Loaded explicitly because the row number can stay the same while another asset has moved
    // into it, as after deleting row 0.
    loadHistory();
}

void AssetsForm::clearTicks() {
    // The order is changed before the ticks, so the reread below shows the register by code from
    // its first row.
    setCodeOrder();
    clearAssetTicks(ctx_.store);
    rereadAt(0);
}

void AssetsForm::switchTicks() {
    setCodeOrder();
    switchAssetTicks(ctx_.store);
    rereadAt(0);
}

void AssetsForm::togglePick(int row) {
    // Tested here too, so the rule does not depend on the delegate alone.
    if (!ctx_.globals.hqMode) return;
    const std::optional<Row> asset = assets_->records().rowAt(row);
    if (!asset) return;
    // The new value is the opposite of the flag in the grid's own row, which is what the user saw
    // when clicking.
    setAssetPick(ctx_.store, asset->recno, !asset->logical(kFlag));
    // Re-read once the grid has finished with the click that asked for it.
    QTimer::singleShot(0, this, [this, row] {
        // The highlight may have moved since the click, so the current row is preferred and the
        // clicked row serves only when there is none. As the timer is bound to the form, this does
        // not run once the form is gone.
        const int current = assets_->highlightedRow();
        assets_->records().refresh();
        assets_->highlightRow(current < 0 ? row : current);
    });
}

void AssetsForm::printLabels() {
    const auto choose = [this]() -> std::optional<QString> {
        const std::optional<QString> useLabels = askUnusedLabels(this);
        // An abandoned question leaves the grid's order untouched.
        if (useLabels) setCodeOrder();  // once the sheet's form is confirmed
        return useLabels;
    };
    const LabelPrintOutcome outcome = printAssetLabels(ctx_.prompts, ctx_.store, work_, choose, runLayout_);
    if (outcome == LabelPrintOutcome::Cancelled) {
        // A cancelled print keeps the user's place in the grid; each other outcome goes back to
        // the first row.
        refreshAssets();
        return;
    }
    rereadAt(0);
}

void AssetsForm::reject() {
    // Ticks last only as long as the screen is open. Escape and the window's close button also
    // lead to reject() in a QDialog, so they clear them too.
    clearAssetTicks(ctx_.store);
    QDialog::reject();
}

void openAssets(FormContext& ctx, QWidget* parent) {
    // Declared before the form and so destroyed after it: a work store opened here outlives the
    // form that uses it.
    std::optional<TableStore> own;
    TableStore* work = ctx.workStore;
    if (!work) {
        // Opened only when the context brings no work store of its own; otherwise the shared one
        // is used and stays open afterwards.
        own.emplace(TableStore::openWorkStore(ctx.globals.tempDir));
        work = &*own;
    }
    AssetsForm form(ctx, *work, parent);
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
}

}  // namespace tarven

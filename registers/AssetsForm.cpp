/*
 * Gives the asset browser's members bodies that do no work on the register: the constructor
 * creates no widgets, the queries answer with fixed or empty values, and the actions return at
 * once.
 */
#include "registers/AssetsForm.h"

#include "platform/TableStore.h"
#include "reference/RecordGrid.h"
#include "shell/FormBlocks.h"

#include <QPlainTextEdit>
#include <QStandardItemModel>

namespace tarven {

// The screen is being built; until then the main menu's button opens nothing.
void openAssets(FormContext&, QWidget*) {}

// Each widget pointer starts null and stays so, which is why no body below follows one.
AssetsForm::AssetsForm(FormContext& ctx, TableStore& work, QWidget* parent)
    : QDialog(parent), ctx_(ctx), work_(work), assets_(nullptr), history_(nullptr), historyModel_(nullptr),
      comments_(nullptr), quit_(nullptr) {}
AssetsForm::~AssetsForm() = default;
QStringList AssetsForm::historyLines() const { return {}; }
QString AssetsForm::historyHeader() const { return {}; }
QPushButton* AssetsForm::button(const QString&) const { return nullptr; }
// Zero-based, so 5 is the sixth column.
int AssetsForm::pickColumn() { return 5; }
bool AssetsForm::inCodeOrder() const { return false; }
void AssetsForm::addAssets() {}
void AssetsForm::editAsset() {}
void AssetsForm::deleteAsset() {}
void AssetsForm::clearTicks() {}
void AssetsForm::switchTicks() {}
void AssetsForm::printLabels() {}
void AssetsForm::togglePick() {}
// Closes the dialog with the rejected result and leaves the ticks in FLAG as they are.
void AssetsForm::reject() { QDialog::reject(); }
void AssetsForm::setCodeOrder() {}
void AssetsForm::refreshAssets(std::optional<qint64>) {}
void AssetsForm::loadHistory() {}
void AssetsForm::showComments() {}

}  // namespace tarven

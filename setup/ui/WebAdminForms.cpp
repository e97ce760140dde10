#include "setup/ui/WebAdminForms.h"

#include "platform/Prompts.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarven {

namespace {

// Table and index tag share one spelling but are separate names: the first is looked up in the
// store, the second is used for scans and seeks.
const QString kAdmins = QStringLiteral("VORADMINS");
const QString kAdminsTag = QStringLiteral("VORADMINS");
const QString kUserName = QStringLiteral("USERNAME");
const QString kStatus = QStringLiteral("STATUS");
const QString kPassword = QStringLiteral("PASSWORD");
const QString kNotes = QStringLiteral("NOTES");
const QString kOrders = QStringLiteral("GBLORDERS");
const QString kPrefix = QStringLiteral("PREFIX");

// The widest text box of the presentation details (a settings value of no fixed width).
constexpr int kDetailWidth = 254;

// An administrators' table or the orders table, opened from the data folder; nullopt after a
// message when it cannot be used.
struct OpenedTable {
    // Declared before the table so that it is destroyed after it: members go in reverse order.
    TableStore store;
    Table table;
};

std::optional<OpenedTable> openWebTable(const Globals& g, Prompts& prompts, const QString& name,
                                        const QStringList& fields, const QString& tag) {
    // Both kinds of failure, a store that cannot be opened and a table without the needed parts,
    // are reported here. A caller that gets nullopt only has to return.
    try {
        TableStore store = TableStore::open(g.database());
        const QString problem = webTableProblem(store, name, fields, tag);
        if (!problem.isEmpty()) {
            prompts.problem(problem);
            return std::nullopt;
        }
        Table table = store.table(name);
        return OpenedTable{std::move(store), std::move(table)};
    } catch (const StoreError& e) {
        prompts.problem(e.message());
        return std::nullopt;
    }
}

EntryBox* detailBox(const QString& name, int width, bool upperCase, QWidget* parent) {
    auto* box = new EntryBox(name, EntryKind::Plain, width, parent);
    box->setUpperCase(upperCase);
    return box;
}

}  // namespace

// --- VORANTELADMIN -----------------------------------------------------------------------------

WebAdministratorsForm::WebAdministratorsForm(Table voradmins, Prompts& prompts, PasswordMaker makePassword,
                                             QWidget* parent)
    : QDialog(parent), prompts_(prompts), admins_(std::move(voradmins), std::move(makePassword)) {
    setObjectName(QStringLiteral("VORANTELADMIN"));
    const QString caption = QStringLiteral("Vorantel Web Administrator Details");
    setWindowTitle(caption);
    setModal(true);

    message_ = messageLine(QString(), this);

    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName(QStringLiteral("Administrators"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("User Name"), QStringLiteral("Status")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumWidth(220);

    notes_ = new MemoBox(QStringLiteral("Notes"), this);
    notes_->installEventFilter(this);

    userName_ = new EntryBox(QStringLiteral("UserName"), EntryKind::Plain, kWebUserNameWidth, this);
    status_ = new QComboBox(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->addItems(webAdminStatuses());

    auto* browse = new QGridLayout;
    browse->addWidget(labelFor(grid_, QStringLiteral("Administrators"), this), 0, 0);
    browse->addWidget(labelFor(notes_, QStringLiteral("Notes"), this), 0, 1);
    browse->addWidget(grid_, 1, 0);
    browse->addWidget(notes_, 1, 1);
    browse->setColumnStretch(1, 1);

    auto* boxes = new QFormLayout;
    addLabelledRow(boxes, QStringLiteral("User Name"), userName_);
    addLabelledRow(boxes, QStringLiteral("Status"), status_);

    add_ = makeButton(QStringLiteral("Add"), this);
    edit_ = makeButton(QStringLiteral("Edit"), this);
    save_ = makeButton(QStringLiteral("Save"), this);
    abort_ = makeButton(QStringLiteral("Abort"), this);
    delete_ = makeButton(QStringLiteral("Delete"), this);
    reset_ = makeButton(QStringLiteral("Reset Password"), this);
    quit_ = new QuitButton(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(caption, this));
    layout->addWidget(message_);
    layout->addLayout(browse, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttonRow({add_, edit_, save_, abort_, delete_, reset_, quit_}));

    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { loadRow(row); });
    connect(add_, &QPushButton::clicked, this, &WebAdministratorsForm::addAdministrator);
    connect(edit_, &QPushButton::clicked, this, &WebAdministratorsForm::editAdministrator);
    connect(save_, &QPushButton::clicked, this, &WebAdministratorsForm::save);
    connect(abort_, &QPushButton::clicked, this, &WebAdministratorsForm::abort);
    connect(delete_, &QPushButton::clicked, this, &WebAdministratorsForm::deleteAdministrator);
    connect(reset_, &QPushButton::clicked, this, &WebAdministratorsForm::resetPassword);

    reload(0);
    setMode(Mode::Browsing);
    resize(620, 420);
}

qint64 WebAdministratorsForm::selectedRecord() const {
    const int row = grid_->currentRow();
    // recnos_ runs parallel to the grid's rows. The test for a negative row comes first, since -1
    // cast to size_t would be a huge number. 0 stands for "no record" throughout the form.
    return row >= 0 && size_t(row) < recnos_.size() ? recnos_[size_t(row)] : 0;
}

void WebAdministratorsForm::reload(qint64 select) {
    // Read before the rows are replaced, as it is needed to find a neighbour when the wanted
    // record has gone.
    const int previousRow = grid_->currentRow();
    const std::vector<Row> rows = admins_.list();
    {
        // Changing the rows can move the current cell, and loadRow would then run while recnos_ is
        // only partly filled.
        const QSignalBlocker block(grid_);
        grid_->clearContents();
        grid_->setRowCount(int(rows.size()));
        recnos_.clear();
        for (const Row& r : rows) {
            const int i = int(recnos_.size());
            grid_->setItem(i, 0, new QTableWidgetItem(r.text(kUserName).trimmed()));
            grid_->setItem(i, 1, new QTableWidgetItem(r.text(kStatus).trimmed()));
            recnos_.push_back(r.recno);
        }
    }
    int row = 0;
    if (select != 0) {
        const auto it = std::find(recnos_.begin(), recnos_.end(), select);
        // A record no longer listed gives the row above its old place: from row 3 to row 2, and
        // from row 0 to max(0, -1), which is 0.
        row = it != recnos_.end() ? int(it - recnos_.begin()) : std::max(0, previousRow - 1);
    }
    // With an empty list this gives min(0, -1), so -1: no cell is selected and loadRow(-1) blanks
    // the boxes.
    row = std::min(row, int(recnos_.size()) - 1);
    {
        const QSignalBlocker block(grid_);
        if (row >= 0) grid_->setCurrentCell(row, 0);
    }
    // Called directly because the blocked signals did not do it.
    loadRow(row);
}

void WebAdministratorsForm::loadRow(int row) {
    // Must come before anything below changes the notes box or notesRecord_, or the unsaved notes
    // of the record being left would be lost.
    storeNotes();
    notesRecord_ = 0;
    notesLoaded_.clear();
    QString name, status;
    if (row >= 0 && size_t(row) < recnos_.size()) {
        // The table is read again and the record matched by number, so the boxes show what is
        // stored now. If it is no longer listed, they go blank and notesRecord_ stays 0.
        for (const Row& r : admins_.list()) {
            if (r.recno != recnos_[size_t(row)]) continue;
            notesRecord_ = r.recno;
            notesLoaded_ = r.text(kNotes);
            name = r.text(kUserName).trimmed();
            status = r.text(kStatus).trimmed();
            break;
        }
    }
    notes_->setValue(notesLoaded_);
    // Read back from the box, which may return the text in a slightly different form, such as
    // other line ends. Otherwise merely looking at a record could count as a change.
    notesLoaded_ = notes_->value();
    userName_->setText(name);
    // A status that is not in the list gives -1, no selection. Its text is then empty, and saving
    // asks for a status.
    status_->setCurrentIndex(status_->findText(status));
}

void WebAdministratorsForm::storeNotes() {
    // Unchanged notes are not written, so this can be called freely before each step that might
    // lose them. If the write fails, notesLoaded_ stays as it was and the next call tries again.
    if (notesRecord_ == 0 || notes_->value() == notesLoaded_) return;
    if (admins_.setNotes(notesRecord_, notes_->value())) notesLoaded_ = notes_->value();
}

bool WebAdministratorsForm::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, not swallowed: the base class still gets it.
    if (watched == notes_ && event->type() == QEvent::FocusOut) storeNotes();
    return QDialog::eventFilter(watched, event);
}

void WebAdministratorsForm::setMode(Mode mode) {
    mode_ = mode;
    const bool browsing = mode == Mode::Browsing;
    // Browsing allows the record actions; adding and editing allow only Save and Abort, besides
    // Quit. The user name opens for a new record alone, so an existing name cannot be changed
    // here.
    for (QPushButton* b : {add_, edit_, delete_, reset_}) b->setEnabled(browsing);
    save_->setEnabled(!browsing);
    abort_->setEnabled(!browsing);
    userName_->setEnabled(mode == Mode::Adding);
    status_->setEnabled(!browsing);
    notes_->setEnabled(browsing);
    // While a record is being added or changed the highlighted row stays where it is.
    grid_->setEnabled(browsing);
}

void WebAdministratorsForm::addAdministrator() {
    // Notes are stored while the box still belongs to the highlighted record. The mode then
    // changes before the focus is set, because a disabled box cannot take it. The status box is
    // not cleared, so a new administrator starts with the highlighted row's status.
    storeNotes();
    setMode(Mode::Adding);
    userName_->clear();
    userName_->setFocus(Qt::OtherFocusReason);
}

void WebAdministratorsForm::editAdministrator() {
    // With an empty list there is nothing to edit, and the form stays in browsing mode.
    if (selectedRecord() == 0) return;
    storeNotes();
    setMode(Mode::Editing);
    status_->setFocus(Qt::OtherFocusReason);
}

void WebAdministratorsForm::save() {
    PromptsParent promptsParent(prompts_, this);
    const QString status = status_->currentText();
    const WebAdministrators::Result r = mode_ == Mode::Adding ? admins_.add(userName_->text(), status)
                                                              : admins_.setStatus(selectedRecord(), status);
    switch (r.outcome) {
    case WebAdministrators::Outcome::NoStatus:
        prompts_.problem(QStringLiteral("Sorry, you must complete the 'Status'"));
        status_->setFocus(Qt::OtherFocusReason);
        return;
    case WebAdministrators::Outcome::NoUserName:
        prompts_.problem(QStringLiteral("Sorry, you must complete the 'User Name'"));
        userName_->setFocus(Qt::OtherFocusReason);
        return;
    case WebAdministrators::Outcome::NameInUse:
        prompts_.problem(QStringLiteral("Sorry, that name is already in use"));
        userName_->setFocus(Qt::OtherFocusReason);
        return;
    case WebAdministrators::Outcome::NoRecord:
    case WebAdministrators::Outcome::Done: break;
    }
    if (!r.password.isEmpty()) prompts_.message(passwordSetMessage(r.password), QStringLiteral("Password"));
    setMode(Mode::Browsing);
    reload(r.recno);
}

void WebAdministratorsForm::abort() {
    setMode(Mode::Browsing);
    // Fills the boxes from the table again, which throws away what was typed.
    loadRow(grid_->currentRow());
}

void WebAdministratorsForm::resetPassword() {
    const qint64 recno = selectedRecord();
    if (recno == 0) return;
    PromptsParent promptsParent(prompts_, this);
    // The list is not reloaded, as neither the grid nor the boxes show the password.
    const WebAdministrators::Result r = admins_.resetPassword(recno);
    if (r.outcome == WebAdministrators::Outcome::Done)
        prompts_.message(passwordSetMessage(r.password), QStringLiteral("Password"));
}

void WebAdministratorsForm::deleteAdministrator() {
    const qint64 recno = selectedRecord();
    if (recno == 0) return;
    // Leaves no unsaved notes behind. The reload below calls storeNotes() again through loadRow,
    // and would otherwise try to write them to the record just removed.
    storeNotes();
    PromptsParent promptsParent(prompts_, this);
    // The current row has a name cell, since selectedRecord() found a record for it.
    if (!prompts_.yesNo(QStringLiteral("Delete ") + grid_->item(grid_->currentRow(), 0)->text(),
                        QStringLiteral("Are You Sure")))
        return;
    admins_.remove(recno);
    reload(recno);  // gone: the row above it, or the first
}

void WebAdministratorsForm::done(int r) {
    // Accepting, rejecting and Escape all end in done(), so notes still being typed are stored
    // however the form is closed.
    storeNotes();
    QDialog::done(r);
}

void runWebAdministratorsForm(Globals& g, Prompts& prompts, QWidget* parent) {
    PromptsParent promptsParent(prompts, parent);
    // Declared before the form and so destroyed after it: the store stays open while the form uses
    // its table. The empty password maker passed below selects the built-in one.
    std::optional<OpenedTable> opened =
        openWebTable(g, prompts, kAdmins, {kUserName, kStatus, kPassword, kNotes}, kAdminsTag);
    if (!opened) return;
    WebAdministratorsForm form(opened->table, prompts, {}, parent);
    form.exec();
}

// --- PRESDETAILS -------------------------------------------------------------------------------

PresentationDetailsForm::PresentationDetailsForm(Globals& g, PresentationDetails& values, Table gblorders,
                                                 QString fallbackPassword, SettingsContext ctx,
                                                 QWidget* parent)
    : QDialog(parent), g_(g), values_(values), gblorders_(std::move(gblorders)),
      fallbackPassword_(std::move(fallbackPassword)), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("PRESDETAILS"));
    const QString caption = QStringLiteral("Presentation Details");
    setWindowTitle(caption);
    setModal(true);

    message_ = messageLine(QString(), this);
    email_ = detailBox(QStringLiteral("EMail"), kDetailWidth, false, this);
    tel_ = detailBox(QStringLiteral("Telephone"), kDetailWidth, false, this);
    fax_ = detailBox(QStringLiteral("Fax"), kDetailWidth, false, this);
    for (size_t i = 0; i < address_.size(); ++i)
        address_[i] = detailBox(QStringLiteral("Address%1").arg(i + 1), kDetailWidth, false, this);
    // Upper case, shown as "#".
    password_ = new MaskedBox(QStringLiteral("DefaultAdminPassword"),
                              Masking{QLatin1Char('#'), true, kDefaultAdminPasswordWidth}, this);
    prefix_ = detailBox(QStringLiteral("OrderPrefix"), kOrderPrefixWidth, true, this);

    email_->setText(values.systemEmail);
    tel_->setText(values.systemTelNo);
    fax_->setText(values.systemFaxNo);
    for (size_t i = 0; i < address_.size(); ++i) address_[i]->setText(values.systemAddress[i]);
    password_->setText(values.defaultAdminPassword);
    prefix_->setText(orderPrefix(gblorders_).trimmed());

    auto* rows = new QFormLayout;
    addLabelledRow(rows, QStringLiteral("E-Mail Address for Print Requests:"), email_);
    addLabelledRow(rows, QStringLiteral("Telephone Number:"), tel_);
    addLabelledRow(rows, QStringLiteral("Fax Number:"), fax_);
    addLabelledRow(rows, QStringLiteral("Address"), address_[0]);
    for (size_t i = 1; i < address_.size(); ++i) {
        address_[i]->setAccessibleName(QStringLiteral("Address line %1").arg(i + 1));
        rows->addRow(QString(), address_[i]);
    }
    addLabelledRow(rows, QStringLiteral("Default Admin Password for All Organisations"), password_);
    auto* note = new QLabel(QStringLiteral("(All organisations will be updated with this password "
                                           "after the  next processing pass)"),
                            this);
    note->setWordWrap(true);
    rows->addRow(QString(), note);
    addLabelledRow(rows, QStringLiteral("Order Number Prefix for Print Orders:"), prefix_);

    save_ = makeButton(QStringLiteral("Save"), this);
    quit_ = new QuitButton(this);
    connect(save_, &QPushButton::clicked, this, &PresentationDetailsForm::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(caption, this));
    layout->addWidget(message_);
    layout->addLayout(rows);
    layout->addLayout(buttonRow({save_, quit_}));
    setMinimumWidth(560);
}

bool PresentationDetailsForm::event(QEvent* e) {
    // A message stays until the window is next activated, so an old one does not greet the user on
    // coming back.
    if (e->type() == QEvent::WindowActivate) message_->clear();
    return QDialog::event(e);
}

void PresentationDetailsForm::save() {
    // The boxes go into a separate object, and values_, which belongs to the caller, changes only
    // inside the save. Quit therefore leaves it untouched.
    PresentationDetails typed;
    typed.systemEmail = email_->text();
    typed.systemTelNo = tel_->text();
    typed.systemFaxNo = fax_->text();
    for (size_t i = 0; i < address_.size(); ++i) typed.systemAddress[i] = address_[i]->text();
    typed.defaultAdminPassword = password_->text();
    // The form has no box for the folder, so the present one is carried over; left out, the save
    // would blank it.
    typed.websiteFolder = values_.websiteFolder;
    savePresentationDetails(values_, typed, prefix_->text(), fallbackPassword_, g_, gblorders_, ctx_);
    accept();
}

void runPresentationDetailsForm(Globals& g, Prompts& prompts, PresentationDetails& values,
                                const QString& fallbackPassword, QWidget* parent,
                                const SettingsContext& ctx) {
    PromptsParent promptsParent(prompts, parent);
    // No tag is asked for, as only the first record is used and no index is needed.
    std::optional<OpenedTable> opened = openWebTable(g, prompts, kOrders, {kPrefix}, {});
    if (!opened) return;
    PresentationDetailsForm form(g, values, opened->table, fallbackPassword, ctx, parent);
    form.exec();
}

}  // namespace tarven

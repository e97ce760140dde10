#include "setup/WebAdminRules.h"

#include "setup/FolderFormsLogic.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace tarven {

namespace {

const QString kAdminsTag = QStringLiteral("VORADMINS");
const QString kUserName = QStringLiteral("USERNAME");
const QString kStatus = QStringLiteral("STATUS");
const QString kPassword = QStringLiteral("PASSWORD");
const QString kNotes = QStringLiteral("NOTES");
const QString kPrefix = QStringLiteral("PREFIX");

// The temporary password's length for the table's PASSWORD field.
int passwordLength(const Table& t) {
    const TableLayout layout = t.layout();
    const FieldDef* f = layout.field(kPassword);
    if (f && f->type == FieldType::Character && f->width > 0)
        return std::min(f->width, kTemporaryPasswordLength);
    return kTemporaryPasswordLength;
}

}  // namespace

// --- VORADMINS ---------------------------------------------------------------------------------

QString makeTemporaryPassword(int length) {
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    password.reserve(length);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) password += alphabet.at(int(random->bounded(quint32(alphabet.size()))));
    return password;
}

QString webTableProblem(const TableStore& store, const QString& table, const QStringList& fields,
                        const QString& tag) {
    if (!store.hasTable(table))
        return QStringLiteral("The table %1 of the web side is not in the database %2.")
            .arg(table, store.path());
    const Table t = store.table(table);
    for (const QString& f : fields)
        if (!t.hasField(f))
            return QStringLiteral("The table %1 of the web side has no field %2.").arg(table, f);
    if (!tag.isEmpty() && !t.hasTag(tag))
        return QStringLiteral("The table %1 of the web side has no index tag %2.").arg(table, tag);
    return {};
}

QString passwordSetMessage(const QString& password) {
    return QStringLiteral("Password set to [") + password + QStringLiteral("]");
}

WebAdministrators::WebAdministrators(Table voradmins, PasswordMaker makePassword)
    : table_(std::move(voradmins)), makePassword_(std::move(makePassword)) {
    if (!makePassword_) {
        const int length = passwordLength(table_);
        makePassword_ = [length] { return makeTemporaryPassword(length); };
    }
}

std::vector<Row> WebAdministrators::list() const {
    std::vector<Row> rows;
    table_.scan({kAdminsTag}, [&rows](const Row& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

WebAdministrators::Result WebAdministrators::add(const QString& userName, const QString& status) {
    const QString name = userName.trimmed();
    if (status.trimmed().isEmpty()) return {Outcome::NoStatus};
    if (name.isEmpty()) return {Outcome::NoUserName};
    // The whole width of the name is sought, so that "AB" is not taken for "ABC".
    if (table_.seek(kAdminsTag, table_.makeKey(kAdminsTag, {name}))) return {Outcome::NameInUse};
    Result r;
    r.password = makePassword_();
    r.recno = table_.appendByName({{kUserName, name}, {kStatus, status.trimmed()}, {kPassword, r.password}});
    return r;
}

WebAdministrators::Result WebAdministrators::setStatus(qint64 recno, const QString& status) {
    if (status.trimmed().isEmpty()) return {Outcome::NoStatus};
    if (!table_.get(recno)) return {Outcome::NoRecord};
    table_.replaceFields(recno, {{kStatus, status.trimmed()}});
    return {Outcome::Done, recno};
}

WebAdministrators::Result WebAdministrators::resetPassword(qint64 recno) {
    if (!table_.get(recno)) return {Outcome::NoRecord};
    Result r{Outcome::Done, recno, makePassword_()};
    table_.replaceFields(recno, {{kPassword, r.password}});
    return r;
}

bool WebAdministrators::setNotes(qint64 recno, const QString& notes) {
    if (!table_.get(recno)) return false;
    table_.replaceFields(recno, {{kNotes, notes}});
    return true;
}

void WebAdministrators::remove(qint64 recno) {
    if (table_.get(recno)) table_.markDeleted(recno);
}

// --- presentation details ----------------------------------------------------------------------

QString contactDetailsFragment(const PresentationDetails& d) {
    QStringList lines{QStringLiteral("<font color=Black size=1 face='Arial'>")};
    const auto bold = [](const QString& v) {
        return QStringLiteral("<B>") + v.trimmed() + QStringLiteral("</B><br>");
    };
    if (!d.systemTelNo.trimmed().isEmpty()) lines << QStringLiteral("Telephone : ") + bold(d.systemTelNo);
    if (!d.systemFaxNo.trimmed().isEmpty()) lines << QStringLiteral("Fax : ") + bold(d.systemFaxNo);
    if (!d.systemEmail.trimmed().isEmpty()) lines << QStringLiteral("E-Mail : ") + bold(d.systemEmail);
    QStringList address;
    for (const QString& line : d.systemAddress)
        if (!line.trimmed().isEmpty()) address << bold(line);
    if (!address.isEmpty()) lines << QStringLiteral("Address : <br>") << address << QStringLiteral("<br>");
    lines << QStringLiteral("</font>");
    return lines.join(QString::fromLatin1(Globals::crlf));
}

namespace {

// The sub-folder `name` of `folder` as it exists, whatever its letter case; `name` when none.
QString subFolder(const QString& folder, const QString& name) {
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return name;
}

}  // namespace

QString contactDetailsPath(const QString& websiteFolder) {
    const QString folder = withTrailingSeparator(websiteFolder.trimmed());
    const QString sub = folder + subFolder(folder, QStringLiteral("PERSONALITY")) + QDir::separator();
    return actualFileName(sub + QStringLiteral("CONTACTDETAILS.HTML"));
}

bool writeContactDetails(const PresentationDetails& d) {
    const QString folder = d.websiteFolder.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    const QString path = contactDetailsPath(folder);
    const QString sub = myFullPath(path);
    if (!QFileInfo(sub).isDir() && !QDir().mkpath(sub))
        throw RunTimeError(errCreateFolder, QStringLiteral("Unable to create the folder %1").arg(sub),
                           QStringLiteral("MKDIR %1").arg(sub));
    writeWholeFile(path, contactDetailsFragment(d).toLocal8Bit());
    return true;
}

QString orderPrefix(const Table& gblorders) {
    const std::optional<Row> first = gblorders.first();
    return first ? first->text(kPrefix) : QString();
}

void savePresentationDetails(PresentationDetails& values, const PresentationDetails& typed,
                             const QString& prefix, const QString& fallbackPassword, Globals& g,
                             Table gblorders, const SettingsContext& ctx) {
    values.systemEmail = typed.systemEmail.trimmed();
    values.systemTelNo = typed.systemTelNo.trimmed();
    values.systemFaxNo = typed.systemFaxNo.trimmed();
    for (size_t i = 0; i < values.systemAddress.size(); ++i)
        values.systemAddress[i] = typed.systemAddress[i].trimmed();
    values.defaultAdminPassword = typed.defaultAdminPassword.trimmed();
    if (values.defaultAdminPassword.isEmpty()) values.defaultAdminPassword = fallbackPassword;
    values.websiteFolder = typed.websiteFolder;

    updateIniFile(g, ctx);

    if (const std::optional<Row> first = gblorders.first())
        gblorders.replaceFields(first->recno, {{kPrefix, prefix.trimmed()}});
    else gblorders.appendByName({{kPrefix, prefix.trimmed()}});

    writeContactDetails(values);
}

}  // namespace tarven

// The table store: tables and tags, their structure and the catalogue.
#include "platform/TableStorePrivate.h"

namespace tarven {

// Replaces the structure together with all that is derived from it: the cached statements, the two
// column lists whose order readRow() relies on, and the tags with their field positions and key
// expressions. It needs impl to be set, because the engine names the result columns.
void Table::State::setLayout(std::shared_ptr<const TableLayout> l) {
    layout = std::move(l);
    // Cached statements were built for the old field list, so none may outlive it.
    clearStatements();
    const StoreEngine& e = *impl->engine;
    columns = e.resultColumn(kRecno);
    for (const FieldDef& f : layout->fields) columns += QStringLiteral(", ") + e.resultColumn(f.name);
    columnsAll = columns + QStringLiteral(", ") + e.resultColumn(kDeleted);
    tags.clear();
    for (const TagDef& t : layout->tags) {
        Tag g{t.name, {}, {}};
        QStringList parts;
        for (const QString& f : t.fields) {
            // The position is used as an index at once, so a tag may name only fields of this
            // layout; validateLayout() enforces that for new tags.
            const int i = layout->fieldIndex(f);
            g.fields.push_back(i);
            parts << quoted(layout->fields[size_t(i)].name);
        }
        // Joined as in createIndexSql(), because SQLite uses an index on an expression only when
        // the query has the same expression.
        g.key = parts.join(QStringLiteral(" || "));
        tags.push_back(std::move(g));
    }
}

namespace {

// The order matters: SQLite refuses to drop a table or an index while a statement is still
// reading, so the statements are dealt with before execute(). Callers reload the state themselves,
// since one change may take several calls.
void ddl(Table::State& st, const QString& sql, const QString& what) {
    st.clearStatements();
    st.impl->finishAll();
    st.impl->execute(sql, what);
    st.impl->noteSchemaChange();
}

// The index holds the key, then the record number (the order within one key) and the deleted
// mark, so that counts, seeks and pages of live records are answered from the index without
// reading each row to check its mark. Indexes of the key alone, made by earlier versions, give
// the same results, only slower; reindex and createTag rebuild them in this shape.
QString createIndexSql(const StoreEngine& e, const QString& table, const TagDef& tag,
                       const TableLayout& layout) {
    QStringList parts;
    for (const QString& f : tag.fields) parts << quoted(layout.field(f)->name);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4, %5)")
        .arg(quoted(e.indexName(table, tag.name)), quoted(table), parts.join(QStringLiteral(" || ")),
             quoted(kRecno), quoted(kDeleted));
}

QString dropIndexSql(const StoreEngine& e, const QString& table, const QString& tag) {
    return QStringLiteral("DROP INDEX IF EXISTS ") + quoted(e.indexName(table, tag));
}

}  // namespace

void Table::reindex() {
    State& st = use(s_);
    // Holding the layout keeps the tags alive through the loop, even if st.layout is replaced
    // meanwhile.
    const auto layout = st.layout;
    // One transaction spans the drops and builds of all tags, and commit() is reached only when
    // the last index stands.
    Transaction tx(st.impl);
    for (const TagDef& t : layout->tags) {
        const QString what = QStringLiteral("Cannot build the tag %1 of %2").arg(t.name, st.name);
        ddl(st, dropIndexSql(*st.impl->engine, st.name, t.name), what);
        ddl(st, createIndexSql(*st.impl->engine, st.name, t, *layout), what);
    }
    tx.commit();
    st.impl->reload(st);
}

void Table::addField(const FieldDef& field) {
    State& st = use(s_);
    // The change is tried on a copy, so a refused field leaves the live layout as it was.
    TableLayout changed = *st.layout;
    if (changed.field(field.name))
        throw StoreError(Kind::BadLayout,
                         QStringLiteral("The table %1 already has a field %2").arg(st.name, field.name));
    changed.fields.push_back(field);
    // Checks the new field's name and width and the limit of 1000 fields before any SQL runs.
    validateLayout(changed);
    ddl(st,
        QStringLiteral("ALTER TABLE ") + quoted(st.name) + QStringLiteral(" ADD COLUMN ") +
            st.impl->engine->fieldColumn(field),
        QStringLiteral("Cannot add the field %1 to %2").arg(field.name, st.name));
    st.impl->reload(st);
}

void Table::createTag(const TagDef& tag) {
    State& st = use(s_);
    TableLayout changed = *st.layout;
    // A tag of the same name in any case is replaced: creating "Name" where "NAME" exists leaves
    // one entry. With both in the list validateLayout() would reject the layout.
    std::erase_if(changed.tags,
                  [&](const TagDef& t) { return t.name.compare(tag.name, Qt::CaseInsensitive) == 0; });
    changed.tags.push_back(tag);
    validateLayout(changed);
    const QString what = QStringLiteral("Cannot build the tag %1 of %2").arg(tag.name, st.name);
    Transaction tx(st.impl);
    // For a new tag this drops nothing and does not fail, because the SQL says IF EXISTS.
    ddl(st, dropIndexSql(*st.impl->engine, st.name, tag.name), what);
    ddl(st, createIndexSql(*st.impl->engine, st.name, tag, changed), what);
    tx.commit();
    st.impl->reload(st);
}

bool Table::dropTag(const QString& tag) {
    State& st = use(s_);
    // Points into the current layout, so it must not be used after reload(), which may replace
    // that layout.
    const TagDef* t = st.layout->tag(tag);
    if (!t) return false;
    ddl(st, dropIndexSql(*st.impl->engine, st.name, t->name),
        QStringLiteral("Cannot delete the tag %1 of %2").arg(tag, st.name));
    st.impl->reload(st);
    return true;
}

namespace {

// Takes the fill out before it runs, so that the fill's own use of the table does not run it
// again; puts it back when it fails.
void runPendingFill(TableStore::Impl& d, const QString& name) {
    // Fills are kept under the upper-case name, so one registered for "Cust" is found for "CUST".
    const auto it = d.pendingFills.find(name.toUpper());
    if (it == d.pendingFills.end()) return;
    std::function<void()> fill = std::move(*it);
    const QString key = it.key();  // NOLINT(performance-unnecessary-copy-initialization): erased below
    d.pendingFills.erase(it);
    try {
        fill();
    } catch (...) {
        // A fill registered under this name while the failed one ran is newer and stays. Otherwise
        // the failed one goes back and the next use tries it again.
        if (!d.pendingFills.contains(key)) d.pendingFills.insert(key, fill);
        throw;
    }
}

}  // namespace

QStringList TableStore::tableNames() const {
    // C++17 evaluates impl(d_) before the arguments, so a closed store throws there and d_->engine
    // is not reached through a null pointer.
    QSqlQuery q = impl(d_).run(d_->engine->listTables(), {}, QStringLiteral("Cannot read the catalogue"));
    QStringList names;
    while (d_->next(q, "Cannot read", QStringLiteral("the catalogue"))) names << q.value(0).toString();
    return names;
}

// Only looks the name up: a pending fill does not run, so a table that its fill has yet to create
// counts as missing.
bool TableStore::hasTable(const QString& name) const { return !impl(d_).storedName(name).isEmpty(); }

Table TableStore::table(const QString& name) const {
    Impl& d = impl(d_);
    // The fill runs before the lookup, so it may create the very table asked for.
    if (!d.pendingFills.isEmpty()) runPendingFill(d, name);
    return Table(d.state(name));
}

void TableStore::fillOnUse(const QString& name, std::function<void()> fill) {
    Impl& d = impl(d_);
    // An empty function withdraws the fill; a second one for the same name replaces the first.
    if (fill) d.pendingFills.insert(name.toUpper(), fill);
    else d.pendingFills.remove(name.toUpper());
}

void TableStore::fillNow(const QString& name) { runPendingFill(impl(d_), name); }

Table TableStore::createTable(const TableLayout& layout, IfExists ifExists) {
    Impl& d = impl(d_);
    validateLayout(layout);
    // An older fill must not survive: the call of table() at the end would run it on the new
    // table.
    d.pendingFills.remove(layout.name.toUpper());
    // Covers the drop of an existing table as well as the new table and its indexes, so the
    // replacement is committed as a whole.
    Transaction tx(&d);
    if (!d.storedName(layout.name).isEmpty()) {
        if (ifExists == IfExists::Fail)
            throw StoreError(Kind::BadLayout, QStringLiteral("The table %1 already exists").arg(layout.name));
        dropTable(layout.name);
    }
    QStringList columns{d.engine->recnoColumn(), d.engine->deletedColumn()};
    for (const FieldDef& f : layout.fields) columns << d.engine->fieldColumn(f);
    const QString what = QStringLiteral("Cannot create the table %1").arg(layout.name);
    d.finishAll();
    d.execute(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(layout.name), columns.join(QStringLiteral(", "))),
        what);
    for (const TagDef& t : layout.tags) d.execute(createIndexSql(*d.engine, layout.name, t, layout), what);
    d.noteSchemaChange();
    tx.commit();
    return table(layout.name);
}

Table TableStore::copyStructure(const Table& source, const QString& name,
                                const std::vector<FieldDef>& extraFields, const std::vector<TagDef>& tags) {
    // The structure is copied before anything is dropped, so source may itself be the table being
    // replaced. Records are not copied, and the source's tags give way to the given ones.
    TableLayout layout = source.layout();
    layout.name = name;
    layout.fields.insert(layout.fields.end(), extraFields.begin(), extraFields.end());
    layout.tags = tags;
    return createTable(layout, IfExists::Replace);
}

bool TableStore::dropTable(const QString& name) {
    Impl& d = impl(d_);
    // Withdrawn even when no such table exists, so a later use does not run a fill for a table
    // that was dropped before it was made.
    d.pendingFills.remove(name.toUpper());
    const QString stored = d.storedName(name);
    if (stored.isEmpty()) return false;
    d.forget(stored);
    d.finishAll();
    d.execute(QStringLiteral("DROP TABLE ") + quoted(stored),
              QStringLiteral("Cannot delete the table %1").arg(stored));
    d.noteSchemaChange();
    return true;
}

std::vector<CatalogueEntry> TableStore::catalogue() const {
    QSqlQuery q = impl(d_).run(d_->engine->catalogue(), {}, QStringLiteral("Cannot read the catalogue"));
    std::vector<CatalogueEntry> out;
    while (d_->next(q, "Cannot read", QStringLiteral("the catalogue"))) {
        CatalogueEntry e{q.value(0).toString().toUpper(), q.value(1).toString(), q.value(2).toString()};
        // An index name that begins with its table's name and $ loses that part: for the table
        // CUST, cust$name is listed as name. Case is ignored because the table name was put in
        // upper case above.
        const QString prefix = e.tableName + u'$';
        if (e.objectType == QStringLiteral("INDEX") && e.objectName.startsWith(prefix, Qt::CaseInsensitive))
            e.objectName = e.objectName.mid(prefix.size());
        out.push_back(std::move(e));
    }
    return out;
}

void TableStore::compact() {
    Impl& d = impl(d_);
    // Refused at any depth above 0, before finishAll() affects running queries.
    if (d.depth > 0)
        throw StoreError(Kind::Misuse, QStringLiteral("The catalogue cannot be packed inside a transaction"));
    d.finishAll();
    d.execute(d.engine->compact(),
              QStringLiteral("Cannot pack the catalogue of %1").arg(QDir::toNativeSeparators(d.path)));
}

// A closed store answers 0 here, where methods that go through impl() throw.
int TableStore::transactionDepth() const { return d_ ? d_->depth : 0; }

}  // namespace tarven

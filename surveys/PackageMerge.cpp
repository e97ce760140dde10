#include "surveys/PackageMerge.h"

#include "database/TableNames.h"
#include "platform/TableStore.h"
#include "shell/FieldText.h"
#include "surveys/ExchangeState.h"
#include "surveys/PackageChecks.h"

#include <map>
#include <set>
#include <utility>

namespace tarven {

using namespace receiving;

namespace {

// The text of the progress window while a member is merged.
QString receivingText(const QString& member) {
    static const std::map<QString, QString> texts = {
        {tables::kSurveysMember.name, "Receiving Surveys"},
        {tables::kInspectionsMember.name, "Receiving Inspections"},
        {tables::kContractsMember.name, "Receiving Contracts"},
        {tables::kSitesMember.name, "Receiving Sites"},
        {tables::kCustomersMember.name, "Receiving Customers"},
        {tables::kOrganisationMember.name, "Receiving Organisation Details"},
        {tables::kAssetsMember.name, "Receiving Assets"},
        {tables::kEventKindsMember.name, "Receiving Event Kinds"},
        {tables::kManufacturersMember.name, "Receiving Manufacturers"},
        {tables::kSuppliersMember.name, "Receiving Suppliers"},
        {tables::kAssetTypesMember.name, "Receiving Asset Types"},
        {tables::kTechniciansMember.name, "Receiving Technicians"},
    };
    const auto it = texts.find(member);
    return it == texts.end() ? QStringLiteral("Receiving ") + member : it->second;
}

// The captions of the survey fields, for the message that names the fields replaced.
QString surveyFieldCaption(const QString& field) {
    static const std::map<QString, QString> captions = {
        {"STARTDT", "Start Date"},    {"STARTTM", "Start Time"},
        {"CONTRACT", "Contract"},     {"PONUMBER", "P.O. Number"},
        {"LOCATION", "Site"},         {"COMMENTS", "Comments"},
        {"SCANDATA", "Scan Data"},    {"STATUS", "Status"},
        {"TECHNICIAN", "Technician"}, {"FLAG", "Flag"}};
    const auto it = captions.find(field.toUpper());
    return it == captions.end() ? field : it->second;
}

}  // namespace

PackageResult<QString> PackageReader::merge(const LoadedPackage& package) {
    QString merged;
    overruled_.clear();
    exchangeNote_.clear();
    try {
        if (kind_ == PackageKind::Office) {
            ExclusiveUse use(store_);
            if (!use.ok())
                return PackageProblem{
                    use.inUse() ? PackageProblem::Kind::InUse : PackageProblem::Kind::StoreFailed,
                    use.failure()};
            merged = mergeSteps(package);
            use.commit();
        } else {
            Transaction tx(store_);
            merged = mergeSteps(package);
            tx.commit();
        }
    } catch (const StoreError& e) {
        clearExtracted();
        return PackageProblem{PackageProblem::Kind::StoreFailed, e.message()};
    } catch (const ContentError& e) {
        clearExtracted();
        return unreadable(e.message);
    } catch (const ContentRefused& e) {
        clearExtracted();
        return refused(e.message);
    }
    if (kind_ == PackageKind::Technician) {
        const QString why = ExchangeState(store_).keepReceived(store_, merged, QDateTime::currentDateTime());
        if (!why.isEmpty())
            exchangeNote_ = QStringLiteral("The office's record of this receive could not be kept (") + why +
                            QStringLiteral("): a later package of survey ") + trimBlanks(merged) +
                            QStringLiteral(" will not be compared with it.");
    }
    return merged;
}

Record PackageReader::fieldMerged(const Row& current, const Record& received, const QString& code) {
    const Table surveys = store_.table(tables::kSurveys.name);
    const TableLayout layout = surveys.layout();
    const auto sameSurvey = [&](const Record& r) {
        if (r.size() != received.size() || r.size() != current.values.size()) return false;
        for (const char* f : {"STARTDT", "STARTTM"}) {
            const int i = layout.fieldIndex(QLatin1String(f));
            if (i < 0 || travellingKey({r[size_t(i)]}) != travellingKey({current.values[size_t(i)]}))
                return false;
        }
        return true;
    };
    std::vector<Record> sent;
    for (Record& v : ExchangeState(store_).sentSurveys(code))
        if (sameSurvey(v)) sent.push_back(std::move(v));
    // Without the record as sent (a package sent before the office kept them), or with one of
    // another survey that had the code, the package wins every field.
    if (sent.empty()) return keepingStoredText(current.values, received);
    // The technician may have worked from any version the office sent. A value the office sent
    // is no change of the technician's: the office's current value stays. A value the office
    // never sent is the technician's and wins; where the office's value is not the one it sent
    // all along, the office changed the field too, and the message names it.
    Record out = received;
    for (size_t i = 0; i < out.size(); ++i) {
        const QByteArray theirs = travellingKey({received[i]});
        const QByteArray ours = travellingKey({current.values[i]});
        bool sentTheirs = false, oursAllAlong = true;
        for (const Record& v : sent) {
            const QByteArray was = travellingKey({v[i]});
            sentTheirs = sentTheirs || was == theirs;
            oursAllAlong = oursAllAlong && was == ours;
        }
        if (sentTheirs || theirs == ours) {
            out[i] = current.values[i];
            continue;
        }
        if (!oursAllAlong) overruled_ << surveyFieldCaption(layout.fields[i].name);
    }
    return out;
}

void PackageReader::keepBothPackages(Table& insp, const QString& code) {
    // A "missing" record goes when either package saw its asset, and so does a second
    // "missing" record of one asset.
    const Table events = store_.table(tables::kEventKinds.name);
    std::set<QString> missingKinds;
    events.scan({}, [&](const Row& r) {
        if (r.logical(QStringLiteral("MISSING"))) missingKinds.insert(r.text(kCode));
        return true;
    });
    std::set<QString> seen;
    std::vector<std::pair<qint64, QString>> missing;
    insp.scan(keyScan(insp, tables::kInspections.bySurvey, code), [&](const Row& r) {
        const QString asset = r.text(QStringLiteral("ASSET"));
        if (trimBlanks(asset).isEmpty()) return true;
        if (missingKinds.count(r.text(QStringLiteral("ETYPE")))) missing.emplace_back(r.recno, asset);
        else seen.insert(asset);
        return true;
    });
    std::set<QString> kept;
    for (const auto& [recno, asset] : missing) {
        if (!seen.count(asset) && kept.insert(asset).second) continue;
        insp.replaceFields(recno, {{QStringLiteral("SURVEY"), QString()}});
        insp.markDeleted(recno);  // a free slot
    }
}

std::optional<EarlierReceive> PackageReader::earlierReceive(const LoadedPackage& package) {
    if (kind_ != PackageKind::Technician) return std::nullopt;
    const ExchangeState exchange(store_);
    const std::optional<QDateTime> when = exchange.receivedAt(package.code);
    if (!when) return std::nullopt;
    // The inspections the earlier receive left, and this package's.
    const auto bagOf = [](DbfReader& r, HashBag& bag) {
        Record rec;
        while (r.next(rec)) bag.add(travellingKey(rec));
        bag.seal();
        return bool(r.status());
    };
    HashBag earlier, incoming;
    // Kept inspections that do not read: every inspection of the survey counts as brought by
    // the earlier package, so that the question is asked rather than work lost unasked.
    DbfReader kept;
    const bool keptRead = kept.open(exchange.receivedInspections(package.code)) && bagOf(kept, earlier);
    DbfReader in;
    if (openMember(tables::kInspectionsMember.name, in) || !bagOf(in, incoming)) return std::nullopt;
    // Of the survey's inspections now, those the earlier package brought that this one lacks.
    EarlierReceive e;
    e.when = *when;
    const Table insp = store_.table(tables::kInspections.name);
    insp.scan(keyScan(insp, tables::kInspections.bySurvey, package.code), [&](const Row& r) {
        const QByteArray key = travellingKey(r.values);
        if ((!keptRead || earlier.take(key)) && !incoming.take(key)) ++e.going;
        return true;
    });
    if (e.going == 0) return std::nullopt;
    return e;
}

QString PackageReader::mergeSteps(const LoadedPackage& package) {
    ReceivedInspections purged;
    const QString merged = upsertSurveys(package, purged);
    if (kind_ == PackageKind::Office) {
        upsertFirstRecords();
        rebuildEventKinds();
    }
    appendInspections(package, purged);
    if (package.keepBoth) {
        Table insp = store_.table(tables::kInspections.name);
        keepBothPackages(insp, merged);
    }
    if (kind_ == PackageKind::Office) refillReferenceTables();
    return merged;
}

// Streams the records of a member to `take` in their stored form (appended as they are, without a
// value made of each field), with the progress window counting them.
void PackageReader::streamStored(const QString& member,
                                 const std::function<void(const StoredRecord&)>& take) {
    const std::unique_ptr<DbfReader> r = takeOpened(member);
    const QString text = receivingText(member);
    const qint64 total = r->recordCount();
    qint64 done = 0;
    if (progress_) progress_(text, 0, total);
    while (const StoredRecord* rec = r->nextStored()) {
        take(*rec);
        if (progress_) progress_(text, ++done, total);
    }
    if (!r->status()) throw ContentError{r->status().error};
}

// The same, each record as its values.
void PackageReader::stream(const QString& member, const std::function<void(const Record&)>& take) {
    streamStored(member, [&](const StoredRecord& rec) { take(rec.values()); });
}

QString PackageReader::upsertSurveys(const LoadedPackage& package, ReceivedInspections& purged) {
    // Survey upsert with the inspection purge: the survey's old inspections become free slots,
    // then the package's survey record wins every field. The purged inspections whose text the
    // package code page cannot hold are kept by their travelling form: an incoming inspection
    // that is one of them come back takes its stored text again. Keeping both packages' work,
    // the inspections the office holds stay; an incoming one that is one of them (by its
    // travelling form) is not added again.
    Table surveys = store_.table(tables::kSurveys.name);
    Table insp = store_.table(tables::kInspections.name);
    const QString surv1 = tables::kSurveys.byCode;
    const QString insp1 = tables::kInspections.bySurvey;
    const int codeField = package.surveysLayout.fieldIndex(kCode);
    if (progress_) progress_(receivingText(tables::kSurveysMember.name), 0, qint64(package.surveys.size()));
    QString merged;
    for (const Record& rec : package.surveys) {
        const QString code = rec[size_t(codeField)].toString();
        if (package.keepBoth) {
            insp.scan(keyScan(insp, insp1, code), [&](const Row& r) {
                purged.held.add(travellingKey(r.values));
                return true;
            });
            purged.held.seal();
        } else {
            insp.scan(keyScan(insp, insp1, code), [&](const Row& r) {
                if (holdsUntravelledText(r.values))
                    purged.untravelled.emplace(travellingKey(r.values), r.values);
                return true;
            });
            insp.replaceFieldsIn(keyScan(insp, insp1, code), {{QStringLiteral("SURVEY"), QString()}});
            insp.markDeletedIn(keyScan(insp, insp1, QString()));
        }
        if (const auto found = surveys.seek(surv1, surveys.makeKey(surv1, {code})))
            surveys.replace(found->recno, kind_ == PackageKind::Technician
                                              ? fieldMerged(*found, rec, code)
                                              : keepingStoredText(found->values, rec));
        else surveys.append(rec);
        merged = code;
    }
    return merged;
}

void PackageReader::upsertFirstRecords() {
    // Single-record upserts of the contract, customer and site: the member's first record.
    const auto upsertFirst = [&](const QString& member, const QString& table, const QString& tag) {
        Table target = store_.table(table);
        bool first = true;
        stream(member, [&](const Record& rec) {
            if (!first) return;
            first = false;
            const QString code = rec[size_t(target.fieldIndex(kCode))].toString();
            if (const auto found = target.seek(tag, target.makeKey(tag, {code})))
                target.replace(found->recno, keepingStoredText(found->values, rec));
            else target.append(rec);
        });
    };
    upsertFirst(tables::kContractsMember.name, tables::kContracts.name, tables::kContracts.byCode);
    upsertFirst(tables::kCustomersMember.name, tables::kCustomers.name, tables::kCustomers.byCode);
    upsertFirst(tables::kSitesMember.name, tables::kSites.name, tables::kSites.byCode);
}

void PackageReader::rebuildEventKinds() {
    // Every live kind becomes a free slot; the office's kinds take the slots first, then new
    // records.
    Table events = store_.table(tables::kEventKinds.name);
    const QString ev2 = tables::kEventKinds.byCode;
    events.replaceFieldsIn({}, {{kCode, QString()}});
    events.markDeletedIn({});
    SlotFiller eventSlots(events, ev2);
    stream(tables::kEventKindsMember.name, [&](const Record& rec) {
        const QString code = rec[size_t(events.fieldIndex(kCode))].toString();
        if (const auto live = events.seek(ev2, events.makeKey(ev2, {code}))) events.replace(live->recno, rec);
        else eventSlots.put(rec);
    });
}

void PackageReader::appendInspections(const LoadedPackage& package, ReceivedInspections& purged) {
    // Free slots first. A technician's package carries the inspections of its own survey alone:
    // one of another survey refuses the package (all is rolled back).
    Table insp = store_.table(tables::kInspections.name);
    SlotFiller inspectionSlots(insp, tables::kInspections.bySurvey);
    const int surveyField = kind_ == PackageKind::Technician ? insp.fieldIndex(QStringLiteral("SURVEY")) : -1;
    qint64 inspectionNo = 0;
    streamStored(tables::kInspectionsMember.name, [&](const StoredRecord& rec) {
        ++inspectionNo;
        if (surveyField >= 0 && rec.text(surveyField) != package.code) {
            const QString s = rec.text(surveyField).toString();
            throw ContentRefused{
                QStringLiteral("Record %1 of its EXPTINSP is an inspection of survey %2, where a package "
                               "from a technician holds the inspections of its own survey %3 alone.")
                    .arg(inspectionNo)
                    .arg(trimBlanks(s).isEmpty() ? QStringLiteral("(none)") : trimBlanks(s),
                         trimBlanks(package.code))};
        }
        if (package.keepBoth || !purged.untravelled.empty()) {
            const QByteArray key = travellingKey(rec.values());
            if (package.keepBoth && purged.held.take(key)) return;
            if (const auto stored = purged.untravelled.find(key); stored != purged.untravelled.end()) {
                inspectionSlots.put(stored->second);
                purged.untravelled.erase(stored);
                return;
            }
        }
        inspectionSlots.put(rec);
    });
}

void PackageReader::refillReferenceTables() {
    // The office's asset, maker, supplier, technician and asset-type tables replace this
    // workstation's, and so does its organisation record.
    const auto refill = [&](const QString& member, const QString& table) {
        Table target = store_.table(table);
        target.zap();
        streamStored(member, [&](const StoredRecord& rec) { target.append(rec); });
    };
    refill(tables::kAssetsMember.name, tables::kAssets.name);
    refill(tables::kManufacturersMember.name, tables::kManufacturers.name);
    refill(tables::kSuppliersMember.name, tables::kSuppliers.name);
    // The organisation record is appended by field name.
    Table org = store_.table(tables::kOrganisation.name);
    org.zap();
    std::unique_ptr<DbfReader> pj = takeOpened(tables::kOrganisationMember.name);
    const TableLayout pjLayout = pj->layout();
    opened_[tables::kOrganisationMember.name] = std::move(pj);
    stream(tables::kOrganisationMember.name, [&](const Record& rec) { org.appendByName(pjLayout, rec); });
    refill(tables::kTechniciansMember.name, tables::kTechnicians.name);
    refill(tables::kAssetTypesMember.name, tables::kAssetTypes.name);
}

}  // namespace tarven

#pragma once
// The customer, contract and site pick lists, members of the pick-list protocol
// (records/ui/PickList.h): the caller hands in the code of its own entry ("" when empty) and gets
// back the chosen code (8 characters), or nullopt when nothing was chosen (Quit, Escape, or
// "Select" on an empty list); protocolCode() gives the old protocol variable's value ("").
//
// PICKCONTRACT and PICKLOCATION are limited lists: they show every contract (site) but only the
// rows of the limiting customer (contract) can be chosen; the others are grey. Each list has an
// add button that opens the register's add form over it.

#include "records/ui/PickList.h"
#include "shell/FormContext.h"

#include <optional>

class QWidget;

namespace tarven {

// PICKCUSTOMER: name order; `customer` sought by code (not found or empty: the first by name).
PickListSpec customerPickListSpec();
// PICKCONTRACT, limited to `customer`: customer code then contract number order; the customer
// column looks the names up in `store`.
PickListSpec contractPickListSpec(const TableStore& store, const QString& customer);
// PICKLOCATION, limited to `contract`: contract code then site name order.
PickListSpec sitePickListSpec(const QString& contract);

// Where the limited lists open (the highlighted record; none: the first row).
std::optional<qint64> contractPickOpening(const Table& contracts, const QString& customer,
                                          const QString& contract);
std::optional<qint64> sitePickOpening(const Table& sites, const QString& contract, const QString& location);

std::optional<QString> pickCustomer(FormContext& ctx, const QString& customer, QWidget* parent);
std::optional<QString> pickContract(FormContext& ctx, const QString& customer, const QString& contract,
                                    QWidget* parent);
std::optional<QString> pickLocation(FormContext& ctx, const QString& contract, const QString& location,
                                    QWidget* parent);

}  // namespace tarven

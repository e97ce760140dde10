#pragma once
// The customer register: the list CUSTOMERS in name order, ADDCUSTOMER with an issued 8-digit code
// and a required name unique over all 30 characters, EDITCUSTOMER; the delete is guarded by the
// contracts that name the customer. All three work directly on TARCUST.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "shell/FormContext.h"

#include <memory>
#include <optional>

class QWidget;

namespace tarven {

// The forms' descriptions (texts, boxes and rules).
ListFormSpec customersListSpec();
AddFormSpec addCustomerSpec();
EditFormSpec editCustomerSpec();
DeleteGuard customerDeleteGuard();  // "Unable To Delete - Contracts Exist!"

// The forms, built but not shown (tests show them; the open* functions run them modally).
std::unique_ptr<ListForm> makeCustomersForm(FormContext& ctx, QWidget* parent);
// `start`: the row the boxes start from (the list's highlighted row; none on an empty register).
std::unique_ptr<AddRecordForm> makeAddCustomerForm(FormContext& ctx, const std::optional<Row>& start,
                                                   QWidget* parent);
// `record`: the customer edited (none on an empty register: empty boxes, "Save" stores nothing).
std::unique_ptr<EditRecordForm> makeEditCustomerForm(FormContext& ctx, const std::optional<Row>& record,
                                                     QWidget* parent);

// CUSTOMERS, modal (the other-utilities menu's "Customers").
void openCustomers(FormContext& ctx, QWidget* parent);
// ADDCUSTOMER, modal, starting from the live row `startRecno` (none: empty boxes). Returns the
// record the list behind should highlight afterwards (the last customer stored), or none.
std::optional<qint64> openAddCustomer(FormContext& ctx, std::optional<qint64> startRecno, QWidget* parent);
// EDITCUSTOMER, modal, on the live row `recno` (none: empty boxes). Returns whether it stored.
bool openEditCustomer(FormContext& ctx, std::optional<qint64> recno, QWidget* parent);

}  // namespace tarven

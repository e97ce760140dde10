#pragma once
// The technicians (engineers): the list TECHNICIANS in name order, ADDTECHNICIAN with an issued
// code and a required, unique full name, EDITTECHNICIAN; the delete is guarded by the surveys
// that name the technician.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "shell/FormContext.h"

#include <memory>
#include <optional>

class QWidget;

namespace tarven {

std::unique_ptr<ListForm> makeTechniciansForm(FormContext& ctx, QWidget* parent);
std::unique_ptr<AddRecordForm> makeAddTechnicianForm(FormContext& ctx, const std::optional<Row>& start,
                                                     QWidget* parent);
std::unique_ptr<EditRecordForm> makeEditTechnicianForm(FormContext& ctx, const std::optional<Row>& record,
                                                       QWidget* parent);

// TECHNICIANS, modal (the other-utilities menu's "Technicians / Engineers").
void openTechnicians(FormContext& ctx, QWidget* parent);
// ADDTECHNICIAN from the row `startRecno`; returns the record the list should highlight.
std::optional<qint64> openAddTechnician(FormContext& ctx, std::optional<qint64> startRecno, QWidget* parent);
// EDITTECHNICIAN on the row `recno` (none: empty boxes); returns whether it stored the edit.
bool openEditTechnician(FormContext& ctx, std::optional<qint64> recno, QWidget* parent);

}  // namespace tarven

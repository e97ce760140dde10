#pragma once
// What the parts of the form blocks share among themselves (not for forms): how a label is
// spoken, which windows are the program's own forms, and which widgets are parts of others.

#include <QString>

class QObject;
class QWidget;

namespace tarven {

// A label's text as a screen reader says it: without the access-key marks.
QString spokenLabel(const QString& label);
// Names a box after its label, unless it has a name already.
void nameAfterLabel(QWidget* box, const QString& label);

// The program's own forms (not the toolkit's message boxes, file and print dialogs).
bool isProgramForm(const QObject* o);
// The scroll area a form too large for its screen is wrapped in (a part of the form itself).
bool isFormScroll(const QObject* o);
extern const char* const kFormScrollName;
// A part of a composite control (a spin box's editor, a combo box's, a grid's viewport).
bool insideComposite(const QWidget* w, const QWidget* form);

// The screen reader's view of the forms (shell/ui/FormAccessibility.cpp), installed with the
// form conventions.
void installFormsAccessibility();

}  // namespace tarven

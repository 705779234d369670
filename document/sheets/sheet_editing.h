#pragma once
// What the entry sheets and the timed access sheet do before OK or Done and
// when their entry has a problem: end the editing of the sheet's fields, and
// show the first validation error as an alert on the sheet. Main thread only.
#include "host/values/value.h"

class QDialog;

// Ends the editing in `sheet`: false, with the field's editing ended (it
// loses the focus) and the sheet to stay up, when the focused field's
// formatter refuses its text; otherwise every typed text reaches its
// binding's model (also when the field still has the focus, as after
// Return) and the answer is true.
bool SheetEditing_EndEditing(QDialog* sheet);

// An alert with one default button, as a sheet of `sheet`, for the first
// error dictionary of `errors` (its setting's plain label in the message);
// nothing for none. The alert goes when it is dismissed; the sheet stays.
void SheetEditing_DisplayErrors(QDialog* sheet, const wb::Array* errors);

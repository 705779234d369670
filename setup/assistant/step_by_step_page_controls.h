#pragma once
// The controls the step pages share: matrices (button groups whose ids are
// their cells' tags), pop-ups filled with titles sorted without regard to
// case in the user's locale, and typed reads of a page's parameters. Titles
// are names from scans and devices: they are shown as plain text. Main
// thread only.
#include "host/values/value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;

// Gives each cell of the matrix its form's "tag" as its id.
void StepByStepMatrix_AdoptTags(QButtonGroup* matrix);
// Checks the cell with that tag; false when there is none.
bool StepByStepMatrix_SelectTag(QButtonGroup* matrix, int tag);
// The checked cell's tag, or -1.
int StepByStepMatrix_SelectedTag(const QButtonGroup* matrix);

// The titles sorted case-insensitively in the user's locale.
QStringList StepByStepPopUp_SortedTitles(QStringList titles);
// Fills the pop-up with the sorted titles (plain text) and selects `selected`
// when it is one of them; each item carries its title as data.
void StepByStepPopUp_Fill(QComboBox* popUp, const QStringList& titles, const QString& selected);
// The selected item's title; null when nothing is selected.
QString StepByStepPopUp_SelectedTitle(const QComboBox* popUp);

// A value's text as a QString; null for none or a value that is not text.
QString StepByStepText_FromValue(const wb::Value* value);
// A localized format filled with names, which go in as text and never as formats.
QString StepByStepText_Fill(const QString& format, std::initializer_list<QString> names);
// Sets the text under `key` of an answer.
void StepByStepAnswer_SetText(wb::Dictionary* answer, const char* key, const QString& text);

// The integer under `key`, when it is one.
std::optional<int64_t> StepByStepParam_Integer(const wb::Dictionary* params, const char* key);
// The array under `key`, or null.
const wb::Array* StepByStepParam_Array(const wb::Dictionary* params, const char* key);
// The text under `key` of a record as a QString; null when absent.
QString StepByStepParam_Text(const wb::Dictionary* record, const char* key);
// The value (retained) for an answer.
inline wb::ValuePtr StepByStepParam_Retain(const wb::Value* value) {
  return wb::ValuePtr::retain(const_cast<wb::Value*>(value));
}

class QLabel;
class QWidget;
// Sets the label's text and fits its height to it, growing or shrinking the
// container by the change (the container's layout keeps its margins);
// false without label or container.
bool StepByStepText_FitInContainer(QLabel* label, QWidget* container, const wb::String* text);

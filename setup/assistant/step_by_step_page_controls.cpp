/*
 * Gives the step pages typed, null-tolerant access to their widgets and parameter records. Button
 * groups are addressed by the tags of their cells, pop-ups by the title each item carries as data,
 * and dictionary reads yield an empty result when the key or the type does not match. A matrix
 * needs its tags adopted before a tag can be selected or read back. Label fitting hands Qt
 * geometry to StepByStepUtilities and applies the resulting height to the container.
 */
#include "setup/assistant/step_by_step_page_controls.h"

#include "core/platform/localized_strings.h"
#include "setup/controllers/step_by_step_utilities.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

void StepByStepMatrix_AdoptTags(QButtonGroup* matrix) {
  if (!matrix) return;
  matrix->setExclusive(true);
  // A cell whose form sets no "tag" gets id 0, since toInt() of a missing property is 0; tags must
  // therefore differ within a matrix for button(tag) to be unambiguous.
  for (QAbstractButton* cell : matrix->buttons())
    matrix->setId(cell, cell->property("tag").toInt());
}

bool StepByStepMatrix_SelectTag(QButtonGroup* matrix, int tag) {
  QAbstractButton* cell = matrix ? matrix->button(tag) : nullptr;
  if (!cell) return false;
  // The group is exclusive after adoption, so checking this cell unchecks the one checked before.
  cell->setChecked(true);
  return true;
}

int StepByStepMatrix_SelectedTag(const QButtonGroup* matrix) {
  return matrix && matrix->checkedButton() ? matrix->checkedId() : -1;
}

QStringList StepByStepPopUp_SortedTitles(QStringList titles) {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Titles that differ only in case compare as equal; the stable sort leaves them in the order
  // they came in.
  std::stable_sort(titles.begin(), titles.end(), [&collator](const QString& a, const QString& b) {
    return collator.compare(a, b) < 0;
  });
  return titles;
}

void StepByStepPopUp_Fill(QComboBox* popUp, const QStringList& titles, const QString& selected) {
  if (!popUp) return;
  popUp->clear();
  for (const QString& title : StepByStepPopUp_SortedTitles(titles)) popUp->addItem(title, title);
  // findData matches the exact title, case included. Without a match the index stays as Qt left
  // it: the first sorted title for a filled list, -1 for an empty one.
  const int index = selected.isNull() ? -1 : popUp->findData(selected);
  if (index >= 0) popUp->setCurrentIndex(index);
}

QString StepByStepPopUp_SelectedTitle(const QComboBox* popUp) {
  return popUp && popUp->currentIndex() >= 0 ? popUp->currentData().toString() : QString();
}

std::optional<int64_t> StepByStepParam_Integer(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  // A missing key, a value of another type and a fractional number all end here, so the caller
  // sees one kind of absence.
  if (!value || !value->asNumber() || !value->asNumber()->isInteger()) return std::nullopt;
  return value->asNumber()->int64Value();
}

const wb::Array* StepByStepParam_Array(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  return value ? value->asArray() : nullptr;
}

QString StepByStepParam_Text(const wb::Dictionary* record, const char* key) {
  return StepByStepText_FromValue(record ? record->get(key) : nullptr);
}

bool StepByStepText_FitInContainer(QLabel* label, QWidget* container, const wb::String* text) {
  if (!label || !container) return false;
  label->setText(text ? QString::fromStdString(text->str()) : QString());
  // The layout gives the label its width within the container first.
  if (container->layout()) container->layout()->activate();
  StepByStepRect superview{0, 0, double(container->width()), double(container->height())};
  StepByStepTextField field;
  field.frame = {double(label->x()), double(label->y()), double(label->width()),
                 double(label->height())};
  field.text = label->text().toStdString();
  // The utility works on plain rectangles; it reports a changed container height through this
  // pointer, which is read back below.
  field.superview = &superview;
  const QFontMetrics metrics(label->font());
  StepByStepUtilities::adjustToMinimumHeightWithSuperviewOption(
      &field, kStepByStepHeight_GrowSuperview,
      [&metrics](const std::string& line, double width, double maxHeight) {
        // Measures the word-wrapped height in the label's own font.
        return double(metrics
                          .boundingRect(QRect(0, 0, int(width), int(maxHeight)), Qt::TextWordWrap,
                                        QString::fromStdString(line))
                          .height());
      });
  container->setFixedHeight(int(superview.height));
  return true;
}

QString StepByStepText_FromValue(const wb::Value* value) {
  return value && value->asString() ? QString::fromStdString(value->asString()->str()) : QString();
}

QString StepByStepText_Fill(const QString& format, std::initializer_list<QString> names) {
  // The strings are declared before the arguments made from them and so outlive them.
  std::vector<std::string> texts;
  for (const QString& name : names) texts.push_back(name.toStdString());
  const std::vector<LocFormatArgument> arguments(texts.begin(), texts.end());
  return StepByStepText_FromValue(LocString_FillFormat(format.toStdString(), arguments).get());
}

void StepByStepAnswer_SetText(wb::Dictionary* answer, const char* key, const QString& text) {
  if (answer) answer->set(key, wb::MakeString(text.toStdString()));
}

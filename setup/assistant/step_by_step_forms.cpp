/*
 * Maps the name of a step page to a function that builds the matching generated form into a holder
 * widget. The table entries are instantiations of one template, which gives unrelated Ui classes a
 * common function type. A call either runs one builder and returns true, or leaves the holder
 * untouched and returns false.
 */
#include "setup/assistant/step_by_step_forms.h"

#include "ui_StepByStepNSViewController_Create.h"
#include "ui_StepByStepNSViewController_CreateExtendOrReplace.h"
#include "ui_StepByStepNSViewController_Create_Guest.h"
#include "ui_StepByStepNSViewController_ExtendWiredOrWireless.h"
#include "ui_StepByStepNSViewController_ExtendWired_Config.h"
#include "ui_StepByStepNSViewController_ExtendWired_Connections.h"
#include "ui_StepByStepNSViewController_ExtendWirelessNetworkChoice.h"
#include "ui_StepByStepNSViewController_ExtendWireless_Config.h"
#include "ui_StepByStepNSViewController_ReplaceBaseStation_Config.h"
#include "ui_StepByStepNSViewController_ReplaceChoice.h"
#include "ui_StepByStepNSViewController_ReplaceConfiguration_Config.h"
#include "ui_StepByStepNSViewController_ReplaceNetworkChoice.h"
#include "ui_StepByStepNSViewController_Restore_Config.h"

#include <QWidget>

#include <map>

namespace {

// Works for any class with a setupUi that takes a QWidget pointer. A distinct function per form is
// what allows the table to store plain function pointers.
template <class Form>
void _SetUp(QWidget* holder) {
  Form form;  // the widgets belong to the holder; the form only names them
  form.setupUi(holder);
}

}  // namespace

bool StepByStepForms_SetUp(const std::string& nibName, QWidget* holder) {
  // Built on the first call and constant afterwards. A new page needs its generated header
  // included above and an entry here; without the entry its lookup fails and no widgets are built.
  static const std::map<std::string, void (*)(QWidget*)> kForms = {
      {"StepByStepNSViewController_Create", &_SetUp<Ui::StepByStepNSViewController_Create>},
      {"StepByStepNSViewController_CreateExtendOrReplace",
       &_SetUp<Ui::StepByStepNSViewController_CreateExtendOrReplace>},
      {"StepByStepNSViewController_Create_Guest",
       &_SetUp<Ui::StepByStepNSViewController_Create_Guest>},
      {"StepByStepNSViewController_ExtendWiredOrWireless",
       &_SetUp<Ui::StepByStepNSViewController_ExtendWiredOrWireless>},
      {"StepByStepNSViewController_ExtendWired_Config",
       &_SetUp<Ui::StepByStepNSViewController_ExtendWired_Config>},
      {"StepByStepNSViewController_ExtendWired_Connections",
       &_SetUp<Ui::StepByStepNSViewController_ExtendWired_Connections>},
      {"StepByStepNSViewController_ExtendWirelessNetworkChoice",
       &_SetUp<Ui::StepByStepNSViewController_ExtendWirelessNetworkChoice>},
      {"StepByStepNSViewController_ExtendWireless_Config",
       &_SetUp<Ui::StepByStepNSViewController_ExtendWireless_Config>},
      {"StepByStepNSViewController_ReplaceBaseStation_Config",
       &_SetUp<Ui::StepByStepNSViewController_ReplaceBaseStation_Config>},
      {"StepByStepNSViewController_ReplaceChoice",
       &_SetUp<Ui::StepByStepNSViewController_ReplaceChoice>},
      {"StepByStepNSViewController_ReplaceConfiguration_Config",
       &_SetUp<Ui::StepByStepNSViewController_ReplaceConfiguration_Config>},
      {"StepByStepNSViewController_ReplaceNetworkChoice",
       &_SetUp<Ui::StepByStepNSViewController_ReplaceNetworkChoice>},
      {"StepByStepNSViewController_Restore_Config",
       &_SetUp<Ui::StepByStepNSViewController_Restore_Config>},
  };
  const auto form = kForms.find(nibName);
  // A null holder fails in the same way as an unknown name, before a form can dereference it, so
  // the result does not tell the two apart.
  if (form == kForms.end() || !holder) return false;
  // Each run creates a new set of widgets, so a holder should be passed only once.
  form->second(holder);
  return true;
}

/*
 * Turns a step number into a page object by way of two constant tables. The first maps the step to
 * a class name and an optional form name, the second maps the class name to a function that
 * constructs the class. The join is by text, so a name has to be spelled alike in both tables.
 * Creation logs an error and answers null when either lookup fails; otherwise the caller owns a
 * page that still needs its parent, its parameters and loadView().
 */
#include "setup/assistant/step_by_step_page_table.h"

#include "core/log/log.h"
#include "setup/assistant/step_by_step_choice_pages.h"
#include "setup/assistant/step_by_step_config_pages.h"

#include <string_view>

WB_LOG_CATEGORY_EXTERN(stepbystep);

namespace {

// Each step occurs once, so the order of the rows does not affect a lookup. Steps 2 and 14 share
// one class, as do 5 and 13; step 9 pairs its own class with the form of step 11.
constexpr StepByStepPageTableEntry kPageTable[] = {
    {1, "StepByStepNSViewController_CreateExtendOrReplace", nullptr},
    {2, "StepByStepNSViewController_Create", nullptr},
    {3, "StepByStepNSViewController_Create_Guest", nullptr},
    {4, "StepByStepNSViewController_ExtendWiredOrWireless", nullptr},
    {5, "StepByStepNSViewController_ExtendWired_Connections", nullptr},
    {6, "StepByStepNSViewController_ExtendWired_Config", nullptr},
    {8, "StepByStepNSViewController_ExtendWireless_Config", nullptr},
    {7, "StepByStepNSViewController_ExtendWirelessNetworkChoice", nullptr},
    {9, "StepByStepNSViewController_Join_Config",
     "StepByStepNSViewController_ReplaceNetworkChoice"},
    {10, "StepByStepNSViewController_ReplaceChoice", nullptr},
    {11, "StepByStepNSViewController_ReplaceNetworkChoice", nullptr},
    {15, "StepByStepNSViewController_ReplaceBaseStation_Config", nullptr},
    {12, "StepByStepNSViewController_ReplaceConfiguration_Config", nullptr},
    {13, "StepByStepNSViewController_ExtendWired_Connections", nullptr},
    {14, "StepByStepNSViewController_Create", nullptr},
    {16, "StepByStepNSViewController_Restore_Config", nullptr},
};

// Wraps a page's constructor in a function of one common type, so that the class table can hold
// plain pointers. A page class must be constructible from the form name alone.
template <class Page>
std::unique_ptr<StepByStepNSViewController> _Make(const char* nibName) {
  return std::make_unique<Page>(nibName);
}

struct PageClass {
  const char* name;
  std::unique_ptr<StepByStepNSViewController> (*make)(const char* nibName);
};

// One row for each of the 14 distinct class names in the step table. A new class needs a row here
// as well as a step, or creating its page fails at run time, not at compile time.
constexpr PageClass kPageClasses[] = {
    {"StepByStepNSViewController_CreateExtendOrReplace",
     &_Make<StepByStepNSViewController_CreateExtendOrReplace>},
    {"StepByStepNSViewController_ExtendWiredOrWireless",
     &_Make<StepByStepNSViewController_ExtendWiredOrWireless>},
    {"StepByStepNSViewController_ExtendWired_Connections",
     &_Make<StepByStepNSViewController_ExtendWired_Connections>},
    {"StepByStepNSViewController_ExtendWirelessNetworkChoice",
     &_Make<StepByStepNSViewController_ExtendWirelessNetworkChoice>},
    {"StepByStepNSViewController_ReplaceChoice", &_Make<StepByStepNSViewController_ReplaceChoice>},
    {"StepByStepNSViewController_ReplaceNetworkChoice",
     &_Make<StepByStepNSViewController_ReplaceNetworkChoice>},
    {"StepByStepNSViewController_Create", &_Make<StepByStepNSViewController_Create>},
    {"StepByStepNSViewController_Create_Guest", &_Make<StepByStepNSViewController_Create_Guest>},
    {"StepByStepNSViewController_ExtendWired_Config",
     &_Make<StepByStepNSViewController_ExtendWired_Config>},
    {"StepByStepNSViewController_ExtendWireless_Config",
     &_Make<StepByStepNSViewController_ExtendWireless_Config>},
    {"StepByStepNSViewController_Join_Config", &_Make<StepByStepNSViewController_Join_Config>},
    {"StepByStepNSViewController_ReplaceConfiguration_Config",
     &_Make<StepByStepNSViewController_ReplaceConfiguration_Config>},
    {"StepByStepNSViewController_ReplaceBaseStation_Config",
     &_Make<StepByStepNSViewController_ReplaceBaseStation_Config>},
    {"StepByStepNSViewController_Restore_Config",
     &_Make<StepByStepNSViewController_Restore_Config>},
};

}  // namespace

std::span<const StepByStepPageTableEntry> StepByStepPageTable_Entries() { return kPageTable; }

const StepByStepPageTableEntry* StepByStepPageTable_Lookup(int32_t step) {
  // A linear search; the pointer answered refers to static storage and stays valid.
  for (const StepByStepPageTableEntry& entry : kPageTable) {
    if (entry.step == step) return &entry;
  }
  return nullptr;
}

std::unique_ptr<StepByStepNSViewController> StepByStepPageTable_CreatePage(int32_t step) {
  const StepByStepPageTableEntry* entry = StepByStepPageTable_Lookup(step);
  if (!entry) {
    WB_LOG(stepbystep, kLogLevelError, "### no page for step %d\n", step);
    return nullptr;
  }
  for (const PageClass& pageClass : kPageClasses) {
    // Compares the characters, because equal literals in two tables need not share an address.
    if (std::string_view(pageClass.name) != entry->pageClass) continue;
    std::unique_ptr<StepByStepNSViewController> page = pageClass.make(entry->nibName);
    // The constructor never learns the step. Step 14, for example, makes the same class as step 2,
    // and only this number tells the two pages apart.
    page->setStep(step);
    return page;
  }
  // Reached when a step names a class that has no row in kPageClasses.
  WB_LOG(stepbystep, kLogLevelError, "### step %d: no page class %s\n", step, entry->pageClass);
  return nullptr;
}

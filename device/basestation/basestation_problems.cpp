// Problems the device reports ("sySt"), those the user ignores ("syIg"),
// and the running disk task.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "device/bsref/bs_settings.h"

namespace {

// Checks the kind at each level, so a missing value, a wrong kind and an absent "problems" entry
// all come back as null.
const wb::Array* _Problems(const wb::Value* list) {
  const wb::Dictionary* dictionary = list ? list->asDictionary() : nullptr;
  const wb::Value* problems = dictionary ? dictionary->get("problems") : nullptr;
  return problems ? problems->asArray() : nullptr;
}

}  // namespace

// outIgnored is only ever set to true, so the caller must start it as false. It can become true
// although the result is false, when a problem is on the ignored list but no longer reported. If
// "sySt" has no list, outIgnored is not touched.
bool BaseStation::HasProblem(MXPPropertyCode problem, bool* outIgnored, int which) {
  if (!problem) return false;
  Locker lock(*this);
  wb::Value* status = nullptr;
  if (GetPropertyForCode(MXPCode("sySt"), &status, which) != kMXPStatus_NoError) return false;
  const wb::Array* problems = _Problems(status);
  if (!problems) return false;
  if (outIgnored) {
    wb::Value* ignored = nullptr;
    if (GetPropertyForCode(MXPCode("syIg"), &ignored, which) == kMXPStatus_NoError) {
      const wb::Array* ignoredList = _Problems(ignored);
      if (ignoredList && BSProblems_IndexOf(ignoredList, problem) >= 0) *outIgnored = true;
    }
  }
  return BSProblems_IndexOf(problems, problem) >= 0;
}

MXPStatus BaseStation::_EditProblems(MXPPropertyCode problem, bool ignore) {
  if (!problem) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Value* ignored = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("syIg"), &ignored, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!ignored) return kMXPStatus_NotFound;
  // The edit works on a copy, so a failure in a later step leaves the stored list as it was.
  wb::ValuePtr copy = wb::ValueDeepCopy(ignored, wb::Mutability::MutableContainers);
  if (!copy) return kMXPStatus_NoMemory;
  wb::Dictionary* dictionary = copy->asDictionary();
  wb::Value* list = dictionary ? dictionary->get("problems") : nullptr;
  wb::Array* problems = list ? list->asArray() : nullptr;
  // A list is not created here: an "syIg" without a "problems" array ends in NotFound.
  if (!problems) return kMXPStatus_NotFound;
  status = ignore ? BSProblems_Add(problems, problem) : BSProblems_Remove(problems, problem);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyForCode(MXPCode("syIg"), copy.get(), eWhichValue_Current);
}

MXPStatus BaseStation::IgnoreProblem(MXPPropertyCode problem) { return _EditProblems(problem, true); }

MXPStatus BaseStation::UnignoreProblem(MXPPropertyCode problem) { return _EditProblems(problem, false); }

MXPPropertyCode BaseStation::GetDiskTaskProblem() {
  Locker lock(*this);
  static constexpr struct {
    MXPPropertyCode status;
    MXPPropertyCode problem;
  } kTasks[] = {{MXPCode("deSt"), MXPCode("EraI")}, {MXPCode("daSt"), MXPCode("ArcI")}, {MXPCode("dmSt"), MXPCode("MigI")}};
  // The table order is the priority: when both "deSt" and "daSt" hold entries, the result is
  // "EraI". A status that can't be read is passed over and the next one is tried.
  for (const auto& task : kTasks) {
    wb::Value* value = nullptr;
    if (GetPropertyForCode(task.status, &value, eWhichValue_Current) != kMXPStatus_NoError || !value) continue;
    const wb::Dictionary* dictionary = value->asDictionary();
    // An empty dictionary means that this task is not running.
    if (dictionary && !dictionary->empty()) return task.problem;
  }
  return 0;
}

// Routing of derived settings to their accessors, and the accessors of the
// model's own members ("bsDP", "bsPU", "bsPP").
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"

#include <algorithm>

std::span<const BaseStation::DerivedAccessor> BaseStation::DerivedAccessors() {
  // Codes without a row answer -4; a row without a setter whose writes are
  // ignored answers 0 to a write.
  static const DerivedAccessor kAccessors[] = {
      {MXPCode("bsDP"), &BaseStation::GetBSStringMember, &BaseStation::SetBSStringMember, false},
      {MXPCode("bsPU"), &BaseStation::GetBSFlagMember, nullptr, true},
      {MXPCode("bsPP"), &BaseStation::GetBSHasRestoreProfile, nullptr, true},
      {MXPCode("raNm"), &BaseStation::_StoredRadioValue_interim, &BaseStation::_SetStoredRadioValue_interim, false},
      {MXPCode("raCr"), &BaseStation::_StoredRadioValue_interim, &BaseStation::_SetStoredRadioValue_interim, false},
  };
  return kAccessors;
}

namespace {

const BaseStation::DerivedAccessor* _FindAccessor(const char* path) {
  const MXPPropertyCode code = BaseStation::CodeFromPath(path);
  const auto accessors = BaseStation::DerivedAccessors();
  auto it = std::find_if(accessors.begin(), accessors.end(),
                         [code](const BaseStation::DerivedAccessor& row) { return row.code == code; });
  return it == accessors.end() ? nullptr : &*it;
}

}  // namespace

MXPStatus BaseStation::GetDerivedProperty(const char* path, wb::Value** outValue, int which) {
  Locker lock(*this);
  const DerivedAccessor* accessor = _FindAccessor(path);
  if (!accessor || !accessor->getter) return kMXPStatus_MissingOrWrongType;
  return (this->*(accessor->getter))(path, outValue, which);
}

MXPStatus BaseStation::SetDerivedProperty(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const DerivedAccessor* accessor = _FindAccessor(path);
  if (!accessor) return kMXPStatus_MissingOrWrongType;
  if (!accessor->setter) return accessor->writesIgnored ? kMXPStatus_NoError : kMXPStatus_MissingOrWrongType;
  return (this->*(accessor->setter))(path, value, which);
}

MXPStatus BaseStation::GetBSStringMember(const char* path, wb::Value** outValue, int which) {
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  return _StoreDefault(path, wb::MakeString(m_connectionPassword), outValue);
}

MXPStatus BaseStation::SetBSStringMember(const char* path, wb::Value* value, int which) {
  (void)path;
  (void)which;
  const wb::String* text = value ? value->asString() : nullptr;
  if (!text) return kMXPStatus_ConversionFailed;
  Locker lock(*this);
  m_connectionPassword = text->str();
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSFlagMember(const char* path, wb::Value** outValue, int which) {
  (void)path;
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  *outValue = m_profilesChanged ? wb::Boolean::trueValue() : wb::Boolean::falseValue();
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSHasRestoreProfile(const char* path, wb::Value** outValue, int which) {
  (void)path;
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = HasRestoreProfile() ? wb::Boolean::trueValue() : wb::Boolean::falseValue();
  return kMXPStatus_NoError;
}

// Routing of derived settings to their accessors, and the accessors of the
// model's own members ("bsDP", "bsPU", "bsPP").
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"

#include <algorithm>
#include <utility>

// Gives the one table that both GetDerivedProperty and SetDerivedProperty search through
// _FindAccessor. The search stops at the first row with a matching code, so a code listed twice
// would use the earlier row and silently hide the later one. The order of the rows has no other
// effect.
std::span<const BaseStation::DerivedAccessor> BaseStation::DerivedAccessors() {
  // Codes without a row answer -4; a row without a setter whose writes are
  // ignored answers 0 to a write. "raNm" and "raCr" at a radio path are the
  // network name and the Wi-Fi password.
  using B = BaseStation;
  // Several codes share one pair of accessors, which is why each accessor also receives the path:
  // it takes the code from it again to choose the stored value. "bsUA" and "bsDI", for example,
  // both go to GetBSMoMF, which reads "moMF" for the first and "pdFl" for the second. A new row
  // that names GetBSFlagBits or SetBSFlagBits also needs a row in kFlagBits, or every access
  // through it answers kMXPStatus_MissingOrWrongType.
  static const DerivedAccessor kAccessors[] = {
      {MXPCode("bsDP"), &B::GetBSStringMember, &B::SetBSStringMember, false},
      {MXPCode("bsPU"), &B::GetBSFlagMember, nullptr, true},
      {MXPCode("bsPP"), &B::GetBSHasRestoreProfile, nullptr, true},
      {MXPCode("bsTZ"), &B::GetBSTimeZone, &B::SetBSTimeZone, false},
      {MXPCode("bsSK"), &B::GetBSWirelessSecurity, &B::SetBSWirelessSecurity, false},
      {MXPCode("raCr"), &B::GetBSWirelessSecurity, &B::SetBSWirelessSecurity, false},
      {MXPCode("bsRN"), &B::GetBSNetworkName, &B::SetBSNetworkName, false},
      {MXPCode("raNm"), &B::GetBSNetworkName, &B::SetBSNetworkName, false},
      {MXPCode("bsSM"), &B::GetBSWPAOptions, &B::SetBSWPAOptions, false},
      {MXPCode("bsRC"), &B::GetBSSimpleChannel, &B::SetBSSimpleChannel, false},
      {MXPCode("bsrT"), &B::GetBSRaCi, &B::SetBSRaCi, false},
      {MXPCode("bsAC"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsIC"), &B::GetBSWANConfig, &B::SetBSWANConfig, false},
      {MXPCode("bsUA"), &B::GetBSMoMF, &B::SetBSMoMF, false},
      {MXPCode("bsDI"), &B::GetBSMoMF, &B::SetBSMoMF, false},
      {MXPCode("bsTP"), &B::GetBSMoPD, &B::SetBSMoPD, false},
      {MXPCode("bsCC"), &B::GetBSMoCI, &B::SetBSMoCI, false},
      {MXPCode("bsNP"), &B::GetBSNTPServer, &B::SetBSNTPServer, false},
      {MXPCode("bsP1"), &B::GetBSRaAu, &B::SetBSRaAu, false},
      {MXPCode("bsP2"), &B::GetBSRaAu, &B::SetBSRaAu, false},
      {MXPCode("bsWM"), &B::GetBSWDSRadioFlags, &B::SetBSWDSRadioFlags, false},
      {MXPCode("bsPC"), &B::GetBSPPPoE, &B::SetBSPPPoE, false},
      {MXPCode("bsRM"), &B::GetBSRaNA, &B::SetBSRaNA, false},
      {MXPCode("bsSN"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsSW"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsRP"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsWP"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsWC"), &B::GetBSWaNM, &B::SetBSWaNM, false},
      {MXPCode("bsGK"), &B::GetBSRaKT, &B::SetBSRaKT, false},
      {MXPCode("bsNM"), &B::GetBSWDS, &B::SetBSWDS, false},
      {MXPCode("bsAT"), &B::GetBSAccessControl, &B::SetBSAccessControl, false},
      {MXPCode("bsFS"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsRF"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsWF"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsGA"), &B::GetBSUsbFBits4to5, &B::SetBSUsbFBits4to5, false},
      {MXPCode("bsFM"), &B::GetBSDiskPassword, &B::SetBSDiskPassword, false},
      {MXPCode("bsDA"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsIW"), &B::GetBSFlagBits, &B::SetBSIgnored, false},
      {MXPCode("bsSS"), &B::GetBSProblems, &B::SetBSIgnored, false},
      {MXPCode("bsPS"), &B::GetBSPHYS, &B::SetBSIgnored, false},
      {MXPCode("bsGE"), &B::GetBSVAPEnabled, &B::SetBSVAPEnabled, false},
      {MXPCode("bsGN"), &B::GetBSVAPNetworkName, &B::SetBSVAPNetworkName, false},
      {MXPCode("bsGS"), &B::GetBSVAPSecurityMode, &B::SetBSVAPSecurityMode, false},
      {MXPCode("bsGP"), &B::GetBSVAPPassword, &B::SetBSVAPPassword, false},
      {MXPCode("bsGD"), &B::GetBSDHCPRange, &B::SetBSDHCPRange, false},
      {MXPCode("bsGC"), &B::GetBSRaCl, &B::SetBSRaCl, false},
      {MXPCode("bsPE"), &B::GetBSPSTA, &B::SetBSPSTA, false},
      {MXPCode("bsUB"), &B::GetBSTrCo, &B::SetBSTrCo, false},
      {MXPCode("bsDB"), &B::GetBSTrCo, &B::SetBSTrCo, false},
      {MXPCode("bsBW"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsGM"), &B::GetBSTLNALimit, &B::SetBSTLNALimit, false},
      {MXPCode("bsMu"), &B::GetBSRaMu, &B::SetBSRaMu, false},
      {MXPCode("bs8M"), &B::GetBSRadioMode, &B::SetBSRadioMode, false},
      {MXPCode("bsUP"), &B::GetBSSuPR, &B::SetBSSuPR, false},
      {MXPCode("bs5N"), &B::GetBSRadioNetworkName, &B::SetBSIgnored, false},
      {MXPCode("bs5S"), &B::GetBSRadioNetworkNameOnly, &B::SetBSRadioNetworkName, false},
      {MXPCode("bs5M"), &B::GetBSRadioMAC1, &B::SetBSIgnored, false},
      {MXPCode("bs2M"), &B::GetBSRadioMAC2, &B::SetBSIgnored, false},
      {MXPCode("bsAI"), &B::GetBSRadioMACs, &B::SetBSIgnored, false},
      {MXPCode("bsAG"), &B::GetBSGuestIntraBSS, &B::SetBSGuestIntraBSS, false},
      {MXPCode("bsPF"), &B::GetBSModelName, &B::SetBSIgnored, false},
      {MXPCode("bsUS"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsWU"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsBU"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsEC"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsEP"), &B::GetBSFlagBits, &B::SetBSFlagBits, false},
      {MXPCode("bsDN"), &B::GetBSIDNm, &B::SetBSIDNm, false},
      {MXPCode("bsDS"), &B::GetBSDiskSpace, &B::SetBSIgnored, false},
      {MXPCode("bsCl"), &B::GetBSCloC, &B::SetBSCloC, false},
      {MXPCode("bsBT"), &B::GetBSNimbraUsers, &B::SetBSNimbraUsers, false},
      {MXPCode("bs6C"), &B::GetBSIPv6Mode, &B::SetBSIPv6Mode, false},
      {MXPCode("bs6M"), &B::GetBSIPv6Config, &B::SetBSIPv6Config, false},
      {MXPCode("bs6S"), &B::GetBSIPv6Config2, &B::SetBSIPv6Config2, false},
      {MXPCode("bsFE"), &B::GetBSFirewallEntries, &B::SetBSFirewallEntries, false},
      {MXPCode("bs6A"), &B::GetBSIPv6Address, &B::SetBSIPv6Address, false},
      {MXPCode("bsCA"), &B::GetBSIPv6Address, &B::SetBSIgnored, false},
      {MXPCode("bs6P"), &B::GetBSIPv6Address, &B::SetBSIPv6Address, false},
      {MXPCode("bsCP"), &B::GetBSIPv6Address, &B::SetBSIgnored, false},
  };
  // The array is a function-local static, so the span and pointers to its rows stay valid after
  // the call.
  return kAccessors;
}

namespace {

// Finds the row by the code that CodeFromPath takes from the path, so a bare code and a longer
// path ending in that code meet the same accessors. A null result means that the code has no row;
// both callers test for it before using the row.
const BaseStation::DerivedAccessor* _FindAccessor(const char* path) {
  const MXPPropertyCode code = BaseStation::CodeFromPath(path);
  const auto accessors = BaseStation::DerivedAccessors();
  auto it = std::find_if(accessors.begin(), accessors.end(),
                         [code](const BaseStation::DerivedAccessor& row) { return row.code == code; });
  // The pointer refers to the static table and not to the local span, so it may outlive this call.
  return it == accessors.end() ? nullptr : &*it;
}

}  // namespace

// Holds the model's lock for the whole call of the getter. Many getters take a Locker of their own
// while this one is held, so the lock has to allow the same thread to enter again.
MXPStatus BaseStation::GetDerivedProperty(const char* path, wb::Value** outValue, int which) {
  Locker lock(*this);
  const DerivedAccessor* accessor = _FindAccessor(path);
  if (!accessor || !accessor->getter) return kMXPStatus_MissingOrWrongType;
  // The caller's path, out pointer and choice of value go on unchanged. Null checks on outValue
  // are therefore the task of each getter.
  return (this->*(accessor->getter))(path, outValue, which);
}

// Routes a write as GetDerivedProperty routes a read, but a missing setter has two outcomes that
// depend on the row's writesIgnored flag.
MXPStatus BaseStation::SetDerivedProperty(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const DerivedAccessor* accessor = _FindAccessor(path);
  if (!accessor) return kMXPStatus_MissingOrWrongType;
  // A write to "bsPU" or "bsPP" ends here with success and changes nothing, because their rows
  // have no setter and set writesIgnored. Without that flag a null setter would be reported as
  // kMXPStatus_MissingOrWrongType.
  if (!accessor->setter) return accessor->writesIgnored ? kMXPStatus_NoError : kMXPStatus_MissingOrWrongType;
  return (this->*(accessor->setter))(path, value, which);
}

// Answers from a member of the model and not from a stored setting. The choice in which has no
// effect, so the current, new and original values all read the same text.
MXPStatus BaseStation::GetBSStringMember(const char* path, wb::Value** outValue, int which) {
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  return _StoreComputedText(path, m_connectionPassword, outValue);
}

// Converts the value before touching the member, so a value that can't be converted leaves the
// earlier text in place.
MXPStatus BaseStation::SetBSStringMember(const char* path, wb::Value* value, int which) {
  (void)path;
  (void)which;
  std::string text;
  MXPStatus status = BSValueText(value, false, &text);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  // Only the member changes here. No stored setting is written, so this write does not appear
  // among the changed settings.
  m_connectionPassword = std::move(text);
  return kMXPStatus_NoError;
}

// Reads m_profilesChanged under the lock at each call. The boolean can be handed out directly,
// whereas computed numbers and texts first go through _StoreDefault.
MXPStatus BaseStation::GetBSFlagMember(const char* path, wb::Value** outValue, int which) {
  (void)path;
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  *outValue = BSBooleanValue(m_profilesChanged);
  return kMXPStatus_NoError;
}

// Asks HasRestoreProfile() anew at each read, so there is no copied flag to keep up to date.
MXPStatus BaseStation::GetBSHasRestoreProfile(const char* path, wb::Value** outValue, int which) {
  (void)path;
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = BSBooleanValue(HasRestoreProfile());
  return kMXPStatus_NoError;
}

// Wraps a number that a getter has just computed. The out pointer is a raw one, so the new value
// is passed to _StoreDefault together with the derived path instead of being left to die with the
// local ValuePtr.
MXPStatus BaseStation::_StoreComputedInt(const char* path, int64_t number, wb::Value** outValue) {
  wb::ValuePtr value = wb::MakeNumber(number);
  // A null pointer from the factory is treated as a failed allocation, and *outValue is not
  // written in that case.
  if (!value) return kMXPStatus_NoMemory;
  return _StoreDefault(path, std::move(value), outValue);
}

// Does for text what _StoreComputedInt does for numbers, with the same rule for a failed
// allocation.
MXPStatus BaseStation::_StoreComputedText(const char* path, const std::string& text, wb::Value** outValue) {
  wb::ValuePtr value = wb::MakeString(text);
  if (!value) return kMXPStatus_NoMemory;
  return _StoreDefault(path, std::move(value), outValue);
}

// Reads and writes of the stored "raNm" and "raCr" (and any other code)
// with the raw-access flag set for that one access only.
MXPStatus BaseStation::_GetStoredRaw(const std::string& path, wb::Value** outValue, int which) {
  // "raNm" and "raCr" are stored codes that also have rows in the accessor table. The raw flag
  // lets an accessor reach the stored value instead of being routed back to itself. The guard is a
  // local object, so the flag ends with this call on every return path.
  RawAccess raw(*this);
  return GetPropertyCFInternal(path.c_str(), outValue, which);
}

MXPStatus BaseStation::_SetStoredRaw(const std::string& path, wb::Value* value, int which) {
  RawAccess raw(*this);
  return SetPropertyCF(path.c_str(), value, which);
}

MXPStatus BaseStation::_SetStoredTextRaw(const std::string& path, const std::string& text, int which) {
  // The temporary made by MakeString lives until the end of the full expression, so the pointer
  // from get() stays valid throughout the call.
  return _SetStoredRaw(path, wb::MakeString(text).get(), which);
}

// Serves rows that can be read but not changed, such as "bsSS" or "bsDS". It succeeds for any
// value, null included, so the status does not tell a caller that nothing was written.
MXPStatus BaseStation::SetBSIgnored(const char* path, wb::Value* value, int which) {
  (void)path;
  (void)value;
  (void)which;
  return kMXPStatus_NoError;
}

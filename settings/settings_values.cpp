/*
 * Answers the value of a setting key for a settings context. The raw read first decides whether
 * the setting applies, then maps the key to a device property and a key path, and then takes the
 * value from one source. With a target and a property code that source is the device, or its
 * browse record while the device is unread; otherwise it is the delegate, with the protocol's own
 * answer when the delegate returns NotFound. A ReadState made for each raw read carries the target
 * and the facts already asked for through these steps. The presented read runs the raw read first
 * and turns its value into the one shown.
 */
#include "settings/settings_values.h"

#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_presentation.h"

#include <optional>
#include <string>
#include <unordered_map>

using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

namespace {

// When a virtual key applies, beyond what its property code (if any) asks.
enum class Applies : uint8_t {
  Always,
  Read,                // the target counts as read
  NotEditing,
  Editing,
  EditingArchive,      // editing, and not read or "ArcI"
  EditingErase,        // editing, and not read or "EraI"
  EditingDiagnostics,  // editing, and not read or "AnSt"
  NoTask,
  ReadDualBand,        // read and "sbDB"
  MainDHCPRange,
  GuestDHCPRange,
  FileSharing,
  AddClientWithWPS,
  ChooseNetwork,
};

// The radio a mapped radio setting is read from.
enum class Radio : uint8_t { None, Default, FiveGHz, TwoGHz };

// What the protocol answers itself when the delegate does not know the key.
enum class OwnAnswer : uint8_t {
  None,
  EmptyString,
  Diagnostics,
  RenewDHCPLease,
  ClientsData,
  ClientCount,
  DHCPRangeSelector,
  MainNetworkKey,
  FiveGHzNetworkKey,
  GuestNetworkKey,
};

// One row of the table below. A row sets either readAs or answer, not both: readAs sends the read
// to a device property, while answer is used only after the delegate has returned NotFound.
struct VirtualKey {
  Applies applies = Applies::Always;
  MXPPropertyCode readAs = 0;  // 0: the key itself
  // Any value but None also switches off the property's own condition in _SettingApplies, so such
  // a row has to state its whole condition in applies.
  Radio radio = Radio::None;
  bool forced = false;  // read even where the setting does not apply in the device's configuration
  OwnAnswer answer = OwnAnswer::None;
};

// Keyed by string views, which is sound because every key is a string literal. A key that
// SettingKey_GetPropertyCode gives a code to is not looked up here, so a row named with four
// characters, or ending in "." and four characters, could be bypassed.
const std::unordered_map<std::string_view, VirtualKey>& _VirtualKeys() {
  // Built on the first call and never deleted, so the rows stay usable for the rest of the
  // process, even while other statics are destroyed.
  static const auto* keys = new std::unordered_map<std::string_view, VirtualKey>{
      {"connectedClientsNew", {Applies::Read, 0, Radio::None, false, OwnAnswer::ClientCount}},
      {"connectionStats.Quality", {Applies::Read}},
      {"connectionStats.XmitSpeed", {Applies::Read}},
      {"connectionStats.SignalStrength", {Applies::Read}},
      {"connectionStats.PHYMode", {Applies::Read}},
      {"connectionStats.XmitSpeedMax", {Applies::Read}},
      {"connectionStats.Duplex", {Applies::Read}},
      {"connectedClients", {Applies::NotEditing}},
      {"connectedClientsData", {Applies::NotEditing, 0, Radio::None, false, OwnAnswer::ClientsData}},
      {"restartBaseStation", {Applies::Editing, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"restoreBaseToDefaults", {Applies::Editing, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"diskArchive", {Applies::EditingArchive, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"diskErase", {Applies::EditingErase, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"problemCodes", {Applies::NoTask, MXPCode("sySt")}},
      {"problemCodes.ignored", {Applies::Always, MXPCode("sySt")}},
      {"syNm.summary", {Applies::NoTask, MXPCode("syNm")}},
      {"80211Mode.automatic", {Applies::ReadDualBand, MXPCode("bs8M"), Radio::Default}},
      {"80211Mode5GHz", {Applies::ReadDualBand, MXPCode("raMd"), Radio::FiveGHz}},
      {"80211Mode2_4GHz", {Applies::ReadDualBand, MXPCode("raMd"), Radio::TwoGHz}},
      {"radioChannel5GHz.automatic", {Applies::ReadDualBand, MXPCode("raCA"), Radio::FiveGHz}},
      {"radioChannel2_4GHz.automatic", {Applies::ReadDualBand, MXPCode("raCA"), Radio::TwoGHz}},
      {"radioChannel5GHz", {Applies::ReadDualBand, MXPCode("raCh"), Radio::FiveGHz}},
      {"radioChannel2_4GHz", {Applies::ReadDualBand, MXPCode("raCh"), Radio::TwoGHz}},
      {"DHCPRange.selector", {Applies::MainDHCPRange, 0, Radio::None, false, OwnAnswer::DHCPRangeSelector}},
      {"DHCPGuestRange.selector", {Applies::GuestDHCPRange, 0, Radio::None, false, OwnAnswer::DHCPRangeSelector}},
      {"filesharing.label", {Applies::FileSharing, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"addClientWithWPS", {Applies::AddClientWithWPS, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"addClientWithWPS.Printer", {Applies::AddClientWithWPS, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"raNm.choose", {Applies::ChooseNetwork, MXPCode("raNm")}},
      {"DiagsAndUsageTitle", {Applies::EditingDiagnostics, 0, Radio::None, false, OwnAnswer::Diagnostics}},
      {"wifiPassword", {Applies::Always, MXPCode("bsSK")}},
      {"wifiGuestPassword", {Applies::Always, MXPCode("bsGP")}},
      {"diskPassword", {Applies::Always, MXPCode("fssp")}},
      {"basePassword", {Applies::Always, MXPCode("syPW")}},
      {"usrd.count", {Applies::Always, MXPCode("usrd")}},
      {"DRes.count", {Applies::Always, MXPCode("DRes")}},
      {"fire.count", {Applies::Always, MXPCode("fire")}},
      {"6fwl.count", {Applies::Always, MXPCode("6fwl")}},
      {"pmTa.count", {Applies::Always, MXPCode("pmTa")}},
      {"tACL.count", {Applies::Always, MXPCode("tACL")}},
      {"bsBT.count", {Applies::Always, MXPCode("bsBT")}},
      {"prnR.count", {Applies::Always, MXPCode("prnR")}},
      {"bsFE.count", {Applies::Always, MXPCode("bsFE")}},
      {"bsGN.summary", {Applies::Always, MXPCode("bsGN"), Radio::None, true}},
      {"auNN.summary", {Applies::Always, MXPCode("auNN"), Radio::None, true}},
      {"raNm.summary", {Applies::Always, MXPCode("raNm"), Radio::None, true}},
      {"ipv6config.label", {Applies::Always, MXPCode("6cfg")}},
      {"ipv6firewall.label", {Applies::Always, MXPCode("6fwl")}},
      {"simplefirewall.label", {Applies::Always, MXPCode("bsFE")}},
      {"advanced.label", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"dhcpnat.label", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"internet.label", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"wifisettings.label", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"showPasswords", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"Prof.summary", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"EditHostnameTitle", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"MaSt.summary", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"hardwareInfo.label", {Applies::Always, 0, Radio::None, false, OwnAnswer::EmptyString}},
      {"renewDHCPLease", {Applies::Always, 0, Radio::None, false, OwnAnswer::RenewDHCPLease}},
      {"preSharedKey", {Applies::Always, 0, Radio::None, false, OwnAnswer::MainNetworkKey}},
      {"preShared5GHzKey", {Applies::Always, 0, Radio::None, false, OwnAnswer::FiveGHzNetworkKey}},
      {"preSharedGuestKey", {Applies::Always, 0, Radio::None, false, OwnAnswer::GuestNetworkKey}},
  };
  return *keys;
}

// Null for an unknown key. The pointer can be kept, as the table is not changed after it is built.
const VirtualKey* _FindVirtualKey(std::string_view key) {
  const auto& keys = _VirtualKeys();
  auto found = keys.find(key);
  return found == keys.end() ? nullptr : &found->second;
}

// What one read knows of the context, each fact asked of the device model
// or the configuration context only when a rule needs it.
class ReadState {
 public:
  // A context without a configuration leaves the target null, and the methods below then answer as
  // for an unread device without features.
  explicit ReadState(SettingsContextRef context)
      : m_context(context),
        m_configuration(SettingsContext_GetConfiguration(context)) {
    // The out value is reset on failure, so a non-null target means the lookup succeeded.
    if (m_configuration && BSConfiguration_GetTargetBSRef(m_configuration, &m_target) != kMXPStatus_NoError) {
      m_target = nullptr;
    }
  }

  SettingsContextRef context() const { return m_context; }
  BSConfigurationContextRef configuration() const { return m_configuration; }
  BSRef target() const { return m_target; }

  bool editing() {
    // Asked once and then kept, as with the other optional members. The rules of one read thus see
    // one consistent answer, but a ReadState kept for longer would give stale ones.
    if (!m_editing) m_editing = SettingsContext_IsEditing(m_context);
    return *m_editing;
  }
  bool read() {
    // No target, a failing query and an unfinished read all count as not read.
    if (!m_read) {
      bool done = false;
      m_read = m_target && BSHasReadSettings(m_target, &done) == kMXPStatus_NoError && done;
    }
    return *m_read;
  }
  bool taskRuns() {
    if (!m_taskRuns) m_taskRuns = SettingsContext_TaskRuns(m_context);
    return *m_taskRuns;
  }
  // Not kept, unlike the facts above: each call asks the device model again. False without a
  // target.
  bool has(MXPPropertyCode feature) const { return m_target && BSHasFeature(m_target, feature); }
  bool dualBand() {
    if (!m_dualBand) m_dualBand = has(MXPCode("sbDB"));
    return *m_dualBand;
  }
  const Dictionary* browseRecord() const { return SettingsContext_GetTargetBrowseRecord(m_context); }

 private:
  SettingsContextRef m_context;
  BSConfigurationContextRef m_configuration;
  BSRef m_target = nullptr;
  std::optional<bool> m_editing, m_read, m_taskRuns, m_dualBand;
};

// "WiFi.radios.[*].<code>" or with the radio's index; false when it does not fit.
bool _RadioKeyPath(char (&buffer)[21], int radioIndex, MXPPropertyCode code) {
  // Success is judged by the buffer alone, so it is emptied first; otherwise a build that writes
  // nothing would leave stale bytes that look like a path. The 21 bytes exactly hold
  // "WiFi.radios.[*].raCh", 20 characters and the terminator, so an index of two digits would not
  // fit.
  buffer[0] = '\0';
  BSBuildRadioKeyPath(buffer, sizeof(buffer), radioIndex, code);
  return buffer[0] != '\0';
}

// An integer setting at its radio key path without a radio index.
std::optional<int32_t> _DefaultRadioInt(BSRef target, MXPPropertyCode code) {
  // No value covers a missing target, a path that does not fit and a failed read. This has to stay
  // distinct from 0, which the WPS rule accepts as a network mode.
  char path[21];
  int32_t value = 0;
  if (!target || !_RadioKeyPath(path, -1, code) || BSGetPropertyInt(target, path, &value) != kMXPStatus_NoError) {
    return std::nullopt;
  }
  return value;
}

bool _DiskListHasPartition(BSRef target) {
  ValuePtr disks;
  Ref<wb::Array> partitions;
  // The order matters: the partition list is made from the disks copied just before. A failure at
  // either step, like a null or empty list, counts as having no partition.
  return BSCopyPropertyCFByCode(target, MXPCode("MaSt"), &disks) == kMXPStatus_NoError &&
         BSSettings_CopyDiskPartitionList(disks.get(), true, &partitions) == kMXPStatus_NoError && partitions &&
         !partitions->empty();
}

// The condition a property code itself sets, used for plain keys and, through readAs, for virtual
// keys that name no radio. A code not listed applies.
bool _CodeApplies(ReadState& state, MXPPropertyCode code) {
  switch (code) {
    case MXPCode("bsGE"):
    case MXPCode("bsGP"):
    case MXPCode("bsGS"):
    case MXPCode("bsSK"):
    case MXPCode("bsDP"):
      return state.editing();
    case MXPCode("bs5S"): {
      // Outside editing on a dual-band device the setting depends on "bs5N". If that cannot be
      // read the setting still applies; only a successful read of false hides it.
      if (state.editing() || !state.dualBand()) return true;
      bool separate = false;
      return BSGetPropertyBoolByCode(state.target(), MXPCode("bs5N"), &separate) != kMXPStatus_NoError || separate;
    }
    case MXPCode("bsFS"):
      // The disk check counts only at level 1 with both a configuration and a target. In other
      // cases the setting applies without the disks being looked at.
      if (SettingsContext_GetLevel(state.context()) != 1 || !state.configuration() || !state.target()) return true;
      return _DiskListHasPartition(state.target());
    case MXPCode("sySt"):
    case MXPCode("nMbr"):
      return !state.taskRuns();
    case MXPCode("syVs"):
      return state.read() && !state.taskRuns();
    case MXPCode("raMA"):
      // Before the read a browse record is enough to apply, because _CopyFromBrowseRecord then
      // settles between this one address and the "bs2M" and "bs5M" pair. After the read the band
      // count decides, so a dual-band device shows the pair and a single-band one shows this.
      return state.read() ? !state.dualBand() : (state.browseRecord() || !state.dualBand());
    case MXPCode("raCh"):
      // The counterpart of "radioChannel5GHz" and "radioChannel2_4GHz", which need a dual-band
      // device, so the single channel and the two band channels do not apply together.
      return state.read() && !state.dualBand();
    case MXPCode("bs2M"):
    case MXPCode("bs5M"):
      // The mirror of "raMA". With neither a target nor a browse record dualBand() is false, so
      // these two are hidden while "raMA" applies.
      return state.read() ? state.dualBand() : (state.browseRecord() || state.dualBand());
    default:
      return true;
  }
}

bool _VirtualKeyApplies(ReadState& state, Applies applies) {
  switch (applies) {
    case Applies::Always:
      return true;
    case Applies::Read:
      return state.read();
    case Applies::NotEditing:
      return !state.editing();
    case Applies::Editing:
      return state.editing();
    case Applies::EditingArchive:
      // While the device is unread its features are not consulted and the setting applies. The
      // feature can hide it only once the read is done; the next two cases work the same way.
      return state.editing() && (!state.read() || state.has(MXPCode("ArcI")));
    case Applies::EditingErase:
      return state.editing() && (!state.read() || state.has(MXPCode("EraI")));
    case Applies::EditingDiagnostics:
      return state.editing() && (!state.read() || state.has(MXPCode("AnSt")));
    case Applies::NoTask:
      return !state.taskRuns();
    case Applies::ReadDualBand:
      return state.read() && state.dualBand();
    case Applies::MainDHCPRange: {
      bool natted = false;
      // An unreadable "raNA" leaves the selector applying. When it reads as false the selector is
      // hidden, and when true the begin address "dhBg" must apply as well.
      if (BSGetPropertyBoolByCode(state.target(), MXPCode("raNA"), &natted) != kMXPStatus_NoError) return true;
      return natted && BSSettingAppliesByCode(state.target(), MXPCode("dhBg"));
    }
    case Applies::GuestDHCPRange:
      return BSSettingAppliesByCode(state.target(), MXPCode("gnBg"));
    case Applies::FileSharing:
      // Either feature is enough. Without a target has() is false for both, so the label is
      // hidden.
      return state.has(MXPCode("MSto")) || state.has(MXPCode("IntD"));
    case Applies::AddClientWithWPS: {
      if (!state.has(MXPCode("WSC-"))) return false;
      const std::optional<int32_t> networkMode = _DefaultRadioInt(state.target(), MXPCode("bsNM"));
      const std::optional<int32_t> security = _DefaultRadioInt(state.target(), MXPCode("bsSM"));
      // Here an unreadable mode or security hides the setting, the opposite of ChooseNetwork
      // below. For example, mode 20 with security 5 applies, while mode 1 is refused whatever the
      // security, and mode 0 with security 3 falls to the default case.
      if (!networkMode || (*networkMode != 0 && *networkMode != 20) || !security) return false;
      switch (*security) {
        case 4: case 5: case 6: case 7: case 8: case 13: return true;
        default: return false;
      }
    }
    case Applies::ChooseNetwork: {
      const std::optional<int32_t> networkMode = _DefaultRadioInt(state.target(), MXPCode("bsNM"));
      // An unreadable mode applies, as do 1 and 20. Mode 20 passes this rule and can pass the WPS
      // rule too, so both settings can apply at once.
      return !networkMode || *networkMode == 1 || *networkMode == 20;
    }
  }
  return true;
}

// Whether the setting is shown in the context's present state. A key that
// stands for one device property under another name (without a radio of
// its own) also needs that property's condition: "wifiPassword" is hidden
// outside editing like "bsSK".
bool _SettingApplies(ReadState& state, std::string_view key, MXPPropertyCode code, const VirtualKey* row) {
  // A key with a property code is judged by that code alone; such a key has no row.
  if (code) return _CodeApplies(state, code);
  if (!row) return true;
  if (!_VirtualKeyApplies(state, row->applies)) return false;
  // Rows with a radio skip the property's condition because it can contradict theirs:
  // "radioChannel5GHz" needs a dual-band device, yet "raCh" applies only to one that is not, so
  // asking both would hide the key for good.
  return !row->readAs || row->radio != Radio::None || _CodeApplies(state, row->readAs);
}

// What a key is read as: the key read (a property's code text, or the key
// itself), the key path of its value, its property code, and whether the
// device's configuration may hide it.
struct MappedKey {
  std::string keyRead;
  std::string path;
  MXPPropertyCode code = 0;
  bool forced = false;
};

// kMXPStatus_NoMemory when a radio key path does not fit.
MXPStatus _MapKey(ReadState& state, std::string_view key, MXPPropertyCode code, const VirtualKey* row,
                  MappedKey* outMapped) {
  // A row that names a radio is mapped only with a target, since a radio index has to come from a
  // device. Unmapped, the key keeps its own name and code.
  const bool mapped = row && row->readAs && (row->radio == Radio::None || state.target());
  outMapped->code = mapped ? row->readAs : code;
  outMapped->forced = mapped && row->forced;
  // A mapped key takes the four-character code text, so "syNm.summary" is read as "syNm".
  // _CopyFromDevice relies on that length before the device is read.
  outMapped->keyRead = mapped ? BSCreateStringFromPropertyCode(row->readAs)->str() : std::string(key);
  // For a property that does not belong to a radio the key read is already the path, and the row's
  // radio has no effect.
  if (!outMapped->code || !BSIsRadioPropertyCode(outMapped->code)) {
    outMapped->path = outMapped->keyRead;
    return kMXPStatus_NoError;
  }
  // A radio setting is read at the radio of its band, or at the default
  // radio when the key names no band (also a key path naming a radio).
  const Radio radio = mapped ? row->radio : Radio::None;
  // -1 asks for the path without a radio index. It stays for Radio::None, Radio::Default and a
  // device that is not dual band; only a band key on a dual-band device gets the index of its
  // radio.
  int radioIndex = -1;
  if (radio == Radio::FiveGHz && state.dualBand()) radioIndex = BSGet5GHzRadioIndex(state.target());
  if (radio == Radio::TwoGHz && state.dualBand()) radioIndex = BSGet24GHzRadioIndex(state.target());
  char path[21];
  if (!_RadioKeyPath(path, radioIndex, outMapped->code)) return kMXPStatus_NoMemory;
  outMapped->path = path;
  return kMXPStatus_NoError;
}

// Takes a reference for the caller, so the value handed out does not depend on the browse record
// keeping it. The cast only satisfies retain; the value is not changed.
ValuePtr _Retained(const wb::Value* value) { return ValuePtr::retain(const_cast<wb::Value*>(value)); }

// The values a browse record answers for a device that has not been read.
MXPStatus _CopyFromBrowseRecord(const Dictionary* record, MXPPropertyCode code, ValuePtr* outValue) {
  // No record is an ordinary case, answered like a record that lacks the value.
  if (!record) return kMXPStatus_NotFound;
  const wb::Value* value = nullptr;
  switch (code) {
    case MXPCode("bs5M"):
      // A record with two radio addresses answers "bs5M" with the first and "bs2M" with the
      // second, and has nothing for "raMA". With one address only "raMA" is answered, so an
      // address is not given under two keys.
      if (BSUtilities_HasTwoRadioMACs(record)) value = BSUtilities_GetRadioMACAddress(record);
      break;
    case MXPCode("bs2M"):
      if (BSUtilities_HasTwoRadioMACs(record)) value = BSUtilities_GetSecondRadioMACAddress(record);
      break;
    case MXPCode("raMA"):
      if (!BSUtilities_HasTwoRadioMACs(record)) value = BSUtilities_GetRadioMACAddress(record);
      break;
    case MXPCode("waMA"):
      value = BSUtilities_GetWANMACAddress(record);
      break;
    case MXPCode("syNm"):
      value = BSUtilities_GetName(record);
      break;
    case MXPCode("syVs"):
      value = BSUtilities_GetFirmwareVersion(record);
      break;
    case MXPCode("raNm"):
      value = BSUtilities_GetNetworkName(record);
      break;
    case MXPCode("syWV"): {
      const uint32_t productID = BSUtilities_GetProductIDFromBaseStation(record);
      // A product ID of 0 means there is none, and must not go out as the number 0.
      if (!productID) return kMXPStatus_NotFound;
      *outValue = wb::MakeNumber(static_cast<int32_t>(productID));
      return kMXPStatus_NoError;
    }
    default:
      break;
  }
  if (!value) return kMXPStatus_NotFound;
  *outValue = _Retained(value);
  return kMXPStatus_NoError;
}

// Needs a target, which the raw read checks before calling. Nothing falls back from here to the
// delegate, so a NotFound hides the setting.
MXPStatus _CopyFromDevice(ReadState& state, const MappedKey& mapped, ValuePtr* outValue) {
  if (!state.read()) {
    // Before the read only a property's own key names a browse-record value.
    if (mapped.keyRead.size() != 4) return kMXPStatus_NotFound;
    return _CopyFromBrowseRecord(state.browseRecord(), mapped.code, outValue);
  }
  if (!BSIsPropertyAvailable(state.target(), mapped.code)) return kMXPStatus_NotFound;
  // The check uses the mapped path, so a band key is tested at its own radio. The three rows
  // marked forced skip this test, but not the availability test above.
  if (!mapped.forced && !BSSettingApplies(state.target(), mapped.path.c_str())) return kMXPStatus_NotFound;
  return BSCopyPropertyCF(state.target(), mapped.path.c_str(), outValue);
}

// A source's status; `final` marks a failure that the raw read hands on
// even without a value, where any other failure only hides the setting.
struct SourceResult {
  MXPStatus status = kMXPStatus_NotFound;
  bool final = false;
};

// Only reached when the delegate returned NotFound. A default result, NotFound and not final,
// hides the setting; an empty string is a real value and makes the setting show without text.
SourceResult _CopyOwnAnswer(ReadState& state, const VirtualKey* row, const char* key, ValuePtr* outValue) {
  const OwnAnswer answer = row ? row->answer : OwnAnswer::None;
  auto emptyString = [&]() {
    *outValue = wb::MakeString("");
    return SourceResult{kMXPStatus_NoError};
  };
  auto networkKey = [&](int network) {
    Ref<wb::String> text;
    const MXPStatus status = BSCopyWirelessPasswordDisplayString(state.target(), network, nullptr, &text);
    // Text can come with a failing status, so both are passed on and the raw read decides whether
    // the text is kept.
    if (text) *outValue = std::move(text);
    return SourceResult{status};
  };
  switch (answer) {
    case OwnAnswer::None:
      return {};
    case OwnAnswer::EmptyString:
      return emptyString();
    case OwnAnswer::Diagnostics:
      // _VirtualKeyApplies lets this key through on an unread device without asking for the
      // feature, so it is asked for here.
      if (!state.has(MXPCode("AnSt"))) return {};
      return emptyString();
    case OwnAnswer::RenewDHCPLease: {
      if (!state.has(MXPCode("DHRn"))) return {};
      int32_t connection = 0;
      const MXPStatus status = BSGetPropertyIntByCode(state.target(), MXPCode("bsIC"), &connection);
      // The only final result: a failed read of "bsIC" reaches the caller as its own status, where
      // a connection other than 6 merely hides the setting.
      if (status != kMXPStatus_NoError) return {status, true};
      if (connection != 6) return {};
      return emptyString();
    }
    case OwnAnswer::ClientsData:
      // Served from the value of another key. The delegate is asked directly, so the conditions of
      // "connectedClients" are not checked again.
      return {SettingsContext_CopyDelegateValue(state.context(), "connectedClients", outValue)};
    case OwnAnswer::ClientCount: {
      ValuePtr clients;
      // The status is ignored because only a non-empty dictionary counts. Three entries give the
      // number 3, but an empty table hides the setting instead of giving 0.
      SettingsContext_CopyDelegateValue(state.context(), "connectedClients", &clients);
      const Dictionary* table = clients ? clients->asDictionary() : nullptr;
      if (!table || table->empty()) return {};
      *outValue = wb::MakeNumber(static_cast<int32_t>(table->count()));
      return {kMXPStatus_NoError};
    }
    case OwnAnswer::DHCPRangeSelector:
      // The key is passed on because it tells the main range from the guest range.
      return {SettingsContext_CopyDHCPRangeSelector(state.context(), key, outValue)};
    case OwnAnswer::MainNetworkKey:
      return networkKey(kBSWirelessNetwork_Main);
    case OwnAnswer::FiveGHzNetworkKey:
      return networkKey(kBSWirelessNetwork_5GHz);
    case OwnAnswer::GuestNetworkKey:
      return networkKey(kBSWirelessNetwork_Guest);
  }
  return {};
}

}  // namespace

MXPPropertyCode SettingKey_GetPropertyCode(std::string_view key) {
  // "WiFi.radios.[0].raCh" has 20 characters with a "." at index 15, so it is cut to "raCh".
  // "usrd.count" has "c" at index 5, the place tested, so it stays whole and gives 0.
  if (key.size() > 4 && key[key.size() - 5] == '.') key.remove_prefix(key.size() - 4);
  if (key.size() != 4) return 0;
  // A string view need not end in a terminator, so the four characters are copied into a
  // terminated buffer for the lookup.
  const char code[5] = {key[0], key[1], key[2], key[3], '\0'};
  return BSGetPropertyCodeFromString(code);
}

MXPStatus SettingsContext_CopyRawValueForSettingKey(SettingsContextRef context, const char* key, ValuePtr* outValue) {
  if (!context || !key || !outValue) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  ReadState state(context);
  const std::string_view name = key;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  const VirtualKey* row = code ? nullptr : _FindVirtualKey(name);
  // Checked before any source is asked for the value, so a hidden setting looks the same to the
  // caller as one without a value.
  if (!_SettingApplies(state, name, code, row)) return kMXPStatus_NotFound;

  MappedKey mapped;
  if (const MXPStatus status = _MapKey(state, name, code, row, &mapped); status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelError, "### setting %s: no key path: %d\n", key, status);
    return status;
  }
  ValuePtr value;
  SourceResult result;
  // Both are needed: a property code without a target goes to the delegate, under the caller's
  // original key and not the mapped one.
  if (state.target() && mapped.code) {
    result.status = _CopyFromDevice(state, mapped, &value);
  } else {
    result.status = SettingsContext_CopyDelegateValue(context, key, &value);
    // Only NotFound opens the way to the protocol's own answer. Any other delegate failure stands,
    // even for a key that has one.
    if (result.status == kMXPStatus_NotFound) {
      // The delegate may return a value along with NotFound; dropping it keeps it from passing as
      // the protocol's own answer.
      value = nullptr;
      result = _CopyOwnAnswer(state, row, key, &value);
    }
  }
  // Without a value even a success becomes NotFound, and so does a failure such as
  // kMXPStatus_NoMemory unless it is final.
  if (!value) return result.final ? result.status : kMXPStatus_NotFound;
  // These two statuses mean there is no setting, so a value that came with them is dropped. Any
  // other failure is returned together with its value, and a caller of the raw read has to check
  // the status as well as the value.
  if (result.status == kMXPStatus_Absent || result.status == kMXPStatus_NotFound) return kMXPStatus_NotFound;
  *outValue = std::move(value);
  return result.status;
}

MXPStatus SettingsContext_CopyValueForSettingKey(SettingsContextRef context, const char* key, ValuePtr* outValue) {
  if (!context || !key || !outValue) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  ValuePtr raw;
  MXPStatus status = SettingsContext_CopyRawValueForSettingKey(context, key, &raw);
  // Stricter than the raw read: a value that came with a failure is dropped here, and the output
  // stays null on every failure past the argument check.
  if (status != kMXPStatus_NoError) return status;
  if (!raw) return kMXPStatus_NoMemory;
  ValuePtr shown;
  status = SettingsContext_CopyPresentationValue(context, key, raw.get(), &shown);
  if (status != kMXPStatus_NoError) return status;
  if (!shown) return kMXPStatus_NoMemory;
  *outValue = std::move(shown);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_CopyDelegateValue(SettingsContextRef context, const char* key, ValuePtr* outValue) {
  if (!context || !key || !outValue) return kMXPStatus_BadArgument;
  const SettingsDelegate delegate = SettingsContext_GetValueDelegate(context);
  // This return and the one for kMXPStatus_NoMemory below leave the output untouched, so a caller
  // that looks at the value regardless of status must start with a null one.
  if (!delegate.callback) return kMXPStatus_NotFound;
  Ref<Dictionary> params = Dictionary::create(true, 1);
  if (!params || !params->set(kSettingsCallbackParamKey_SettingKey, wb::MakeString(key))) return kMXPStatus_NoMemory;
  // Frozen only after the key is set and before the callback sees it, so the delegate gets
  // parameters it cannot change.
  params->freeze();
  ValuePtr value;
  const MXPStatus status = delegate.callback(delegate.refcon, kSettingsCallback_Value, params.get(), &value);
  // Turns a success without a value into a failure, so kMXPStatus_NoError from here means there is
  // a value.
  if (status == kMXPStatus_NoError && !value) return kMXPStatus_NoMemory;
  // A value that comes with a failure goes on with it: the raw read decides
  // which failures drop it.
  *outValue = std::move(value);
  return status;
}

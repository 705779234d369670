/*
 * Builds the dictionaries that tell a list editor how to edit one list setting.
 * SettingsContext_CopyListMetaData maps the key to a property code, starts a Record with a level
 * count and passes it to the template function for that code, which chains fields, buttons and
 * defaults onto it; the finished dictionary is then moved out to the caller. Templates that need
 * device values read them through the context's target before they touch the record, so a failed
 * read ends the call with that status and the caller's output stays as it was.
 */
#include "settings/settings_list_metadata.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_dhcp_portmap.h"
#include "settings/settings_context.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <optional>
#include <string_view>

using wb::Array;
using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

namespace {

// These strings are the lookup keys themselves, so they have to match what readers of the records
// use. A misspelt one would still compile, and the entry would simply not be found.
constexpr char kUIType[] = "kSettingsSettingKey_UIType";
constexpr char kLabelKey[] = "kSettingsSettingKey_LabelKey";
constexpr char kValue[] = "kSettingsSettingKey_Value";
constexpr char kMinValue[] = "kSettingsSettingKey_MinValue";
constexpr char kMaxValue[] = "kSettingsSettingKey_MaxValue";
constexpr char kValueFormatKey[] = "kSettingsSettingKey_ValueFormatKey";
constexpr char kLabelValueDict[] = "kSettingsSettingKey_LabelValueDict";
constexpr char kFormatterDict[] = "kSettingsSettingKey_FormatterDict";
constexpr char kValuePlaceholder[] = "kSettingsSettingKey_ValuePlaceholder";
constexpr char kReadOnly[] = "kSettingsSettingKey_ReadOnly";
constexpr char kCanConflict[] = "kSettingsSettingKey_CanConflict";
constexpr char kFunctionSelector[] = "kSettingsSettingKey_FunctionSelector";
constexpr char kValueMetaData[] = "kSettingsSettingKey_ValueMetaData";
constexpr char kFormatterKind[] = "kSettingsKey_Formatter_BSFormatter";
constexpr char kFormatterMaxLength[] = "kSettingsKey_Formatter_MaxLength";

// Formatter kinds and lengths the templates use.
constexpr int64_t kFormatter_UTF8 = 1;
constexpr int64_t kFormatter_ASCII = 3;
constexpr int64_t kFormatter_IPv6 = 6;
constexpr int64_t kFormatter_IPv4Octets = 7;
constexpr int64_t kFormatter_MAC = 9;
constexpr int64_t kFormatter_PortRanges = 13;
// Three leading octets fixed, any third octet, last octet up to 254.
constexpr int64_t kHostOctetLength = 0x300fe;

// Serves both dependencies of the timed access template, the one that hides the address field and
// the one that blocks deletion, so both single out the same entry.
constexpr char kZeroMAC[] = "00:00:00:00:00:00";

ValuePtr Text(std::string_view text) { return MakeString(text); }

// Describes the condition "the entry under entryKey equals value". The negate key is written only
// when it is true, so a plain condition has two entries and a negated one three. For example,
// "macAddress" with kZeroMAC and negate set stands for an address other than 00:00:00:00:00:00.
Ref<Dictionary> Dependency(const char* entryKey, ValuePtr value, bool negate = false) {
  Ref<Dictionary> dependency = Dictionary::create();
  dependency->set(kSettingsKey_MetaData_DictionaryKey, MakeString(entryKey));
  dependency->set(kValue, std::move(value));
  if (negate) dependency->set(kSettingsKey_MetaData_NegateDependency, MakeBoolean(true));
  return dependency;
}

// One field record, its entries in the order of the record's schema.
class Field {
 public:
  // The entry key and the UI type are required here because an editor can't place a field without
  // them; the other properties are optional and stay absent unless their method is called.
  Field(const char* entryKey, int64_t uiType) : m_record(Dictionary::create()) {
    m_record->set(kSettingsKey_MetaData_DictionaryKey, MakeString(entryKey));
    m_record->set(kUIType, MakeNumber(uiType));
  }
  Field& sel(int64_t selector) {
    return put(kSettingsKey_MetaData_LabelSelector, MakeNumber(selector));
  }
  Field& label(const char* labelKey) { return put(kLabelKey, MakeString(labelKey)); }
  Field& formatKey(const char* formatKey) { return put(kValueFormatKey, MakeString(formatKey)); }
  // Nests a small dictionary that reuses the UI type and format key names, so the label can be
  // drawn differently from the field's own value without the two sets of entries colliding.
  Field& labelDrawnAs(int64_t uiType, const char* formatKey) {
    Ref<Dictionary> drawn = Dictionary::create();
    drawn->set(kUIType, MakeNumber(uiType));
    drawn->set(kValueFormatKey, MakeString(formatKey));
    return put(kLabelValueDict, drawn);
  }
  // What maxLength means depends on the kind: the templates pass 64 for port range text, -1 with
  // the MAC formatter and the packed kHostOctetLength with the IPv4 one. Kind and length therefore
  // have to be changed together.
  Field& format(int64_t kind, int64_t maxLength) {
    Ref<Dictionary> formatter = Dictionary::create();
    formatter->set(kFormatterKind, MakeNumber(kind));
    formatter->set(kFormatterMaxLength, MakeNumber(maxLength));
    return put(kFormatterDict, formatter);
  }
  Field& placeholder(const char* text) { return put(kValuePlaceholder, MakeString(text)); }
  // This default sits on the field itself. Record::defaultFor() stores a separate one in the
  // record under the entry key, and a template may carry both, as the timed access rules do.
  Field& defaultValue(ValuePtr value) {
    return put(kSettingsKey_MetaData_DefaultValue, std::move(value));
  }
  Field& readOnly() { return put(kReadOnly, MakeBoolean(true)); }
  // Meant to be combined with readOnly(): the field is fixed for an existing entry but can be
  // chosen while a new one is created. FirewallEntries adds it only when there is a choice to
  // make.
  Field& overrideReadOnlyForNew() {
    return put(kSettingsKey_MetaData_OverrideReadOnlyForNew, MakeBoolean(true));
  }
  Field& showOnlyForNew() { return put(kSettingsKey_MetaData_ShowOnlyForNew, MakeBoolean(true)); }
  Field& changesAllKeysWithPresets() {
    return put(kSettingsKey_MetaData_ChangesAllKeysWithPresets, MakeBoolean(true));
  }
  Field& canConflict() { return put(kCanConflict, MakeBoolean(true)); }
  Field& function(const char* selector) { return put(kFunctionSelector, MakeString(selector)); }
  // The condition is stored under a single key, so a field carries one show condition; there is no
  // way here to combine two.
  Field& showIf(const char* entryKey, ValuePtr value, bool negate = false) {
    return put(kSettingsKey_MetaData_ShowIfDependency,
               Dependency(entryKey, std::move(value), negate));
  }
  Field& showIconIf(const char* entryKey, ValuePtr value) {
    return put(kSettingsKey_MetaData_ShowIconIfDependency, Dependency(entryKey, std::move(value)));
  }
  // Attaches a complete metadata record to a field whose value is itself a list, which is how the
  // access times inside a timed access rule get their own fields and buttons.
  Field& metaData(Ref<Dictionary> record) { return put(kValueMetaData, std::move(record)); }
  const Ref<Dictionary>& record() const { return m_record; }

 private:
  // Returns the field so that calls can be chained on a temporary, as the templates do when they
  // pass a Field straight to Record::field().
  Field& put(const char* key, ValuePtr value) {
    m_record->set(key, std::move(value));
    return *this;
  }
  Ref<Dictionary> m_record;
};

// One metadata record; the fields and defaults are added in display order.
class Record {
 public:
  explicit Record(int64_t levels) : m_record(Dictionary::create()) {
    m_record->set(kSettingsKey_MetaData_LevelCount, MakeNumber(levels));
  }
  // Optional: templates such as Disks and Problems never call it, and their records then have no
  // minimum or maximum entry at all, which is not the same as limits of zero.
  Record& limits(int64_t minimum, int64_t maximum) {
    m_record->set(kMinValue, MakeNumber(minimum));
    m_record->set(kMaxValue, MakeNumber(maximum));
    return *this;
  }
  Record& supportsSelection() {
    m_record->set(kSettingsKey_MetaData_SupportsSelection, MakeBoolean(true));
    return *this;
  }
  // Set up a Field completely before passing it in, as FirewallEntries does with its family field,
  // whose last property depends on the device.
  Record& field(const Field& field) {
    fields()->append(field.record());
    return *this;
  }
  Record& presets(Ref<Array> presets) {
    m_record->set(kSettingsKey_MetaData_NewValuePresetsArray, std::move(presets));
    return *this;
  }
  // The buttons' extra entries go to the dictionaries `addButton()` and
  // `deleteButton()` return.
  Record& buttons(const char* addLabel, const char* deleteLabel) {
    m_record->set(kSettingsKey_MetaData_AddButtonDict, Button(addLabel));
    m_record->set(kSettingsKey_MetaData_DeleteButtonDict, Button(deleteLabel));
    return *this;
  }
  // Call buttons() first. The lookup result is dereferenced without a null check, so asking for
  // the button of a record that has none would crash. The same holds for deleteButton().
  Dictionary* addButton() const {
    return m_record->get(kSettingsKey_MetaData_AddButtonDict)->asDictionary();
  }
  Dictionary* deleteButton() const {
    return m_record->get(kSettingsKey_MetaData_DeleteButtonDict)->asDictionary();
  }
  // Files the default under the entry key with its UI type and the kind of value it is. For
  // example, ("expiryTime", -1, 0, kSettingsDefaultValueType_Literal) becomes an "expiryTime"
  // dictionary holding value -1, UI type 0 and type 1. The kind matters for text:
  // "usrd.defaultname" is a strings table key and would show up as raw text if marked literal.
  Record& defaultFor(const char* entryKey, ValuePtr value, int64_t uiType, uint32_t type) {
    Dictionary* defaults = nullptr;
    // The surrounding dictionary is created at the first default, so a record without defaults has
    // no such key.
    if (wb::Value* existing = m_record->get(kSettingsKey_MetaData_DefaultValueDict)) {
      defaults = existing->asDictionary();
    } else {
      Ref<Dictionary> created = Dictionary::create();
      defaults = created.get();
      m_record->set(kSettingsKey_MetaData_DefaultValueDict, created);
    }
    Ref<Dictionary> entry = Dictionary::create();
    entry->set(kValue, std::move(value));
    entry->set(kUIType, MakeNumber(uiType));
    entry->set(kSettingsKey_MetaData_DefaultValueType, MakeNumber(type));
    defaults->set(entryKey, entry);
    return *this;
  }
  // Moves the dictionary out and leaves the Record empty. It has to be the last call, since the
  // other methods work through m_record.
  Ref<Dictionary> take() { return std::move(m_record); }

 private:
  static Ref<Dictionary> Button(const char* label) {
    Ref<Dictionary> button = Dictionary::create();
    button->set(kValue, MakeString(label));
    button->set(kUIType, MakeNumber(16));
    return button;
  }
  // Creates the array on the first field and finds it again in the record afterwards.
  Array* fields() {
    if (wb::Value* existing = m_record->get(kSettingsKey_MetaData_Array))
      return existing->asArray();
    Ref<Array> created = Array::create();
    // The raw pointer outlives the local reference because the record is given the array before
    // this function returns.
    Array* borrowed = created.get();
    m_record->set(kSettingsKey_MetaData_Array, created);
    return borrowed;
  }
  Ref<Dictionary> m_record;
};

// The network part of the device's "dhBg": its text up to and including
// the last ".".
MXPStatus CopyDHCPNetworkPart(BSRef target, ValuePtr* outNetwork) {
  ValuePtr begin;
  const MXPStatus status = BSCopyPropertyCFByCode(target, MXPCode("dhBg"), &begin);
  if (status != kMXPStatus_NoError) return status;
  const wb::String* text = begin ? begin->asString() : nullptr;
  // Covers both a read that succeeded without a value and a value that isn't a string.
  if (!text) return kMXPStatus_WrongKind;
  const std::string_view address = text->view();
  const size_t dot = address.rfind('.');
  *outNetwork =
      MakeString(dot == std::string_view::npos ? std::string_view() : address.substr(0, dot + 1));
  return kMXPStatus_NoError;
}

// The value "allowAll" must have for the port fields to show.
ValuePtr PortsWhenNotAll() { return MakeBoolean(false); }

// Capped at 20 entries, and without buttons or defaults of its own.
MXPStatus LegacyPortMappings(Record& record) {
  record.limits(0, 20)
      .field(Field("PORT_MAP_PUB_PORT", 15).sel(1).label("pmTa.publicport"))
      .field(Field("PORT_MAP_PRIV_IP", 11).label("pmTa.privateip"))
      .field(Field("PORT_MAP_PRIV_PORT", 15).label("pmTa.privateport"));
  return kMXPStatus_NoError;
}

// The access field starts at the number 0, while a new account's name comes from the strings table
// and is therefore marked as a string key.
MXPStatus FileSharingAccounts(Record& record) {
  record.limits(0, 100)
      .field(Field("name", 9).sel(1).label("Account.name"))
      .field(Field("password", 5).label("Account.password").format(kFormatter_ASCII, 64))
      .field(Field("fileSharingAccess", 2)
                 .label("Account.access")
                 .formatKey("usrd.fileSharingAccess")
                 .defaultValue(MakeNumber(0)))
      .buttons("usrd.addbutton", "usrd.deletebutton")
      .defaultFor(kMetaDataKey_Name, Text("usrd.defaultname"), 16,
                  kSettingsDefaultValueType_StringKey);
  return kMXPStatus_NoError;
}

// The TCP and UDP port fields of an IPv6 firewall entry, hidden while it
// allows all ports.
void AddIPv6PortFields(Record& record) {
  // Shared by the IPv6-only and the combined firewall templates, so both keep the same keys,
  // formatter and condition. The condition refers to "allowAll", a field the caller has to add
  // itself.
  record
      .field(Field("tcpPorts", 9)
                 .label("tcpPorts")
                 .showIf("allowAll", PortsWhenNotAll())
                 .format(kFormatter_PortRanges, 64))
      .field(Field("udpPorts", 9)
                 .label("udpPorts")
                 .showIf("allowAll", PortsWhenNotAll())
                 .format(kFormatter_PortRanges, 64));
}

// The length of 39 fits a fully written IPv6 address: eight groups of four hex digits make 32
// characters, plus seven colons.
MXPStatus IPv6FirewallEntries(Record& record) {
  record.limits(0, 100)
      .field(Field("description", 9).sel(1).label("description"))
      .field(Field("host", 9).label("hosts.ipv6").format(kFormatter_IPv6, 39))
      .field(Field("allowAll", 2).label("allowAll").formatKey("allowAll"));
  AddIPv6PortFields(record);
  record.buttons("6fwl.addbutton", "6fwl.deletebutton");
  return kMXPStatus_NoError;
}

// Builds a new array at each call, so the field default and the record default of the timed access
// template don't share one object. Its single entry repeats the defaults of the nested day and
// time fields; keep the three places in step, or a new rule and a new time row would start out
// differently.
ValuePtr AllWeekAllDay() {
  Ref<Dictionary> time = Dictionary::create();
  time->set(kTimeDescKey_Day, MakeNumber(127));
  time->set(kTimeDescKey_Time, MakeString("t=0-0"));
  Ref<Array> times = Array::create();
  times->append(time);
  return times;
}

MXPStatus TimedAccessRules(Record& record) {
  // Describes the inner list, the times within one rule. It is built first because it is moved
  // into the "wirelessAccessTimes" field below and can't be extended after that.
  Record times(2);
  times.limits(1, 100)
      .field(
          Field(kTimeDescKey_Day, 25).sel(1).label(kTimeDescKey_Day).defaultValue(MakeNumber(127)))
      .field(Field(kTimeDescKey_Time, 26)
                 .sel(2)
                 .label(kTimeDescKey_Time)
                 .defaultValue(MakeString("t=0-0")))
      .buttons("wirelessAccessTimes.addbutton", "wirelessAccessTimes.deletebutton");
  // The minimum of 1 means that the list isn't meant to become empty. The address field is hidden
  // for the entry whose address is all zeros, which the delete button's dependency further down
  // also protects.
  record.limits(1, 100)
      .field(Field("description", 9).sel(1).label("description").format(kFormatter_UTF8, 64))
      .field(Field("macAddress", 10)
                 .label("tACL.macAddress")
                 .format(kFormatter_MAC, -1)
                 .showIf("macAddress", MakeString(kZeroMAC), true))
      .field(Field("wirelessAccessTimes", 23)
                 .label("wirelessAccessTimes")
                 .formatKey("tACL.count")
                 .defaultValue(AllWeekAllDay())
                 .metaData(times.take()))
      .buttons("tACL.addbutton", "tACL.deletebutton");
  // Has to come after buttons(), which creates the dictionary being extended here; the same goes
  // for the delete button.
  record.addButton()->set(kSettingsKey_MetaData_DefaultValueOveridesMetadata, MakeBoolean(true));
  record.deleteButton()->set(kSettingsKey_MetaData_DeletableEntryDependency,
                             Dependency("macAddress", MakeString(kZeroMAC), true));
  // "expiryTime" has a default but no field in this template, so a new rule starts with -1
  // although the editor gets no control for it.
  record.defaultFor("description", Text(""), 9, kSettingsDefaultValueType_Literal)
      .defaultFor("macAddress", Text(""), 10, kSettingsDefaultValueType_Literal)
      .defaultFor("wirelessAccessTimes", AllWeekAllDay(), 25, kSettingsDefaultValueType_Literal)
      .defaultFor("expiryTime", MakeNumber(-1), 0, kSettingsDefaultValueType_Literal);
  return kMXPStatus_NoError;
}

MXPStatus Disks(Record& record) {
  // There are no limits, buttons or defaults, and the name is read-only, so this record describes
  // a list to look at or pick from, not one to extend.
  record.field(Field("sizeFree", 22).sel(1).formatKey("MaSt.value"))
      .field(Field("name", 9).sel(2).readOnly());
  return kMXPStatus_NoError;
}

MXPStatus Problems(Record& record) {
  const auto flag = [](bool value) { return MakeBoolean(value); };
  // Most fields depend on flags in the entry itself, so one template serves problems that can be
  // edited, ignored or explained and those that can't. For the "more info" and store buttons the
  // entry's own key doubles as the flag. The selector "problemCodes" on the ignore field is the
  // one SettingsContext_PerformFunction handles itself; with another string the ignore state would
  // no longer reach the device that way.
  record
      .field(Field(kMetaDataKey_ProblemDesc, 20)
                 .label("")
                 .formatKey(".description")
                 .labelDrawnAs(20, "")
                 .showIconIf(kMetaDataKey_ProblemIgnored, flag(false)))
      .field(Field(kMetaDataKey_ProblemSetting, 0)
                 .showOnlyForNew()
                 .showIf(kMetaDataKey_ProblemCanEdit, flag(true)))
      .field(Field(kMetaDataKey_ProblemIgnored, 13)
                 .label("sySt.ignore")
                 .function("problemCodes")
                 .showIf(kMetaDataKey_ProblemCanIgnore, flag(true)))
      .field(Field(kMetaDataKey_ProblemMoreInfo, 1)
                 .label("MoreInfoButtonTitle")
                 .function("problemCode.moreinfo")
                 .showIf(kMetaDataKey_ProblemMoreInfo, flag(true)))
      .field(Field("kMetaDataKey_ProblemEdit", 1)
                 .label("EditProblemButtonTitle")
                 .function("problemCode.edit")
                 .showIf(kMetaDataKey_ProblemCanEdit, flag(true)))
      .field(Field(kMetaDataKey_ProblemLaunchStore, 1)
                 .label("LaunchSoftmartButtonTitle")
                 .function("problemCode.launchSoftmart")
                 .showIf(kMetaDataKey_ProblemLaunchStore, flag(true)));
  return kMXPStatus_NoError;
}

MXPStatus DHCPReservations(SettingsContextRef context, Record& record) {
  // A new reservation is prefilled with the first address that is still free, so the record can't
  // be built without a target that answers. If the address can't be turned into text, the call
  // fails with kMXPStatus_NoMemory before the record is changed.
  uint32_t address = 0;
  const MXPStatus status =
      BSSettings_GetFirstUnreservedDHCPAddress(SettingsContext_GetTarget(context), &address);
  if (status != kMXPStatus_NoError) return status;
  Ref<wb::String> dotted = BSSettings_CopyIPv4String(address);
  if (!dotted) return kMXPStatus_NoMemory;
  // The "type" field decides which identifier is shown: the client ID for 1, the MAC address for
  // 2. The string key suffixes "DRes.type.1" and "DRes.type.2" follow the same numbers.
  record.limits(0, 100)
      .field(Field("description", 9).sel(1).label("description"))
      .field(Field("type", 2).label("DRes.type").formatKey("DRes.type"))
      .field(Field("clientID", 9).label("DRes.type.1").showIf("type", MakeNumber(1)))
      .field(Field("macAddress", 10)
                 .label("DRes.type.2")
                 .showIf("type", MakeNumber(2))
                 .format(kFormatter_MAC, -1))
      .field(Field("ipv4Address", 11)
                 .label("ipv4Address")
                 .format(kFormatter_IPv4Octets, kHostOctetLength))
      .buttons("DRes.addbutton", "DRes.deletebutton")
      .defaultFor("description", Text("DRes.description.placeholder"), 16,
                  kSettingsDefaultValueType_StringKey)
      .defaultFor("macAddress", Text("DRes.mac.placeholder"), 16,
                  kSettingsDefaultValueType_StringKey)
      .defaultFor("ipv4Address", dotted, 9, kSettingsDefaultValueType_Literal);
  return kMXPStatus_NoError;
}

MXPStatus Profiles(SettingsContextRef context, Record& record) {
  // The device sets the upper limit: with "maPr" at 5 the record allows 1 to 5 profiles. At least
  // one has to remain.
  ValuePtr maximum;
  MXPStatus status =
      BSCopyPropertyCFByCode(SettingsContext_GetTarget(context), MXPCode("maPr"), &maximum);
  if (status != kMXPStatus_NoError) return status;
  int64_t most = 0;
  // The status is passed on, so a value that can't be read as an integer fails the record and
  // doesn't turn into a maximum of 0.
  status = CFGetInt64(maximum.get(), &most);
  if (status != kMXPStatus_NoError) return status;
  record.limits(1, most)
      .supportsSelection()
      .field(Field(kMetaDataKey_Name, 9).sel(1).label("Prof.name"))
      .buttons("Prof.addbutton", "Prof.deletebutton")
      .defaultFor(kMetaDataKey_Name, Text("Prof.defaultname"), 16,
                  kSettingsDefaultValueType_ProfileName);
  return kMXPStatus_NoError;
}

MXPStatus PortMappings(SettingsContextRef context, Record& record) {
  ValuePtr network;
  // Read first because the network part becomes the literal default of the host field, so without
  // "dhBg" there is no record. The other defaults are placeholder texts and are marked as string
  // keys.
  const MXPStatus status = CopyDHCPNetworkPart(SettingsContext_GetTarget(context), &network);
  if (status != kMXPStatus_NoError) return status;
  record.limits(0, 100)
      .field(Field("description", 9).sel(1).label("description").formatKey("firewall.service"))
      .field(Field("udpPublicPorts", 9).label("udpPublicPorts").format(kFormatter_PortRanges, 64))
      .field(Field("tcpPublicPorts", 9).label("tcpPublicPorts").format(kFormatter_PortRanges, 64))
      .field(Field(kMetaDataKey_FirewallSingleHost, 11)
                 .label("hosts")
                 .format(kFormatter_IPv4Octets, kHostOctetLength))
      .field(Field("udpPrivatePorts", 9).label("udpPrivatePorts").format(kFormatter_PortRanges, 64))
      .field(Field("tcpPrivatePorts", 9).label("tcpPrivatePorts").format(kFormatter_PortRanges, 64))
      .field(Field("entryEnabled", 13).label("entryEnabled").defaultValue(MakeBoolean(true)))
      .buttons("fire.addbutton", "fire.deletebutton")
      .defaultFor("description", Text("fire.description.placeholder"), 16,
                  kSettingsDefaultValueType_StringKey)
      .defaultFor("tcpPublicPorts", Text("fire.publicTCPPort.placeholder"), 16,
                  kSettingsDefaultValueType_StringKey)
      .defaultFor("tcpPrivatePorts", Text("fire.privateTCPPort.placeholder"), 16,
                  kSettingsDefaultValueType_StringKey)
      .defaultFor(kMetaDataKey_FirewallSingleHost, network, 9, kSettingsDefaultValueType_Literal);
  return kMXPStatus_NoError;
}

MXPStatus Printers(SettingsContextRef context, Record& record) {
  // Without the "MuPr" feature the list holds at most one printer, with it up to 100. Neither case
  // has a minimum.
  const bool several = BSHasFeature(SettingsContext_GetTarget(context), MXPCode("MuPr"));
  record.limits(0, several ? 100 : 1)
      .field(Field("USB_PRINTER_NAME", 9).sel(1).label("PrinterName"))
      .field(Field("USB_PRINTER_MAKE_MODEL", 9).label("PrinterDescription").readOnly());
  return kMXPStatus_NoError;
}

MXPStatus ConnectionStatistics(Record& record) {
  // Has no limits, buttons or defaults, as the figures are shown and not edited.
  record
      .field(
          Field("quality", 2).label("connectionStats.Quality").formatKey("connectionStats.Quality"))
      .field(Field("transmitSpeed", 15)
                 .label("connectionStats.XmitSpeed")
                 .formatKey("connectionStats.XmitSpeed.format"));
  return kMXPStatus_NoError;
}

MXPStatus FirewallEntries(SettingsContextRef context, Record& record) {
  // Merges IPv4 port mappings and IPv6 firewall entries into one list. "firewallEntryIsIPv6" tells
  // them apart, and most other fields are shown for one value of it. Both the network part and the
  // service presets are fetched up front, so a failure leaves the record untouched.
  BSRef target = SettingsContext_GetTarget(context);
  ValuePtr network;
  const MXPStatus status = CopyDHCPNetworkPart(target, &network);
  if (status != kMXPStatus_NoError) return status;
  Ref<Array> services = BSSettings_CopySharedFirewallServices();
  if (!services) return kMXPStatus_NoMemory;
  // These two answers settle the family field: new entries default to IPv6 (1) whenever "6fwl"
  // applies, even if "fire" does too, and otherwise to IPv4 (0).
  const bool ipv6Applies = BSSettingAppliesByCode(target, MXPCode("6fwl"));
  const bool ipv4Applies = BSSettingAppliesByCode(target, MXPCode("fire"));
  const auto ipv6 = [](bool value) { return MakeBoolean(value); };

  // A named object instead of a chained temporary, because one of its properties is added
  // conditionally before it goes into the record.
  Field family("firewallEntryIsIPv6", 2);
  family.sel(2)
      .label("firewallEntryIsIPv6")
      .formatKey("firewallEntryIsIPv6")
      .defaultValue(MakeNumber(ipv6Applies ? 1 : 0))
      .readOnly();
  // With just one family available the field stays read-only for new entries as well, so an entry
  // of the other kind can't be chosen.
  if (ipv6Applies && ipv4Applies) family.overrideReadOnlyForNew();
  // The "type" field appears for new IPv4 entries alone and ties in with the presets added at the
  // end: choosing a service may change the other entries as well. The description has no condition
  // because both families use it.
  record.limits(0, 100)
      .field(family)
      .field(Field("type", 3)
                 .placeholder("CustomService")
                 .label("type")
                 .formatKey("firewall.service.")
                 .showOnlyForNew()
                 .changesAllKeysWithPresets()
                 .showIf("firewallEntryIsIPv6", ipv6(false)))
      .field(Field("description", 9).sel(1).label("description"))
      .field(Field("host", 9)
                 .label("hosts.ipv6")
                 .showIf("firewallEntryIsIPv6", ipv6(true))
                 .format(kFormatter_IPv6, 39))
      .field(Field("allowAll", 2)
                 .label("allowAll")
                 .formatKey("allowAll")
                 .defaultValue(MakeBoolean(false))
                 .showIf("firewallEntryIsIPv6", ipv6(true)));
  AddIPv6PortFields(record);
  // Public ports are marked as able to conflict, and the private ones in the later loop are not.
  // That difference is why the two pairs aren't handled in one loop, along with the host field
  // that has to appear between them.
  for (const char* ports : {"udpPublicPorts", "tcpPublicPorts"}) {
    record.field(Field(ports, 9)
                     .label(ports)
                     .canConflict()
                     .format(kFormatter_PortRanges, 64)
                     .showIf("firewallEntryIsIPv6", ipv6(false)));
  }
  record.field(Field(kMetaDataKey_FirewallSingleHost, 11)
                   .label("hosts")
                   .format(kFormatter_IPv4Octets, kHostOctetLength)
                   .showIf("firewallEntryIsIPv6", ipv6(false)));
  for (const char* ports : {"udpPrivatePorts", "tcpPrivatePorts"}) {
    record.field(Field(ports, 9)
                     .label(ports)
                     .format(kFormatter_PortRanges, 64)
                     .showIf("firewallEntryIsIPv6", ipv6(false)));
  }
  // The services array is moved into the record and must not be used below this point.
  record.presets(std::move(services))
      .buttons("bsFE.addbutton", "bsFE.deletebutton")
      .defaultFor(kMetaDataKey_FirewallSingleHost, network, 9, kSettingsDefaultValueType_Literal);
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus SettingsContext_CopyListMetaData(SettingsContextRef context, const char* key,
                                           Ref<Dictionary>* outRecord) {
  // Runs before the key is wrapped in a string_view, which must not be built from a null pointer.
  if (!context || !key || !outRecord) return kMXPStatus_BadArgument;
  const std::string_view name = key;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  // Applies to "bsBT" and "prnR" alone: their lists get a second level while the context is being
  // edited and a single one otherwise. The other templates have a fixed count.
  const int64_t editorLevels = SettingsContext_IsEditing(context) ? 2 : 1;
  MXPStatus status = kMXPStatus_NotFound;
  // Stays empty until a template is chosen. The status starts as kMXPStatus_NotFound and turns to
  // kMXPStatus_NoError only on paths that also call start(), so a successful status guarantees a
  // record to take from below.
  std::optional<Record> record;
  const auto start = [&](int64_t levels) -> Record& { return record.emplace(levels); };
  switch (code) {
    case MXPCode("pmTa"):
      status = LegacyPortMappings(start(2));
      break;
    case MXPCode("bsBT"):
      // This template is built in place and reads nothing from the device, so it has no status of
      // its own to return.
      status = kMXPStatus_NoError;
      start(editorLevels)
          .limits(0, 100)
          .field(Field("vantoID", 9).sel(1).label("bsBT.vantoID"))
          .field(Field("password", 5).label("bsBT.password"));
      break;
    case MXPCode("usrd"):
      status = FileSharingAccounts(start(2));
      break;
    case MXPCode("6fwl"):
      status = IPv6FirewallEntries(start(2));
      break;
    case MXPCode("tACL"):
      status = TimedAccessRules(start(2));
      break;
    case MXPCode("MaSt"):
      status = Disks(start(1));
      break;
    case MXPCode("DRes"):
      status = DHCPReservations(context, start(2));
      break;
    case MXPCode("Prof"):
      status = Profiles(context, start(2));
      break;
    case MXPCode("fire"):
      status = PortMappings(context, start(2));
      break;
    case MXPCode("prnR"):
      status = Printers(context, start(editorLevels));
      break;
    case MXPCode("bsFE"):
      status = FirewallEntries(context, start(2));
      break;
    default:
      // These keys are recognised by their full name, as no case above covers them. Both problem
      // lists share one template. Any other key leaves the status at kMXPStatus_NotFound.
      if (name == "problemCodes" || name == "problemCodes.ignored") {
        status = Problems(start(1));
      } else if (name == "connectionStats") {
        status = ConnectionStatistics(start(1));
      }
      break;
  }
  if (status != kMXPStatus_NoError) {
    // A key without a template is an ordinary answer and isn't logged. A device read that fails
    // with kMXPStatus_NotFound looks the same here and is returned without a log line too.
    if (status != kMXPStatus_NotFound) {
      WB_LOG(settings_protocol, kLogLevelError, "### list metadata of %s: %#m\n", key, status);
    }
    return status;
  }
  *outRecord = record->take();
  return *outRecord ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

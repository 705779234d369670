// Every key the shipped settings table makes a screen look up in the strings
// tables has its text: built on every device fixture, at both levels,
// editing or not, before and after the read and while a disk task runs, the
// screens' settings carry labels, localized placeholders, value format keys
// (with every value their setting can take), count keys, list-editor
// labels, buttons and default keys, section headers and footers and the
// problems' names and descriptions.
#include "core/platform/string_table_test_support.h"
#include "core/values/cf_build_format.h"
#include "core/values/property_list_file.h"
#include "device/bsref/bsref.h"
#include "settings/settings_decoration.h"
#include "settings/settings_list_metadata.h"
#include "settings/settings_possible_values.h"
#include "settings/settings_screens.h"
#include "settings/settings_shipped_test_support.h"
#include "settings/settings_values.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wb::settings_testing;

std::string Text(const wb::Value* value) { return value && value->asString() ? value->asString()->str() : ""; }

const wb::Array* ArrayAt(const wb::Dictionary* dict, const char* key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asArray() : nullptr;
}

int64_t Integer(const wb::Value* value, int64_t otherwise = -1) {
  int64_t number = otherwise;
  if (value && value->asNumber()) value->asNumber()->exactInt64(&number);
  return number;
}

// A value as a value name writes it: integers in decimal, Booleans as 0 or 1,
// texts as they stand; empty for anything else.
std::string ValueText(const wb::Value* value) {
  if (!value) return "";
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value() ? "1" : "0";
  if (value->asNumber()) {
    const int64_t number = Integer(value);
    return number >= 0 ? std::to_string(number) : "";
  }
  return Text(value);
}

// The key a format key gives for a value: a format key that starts with a
// dot follows the value, one that ends with a dot is followed by it, any
// other is joined to it by a dot.
std::string ValueKey(const std::string& formatKey, const std::string& value) {
  if (!formatKey.empty() && formatKey.front() == '.') return value + formatKey;
  if (!formatKey.empty() && formatKey.back() == '.') return formatKey + value;
  return formatKey + "." + value;
}

// The format keys a setting gives for its other values: a count key for
// none, one and more, the on and off forms of a summary, the status without
// and with problems, the file-sharing summary off and on.
std::vector<std::string> FormatKeyForms(const std::string& formatKey) {
  static const std::vector<std::vector<std::string>> kSuffixes = {{".0", ".1", ".2+"}, {".on", ".off"}};
  static const std::vector<std::vector<std::string>> kWhole = {{"sySt.ok", "sySt.issueCount"}, {"bsFS.0", "bsFS.1"}};
  for (const auto& forms : kWhole) {
    for (const std::string& form : forms)
      if (form == formatKey) return forms;
  }
  for (const auto& suffixes : kSuffixes) {
    for (const std::string& suffix : suffixes) {
      if (formatKey.size() <= suffix.size() || formatKey.compare(formatKey.size() - suffix.size(), suffix.size(), suffix)) continue;
      std::vector<std::string> forms;
      for (const std::string& other : suffixes) forms.push_back(formatKey.substr(0, formatKey.size() - suffix.size()) + other);
      return forms;
    }
  }
  return {formatKey};
}

// Placeholders whose text is the device's own (its name, its current DNS
// servers) are shown as they stand; only their fallback is a key.
bool PlaceholderIsDeviceText(const std::string& key, const std::string& placeholder) {
  static const std::set<std::string> kCodes = {"auNN", "waD1", "waD2", "6NS1", "6NS2"};
  const std::string code = key.size() >= 4 ? key.substr(key.size() - 4) : key;
  return kCodes.count(code) && placeholder != "placeholder.optional";
}

// The keys of the strings tables a built settings dictionary makes a screen
// look up, each with the place it was first met.
class KeyCollector {
 public:
  explicit KeyCollector(SettingsContextRef context) : m_context(context) {}

  const std::map<std::string, std::string>& keys() const { return m_keys; }

  // A key decorated on its own, whether or not the device shows it, so that
  // lists and counts the fixtures leave empty are named too.
  void decorated(const std::string& key, const std::string& where) {
    wb::Ref<wb::Dictionary> setting = wb::Dictionary::create();
    setting->set(kSettingsSettingKey_SettingKey, wb::MakeString(key));
    if (SettingsContext_DecorateSettingDict(m_context, nullptr, key.c_str(), setting.get()) == kMXPStatus_NoError)
      this->setting(setting.get(), where);
  }

  void settings(const wb::Dictionary* settings, const std::string& where) {
    ASSERT_TRUE(settings);
    const wb::Array* groups = ArrayAt(settings, kSettingsKey_GroupsArray);
    ASSERT_TRUE(groups) << where;
    for (const wb::ValuePtr& group : *groups) {
      const wb::Dictionary* dict = group->asDictionary();
      sections(ArrayAt(dict, kSettingsGroupKey_SectionsArray),
               where + "/group " + std::to_string(Integer(dict->get(kSettingsGroupKey_Group))));
    }
  }

  void add(const std::string& key, const std::string& where) {
    if (!key.empty()) m_keys.emplace(key, where);
  }

 private:
  void sections(const wb::Array* sections, const std::string& where) {
    if (!sections) return;
    for (const wb::ValuePtr& element : *sections) {
      const wb::Dictionary* section = element->asDictionary();
      add(Text(section->get(kSettingsSectionKey_HeaderKey)), where + " header");
      add(Text(section->get(kSettingsSectionKey_FooterKey)), where + " footer");
      const wb::Array* settings = ArrayAt(section, kSettingsSectionKey_SettingsArray);
      if (!settings) continue;
      for (const wb::ValuePtr& setting : *settings) this->setting(setting->asDictionary(), where);
    }
  }

  void setting(const wb::Dictionary* setting, const std::string& where) {
    const std::string key = Text(setting->get(kSettingsSettingKey_SettingKey));
    const std::string at = where + "/" + key;
    const wb::Value* value = setting->get(kSettingsSettingKey_Value);
    const int64_t uiType = Integer(setting->get(kSettingsSettingKey_UIType));
    add(Text(setting->get(kSettingsSettingKey_LabelKey)), at + " label");

    const std::string placeholder = Text(setting->get(kSettingsSettingKey_ValuePlaceholder));
    const wb::Value* localized = setting->get(kSettingsSettingKey_ValuePlaceholderIsLocalized);
    if (localized && localized->asBoolean() && localized->asBoolean()->value() &&
        !PlaceholderIsDeviceText(key, placeholder)) {
      add(placeholder, at + " placeholder");
    }

    // The product name stands in the format key of the product itself.
    const std::string formatKey =
        SettingKey_GetPropertyCode(key) == MXPCode("syWV") ? "" : Text(setting->get(kSettingsSettingKey_ValueFormatKey));
    if (uiType == eSettingsUIType_PopUp || uiType == eSettingsUIType_Choice) {
      // A choice shows "<format key>.<value>", by default the setting's value name.
      const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
      const std::string names = !formatKey.empty() ? formatKey : code ? FourCCToNSString(code)->str() : "";
      if (!names.empty()) valueNames(names, key.c_str(), nullptr, {value}, at + " value");
    } else {
      for (const std::string& form : FormatKeyForms(formatKey)) add(form, at + " format");
    }

    const wb::Value* metadata = setting->get(kSettingsSettingKey_ValueMetaData);
    if (metadata && metadata->asDictionary()) listEditor(key, metadata->asDictionary(), value, at);
    if (key == "connectedClients" || key == "connectedClientsData") {
      wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
      info->set("subPropID", wb::MakeString("connectedClientList"));
      subproperties(info.get(), at);
    }
    sections(ArrayAt(setting, kSettingsSettingKey_MoreValue_SectionsArray), at);
  }

  // "<names>.<value>" for every possible value of the setting (or of one
  // field of its entries) and for the values shown.
  void valueNames(const std::string& names, const char* key, const char* field,
                  const std::vector<const wb::Value*>& shown, const std::string& where) {
    wb::Ref<wb::Array> possible;
    if (SettingsContext_CopyPossibleValues(m_context, key, field, true, &possible) == kMXPStatus_NoError && possible) {
      for (const wb::ValuePtr& value : *possible) add(ValueKey(names, ValueText(value.get())), where);
    }
    for (const wb::Value* value : shown) {
      // A Boolean choice shows either of its values.
      const std::vector<std::string> texts =
          value && value->asBoolean() ? std::vector<std::string>{"0", "1"} : std::vector<std::string>{ValueText(value)};
      for (const std::string& text : texts)
        if (!text.empty()) add(ValueKey(names, text), where);
    }
  }

  // A list editor's fields, buttons and defaults; `entries` are the
  // setting's entries as shown.
  void listEditor(const std::string& key, const wb::Dictionary* record, const wb::Value* entries,
                  const std::string& where) {
    for (const char* button : {kSettingsKey_MetaData_AddButtonDict, kSettingsKey_MetaData_DeleteButtonDict}) {
      const wb::Value* dict = record->get(button);
      if (dict && dict->asDictionary()) add(Text(dict->asDictionary()->get(kSettingsSettingKey_Value)), where + " button");
    }
    const wb::Value* defaults = record->get(kSettingsKey_MetaData_DefaultValueDict);
    if (defaults && defaults->asDictionary()) {
      for (const auto& entry : *defaults->asDictionary()) {
        const wb::Dictionary* dict = entry.value->asDictionary();
        const int64_t type = Integer(dict->get(kSettingsKey_MetaData_DefaultValueType));
        if (type == kSettingsDefaultValueType_StringKey || type == kSettingsDefaultValueType_ProfileName)
          add(Text(dict->get(kSettingsSettingKey_Value)), where + " default");
      }
    }
    const wb::Array* list = entries ? entries->asArray() : nullptr;
    const wb::Array* fields = ArrayAt(record, kSettingsKey_MetaData_Array);
    if (!fields) return;
    for (const wb::ValuePtr& element : *fields) {
      const wb::Dictionary* field = element->asDictionary();
      const std::string name = Text(field->get(kSettingsKey_MetaData_DictionaryKey));
      const std::string at = where + "." + name;
      const std::string label = Text(field->get(kSettingsSettingKey_LabelKey));
      const std::string formatKey = Text(field->get(kSettingsSettingKey_ValueFormatKey));
      add(label, at + " label");
      add(Text(field->get(kSettingsSettingKey_ValuePlaceholder)), at + " placeholder");
      std::vector<const wb::Value*> shown;
      if (list) {
        for (const wb::ValuePtr& entry : *list) {
          if (entry->asDictionary() && entry->asDictionary()->get(name)) shown.push_back(entry->asDictionary()->get(name));
        }
      }
      const int64_t uiType = Integer(field->get(kSettingsSettingKey_UIType));
      wb::Ref<wb::Array> possible;
      const bool named = SettingsContext_CopyPossibleValues(m_context, key.c_str(), name.c_str(), true, &possible) ==
                         kMXPStatus_NoError;
      if (name == "kMetaDataKey_ProblemDesc") {
        problems(list, at);
      } else if ((named && uiType != eSettingsUIType_Text) || uiType == eSettingsUIType_PopUp ||
                 uiType == eSettingsUIType_Choice) {
        // Choices, and fields whose values have names (the services of a
        // firewall entry, the days of an access time).
        const bool choice = uiType == eSettingsUIType_PopUp || uiType == eSettingsUIType_Choice;
        valueNames(formatKey.empty() ? label : formatKey, key.c_str(), name.c_str(),
                   choice ? shown : std::vector<const wb::Value*>{}, at + " value");
      } else {
        for (const std::string& form : FormatKeyForms(formatKey)) add(form, at + " format");
      }
      const wb::Value* nested = field->get(kSettingsSettingKey_ValueMetaData);
      if (nested && nested->asDictionary()) {
        for (const wb::Value* value : shown.empty() ? std::vector<const wb::Value*>{nullptr} : shown)
          listEditor(name, nested->asDictionary(), value, at);
      }
    }
  }

  // A problem is named by its code and explained by "<code>.description";
  // a code the program does not know by the "too new" texts.
  void problems(const wb::Array* records, const std::string& where) {
    if (!records) return;
    for (const wb::ValuePtr& element : *records) {
      const wb::Dictionary* record = element->asDictionary();
      const wb::Value* unknown = record->get("kMetaDataKey_ProblemLaunchStore");
      const std::string code =
          unknown && unknown->asBoolean() && unknown->asBoolean()->value() ? "tooNew" : Text(record->get("kMetaDataKey_ProblemDesc"));
      add(code, where + " problem");
      add(code + ".description", where + " problem");
    }
  }

  // The rows of a client list and of each client's details.
  void subproperties(const wb::Dictionary* info, const std::string& where) {
    wb::Ref<wb::Array> rows;
    if (SettingsContext_CopyPossibleSubpropertyValues(m_context, info, false, &rows) != kMXPStatus_NoError || !rows) return;
    const bool clientList = Text(info->get("subPropID")) == "connectedClientList";
    for (const wb::ValuePtr& element : *rows) {
      const wb::Dictionary* row = element->asDictionary();
      const std::string label = Text(row->get(kSettingsSettingKey_LabelKey));
      const std::string at = where + " " + Text(info->get("subPropID")) + "/" + label;
      const std::string formatKey = Text(row->get(kSettingsSettingKey_ValueFormatKey));
      // A client's row is labelled by its name.
      if (!clientList) add(label, at + " label");
      const int64_t uiType = Integer(row->get(kSettingsSettingKey_UIType));
      if ((uiType == eSettingsUIType_PopUp || uiType == eSettingsUIType_Choice) && !formatKey.empty()) {
        add(ValueKey(formatKey, ValueText(row->get(kSettingsSettingKey_Value))), at + " value");
      } else {
        add(formatKey, at + " format");
      }
      const wb::Value* next = row->get("subPropertyInfo");
      if (next && next->asDictionary()) subproperties(next->asDictionary(), at);
    }
  }

  SettingsContextRef m_context;
  std::map<std::string, std::string> m_keys;
};

// Answers what the device model does not hold as the document's value
// delegate does: two clients, one on the guest network, the password
// prompt and the missing-device view.
MXPStatus ScreenDelegate(void*, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
  const std::string key = Text(params->get(kSettingsCallbackParamKey_SettingKey));
  if (key == "connectedClients") {
    // A number ends where the next key begins.
    return CFCreateWithFormat(outValue,
                              "{00:11:22:33:44:a1={hostname=one;quality=%itxrate=%irssi=%iphy_mode=n;addr=10.0.1.2;"
                              "macAddress=00:11:22:33:44:a1;guest=%i}00:11:22:33:44:a2={addr=10.0.1.3;quality=%i}}",
                              3, 54, -60, 1, 0);
  }
  if (key == "enterBasePassword" || key == "deviceNotFound") {
    *outValue = wb::MakeString(key == "deviceNotFound" ? "Recorded Name" : "");
    return kMXPStatus_NoError;
  }
  return kMXPStatus_NotFound;
}

// The setting keys and the section headers and footers of the shipped
// table, nested sections included.
void TableKeys(const wb::Value* value, std::set<std::string>* outSettings, std::set<std::string>* outTexts) {
  if (const wb::Array* list = value->asArray()) {
    for (const wb::ValuePtr& element : *list) {
      if (element->asString()) outSettings->insert(element->asString()->str());
      TableKeys(element.get(), outSettings, outTexts);
    }
  } else if (const wb::Dictionary* dict = value->asDictionary()) {
    for (const auto& entry : *dict) {
      const std::string name = Text(entry.key.get());
      if (name == "header" || name == "footer") outTexts->insert(Text(entry.value.get()));
      if (name == "setting") outSettings->insert(Text(entry.value.get()));
      TableKeys(entry.value.get(), outSettings, outTexts);
    }
  }
}

struct ShippedTableKeys {
  std::set<std::string> settings, texts;
};
const ShippedTableKeys& ShippedKeys() {
  static const ShippedTableKeys keys = [] {
    ShippedTableKeys found;
    if (const wb::Ref<wb::Dictionary> table = ReadShippedTable()) TableKeys(table.get(), &found.settings, &found.texts);
    return found;
  }();
  return keys;
}

// The keys of every level the shipped table builds for a fixture in a state.
void CollectKeys(const ShippedFixture& fixture, ShippedDeviceState state, std::map<std::string, std::string>* outKeys) {
  ShippedScreen screen(fixture, state, ScreenDelegate, nullptr);
  SettingsContextRef context = screen.context();
  ASSERT_TRUE(context);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string where = std::string(fixture.name) + (fixture.busy ? " busy " : " ") + ShippedDeviceStateName(state);
  KeyCollector collector(context);
  for (auto [level, editing] : {std::pair{1u, false}, std::pair{3u, false}, std::pair{3u, true}}) {
    ASSERT_EQ(SettingsContext_SetLevel(context, level), kMXPStatus_NoError);
    SetEditingFlag(context, editing);
    wb::Ref<wb::Dictionary> settings;
    ASSERT_EQ(SettingsContext_CopyAllSettings(context, &settings), kMXPStatus_NoError) << where;
    collector.settings(settings.get(), where + " level " + std::to_string(level) + (editing ? " editing" : ""));
  }
  for (const std::string& key : ShippedKeys().settings) collector.decorated(key, where + " " + key + " alone");
  outKeys->insert(collector.keys().begin(), collector.keys().end());
}

TEST(ShippedSettingsStrings, EveryKeyTheScreensLookUpHasAText) {
  ASSERT_FALSE(ShippedKeys().settings.empty());
  std::map<std::string, std::string> keys;
  for (const std::string& text : ShippedKeys().texts) keys.emplace(text, "the table's sections");
  for (const ShippedFixture& fixture : kShippedFixtures) {
    for (ShippedDeviceState state : {ShippedDeviceState::NotRead, ShippedDeviceState::Read, ShippedDeviceState::DiskTask}) {
      CollectKeys(fixture, state, &keys);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // What the collection must have met for it to mean anything.
  for (const char* expected : {"syNm", "usrd.count.2+", "usrd.count.0", "bsRC.1000", "DHCPPrivateRange.2",
                               "Account.access", "usrd.fileSharingAccess.2", "usrd.addbutton", "usrd.defaultname",
                               "firewall.service.FTP Access", "waNL.description", "tooNew", "connectedClient.name",
                               "connectionStats.Quality.3", "guestLabel", "timedesc.day.127", "ipAddress.placeholder",
                               "header.general.baseStation"}) {
    EXPECT_TRUE(keys.count(expected)) << "not collected: " << expected;
  }

  const auto tables = wb::testing::StringTable_ReadAll(WB_SOURCE_DIR "/resources");
  ASSERT_TRUE(tables.count("WaveboxSettings"));
  std::set<std::string> gaps;
  for (const auto& row : wb::testing::StringTable_ReadList(WB_SOURCE_DIR "/core/platform/testdata/string_tables/absent.txt"))
    if (row.size() == 2 && row[0] == "WaveboxSettings") gaps.insert(row[1]);
  ASSERT_FALSE(gaps.empty());
  std::string missing;
  size_t count = 0;
  for (const auto& [key, where] : keys) {
    // The deliberate gaps fall back to another key or to the guest network's table.
    if (tables.at("WaveboxSettings").texts.count(key) || gaps.count(key)) continue;
    missing += "\n  " + key + "  (" + where + ")";
    ++count;
  }
  EXPECT_EQ(count, 0u) << count << " of " << keys.size() << " keys have no text:" << missing;
}

}  // namespace

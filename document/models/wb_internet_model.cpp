/*
 * Holds the Internet connection settings of a base station as observable properties: WAN
 * addresses, DNS, connection method, PPPoE, IPv6 and wide-area registration. A load reads the
 * settings into the model and its owned options object, with the reactions switched off by the
 * loading flag. After that, the model observes its own key paths, and a change of method, IPv6
 * configuration, mode or sharing recomputes the flags that show or enable dependent fields. Some
 * of these reactions write settings at once, while saveData writes the full set. The adjust steps
 * read flags set by earlier steps, so their order matters.
 */
#include "document/models/wb_internet_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "document/models/model_values.h"
#include "setup/controllers/wb_setup_controller.h"

#include <iterator>
#include <utility>

WB_LOG_CATEGORY_DEFINE(model_internet, "model_internet", kLogLevelNotice, 0);

namespace {

// These paths are both registered with the observer and compared for equality in
// observeValueForKeyPath, so the two uses have to share one text. Paths through internetOptions
// follow whichever options object the model holds at the time.
constexpr char kSelfConnectionMethod[] = "self.connectionMethod";
constexpr char kSelfWanIPAddress[] = "self.wanIPAddress";
constexpr char kSelfIPv6Config[] = "self.internetOptions.ipv6Config";
constexpr char kSelfIPv6Mode[] = "self.internetOptions.ipv6Mode";
constexpr char kSelfShareIPv6[] = "self.internetOptions.shareIPv6Connection";
constexpr char kSelfIPv6WANAddress[] = "self.internetOptions.ipv6WANAddress";
constexpr char kSelfIPv6CurrentWANAddress[] = "self.internetOptions.ipv6CurrentWANAddress";
constexpr char kSelfCanShowWideArea[] = "self.canShowWideAreaHailnetUI";
constexpr char kSelfEnableWideArea[] = "self.internetOptions.enableWideAreaHailnet";

// The model's own observations, with the options each needs.
struct OwnObservation {
  const char* path;
  uint32_t options;
};
// Only the connection method asks for the old value, because connectionMethodChangedFrom has to
// tell a move from static to DHCP apart from other moves to DHCP. The constructor and destructor
// both walk this table, so an entry added here is registered and removed without further code.
constexpr OwnObservation kOwnObservations[] = {
    {kSelfConnectionMethod, kKeyValueObservingOption_New | kKeyValueObservingOption_Old},
    {kSelfWanIPAddress, kKeyValueObservingOption_New},
    {kSelfIPv6Config, kKeyValueObservingOption_New},
    {kSelfIPv6Mode, kKeyValueObservingOption_New},
    {kSelfShareIPv6, kKeyValueObservingOption_New},
    {kSelfIPv6WANAddress, kKeyValueObservingOption_New},
    {kSelfIPv6CurrentWANAddress, kKeyValueObservingOption_New},
    {kSelfCanShowWideArea, kKeyValueObservingOption_New},
    {kSelfEnableWideArea, kKeyValueObservingOption_New},
};

// A fixed list of setting codes, handed out by internetOptionsSettingsToValidate in this order. It
// does not depend on the current configuration or on what the device supports.
constexpr const char* kSettingsToValidate[] = {"bs6C", "bs6M", "bs6S", "6Lad", "6Wad",
                                               "6Wgw", "bs6P", "6Wte", "bsPC", "peID",
                                               "wbEn", "wbHN", "wbHU", "wbHP"};

// An address text the WAN display treats as none: null, empty or "::".
bool _IsNoAddress(const QString& text) { return text.isEmpty() || text == QLatin1String("::"); }

// An invalid variant becomes a null string, not merely an empty one. The WAN address reaction
// tests for null, and writeText turns null into empty text before writing.
QString _VariantText(const QVariant& value) {
  return value.isValid() ? value.toString() : QString();
}

// Calls the setter only when the flag really changes, so the adjust steps can run repeatedly
// without setting the same value again. The setter is passed as a member pointer, which lets one
// helper serve each of the flags.
bool _SetFlag(bool current, bool wanted, WBInternetOptions* options,
              void (WBInternetOptions::*setter)(bool)) {
  if (current != wanted) (options->*setter)(wanted);
  return wanted;
}

}  // namespace

// The options are created in the initializer list, before the observers are added, because most of
// the observed paths run through them.
WBInternetModel::WBInternetModel(QObject* parent)
    : WBDataModel(parent), m_internetOptions(std::make_unique<WBInternetOptions>()) {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  for (const OwnObservation& observation : kOwnObservations) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(observation.path), observation.options);
  }
  // The options and the IPv6 address shown from them are not edits of the
  // model: putting back the options of a cancelled sheet changes both.
  startObservingModelChangePropertiesWithIgnoreList(
      {QStringLiteral("internetOptions"), QStringLiteral("ipv6WANAddressToDisplay")});
}

// Observers are removed in the destructor body, while the options and the other members still
// exist; members are destroyed only after the body ends.
WBInternetModel::~WBInternetModel() {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
  for (const OwnObservation& observation : kOwnObservations) {
    KeyValue_RemoveObserver(this, this, QString::fromLatin1(observation.path));
  }
}

// Fields are assigned directly, so no change signals are sent for them. The dynamic addresses, the
// IPv6 address to display and the two wide-area support flags are not carried over. A field added
// to the model has to be added here as well if copies are to keep it.
std::unique_ptr<WBInternetModel> WBInternetModel::copy() const {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  auto copy = std::make_unique<WBInternetModel>();
  copy->m_configureViaValues = m_configureViaValues;
  copy->m_ipv6WANModes = m_ipv6WANModes;
  copy->m_pppoeConnectionStyleValues = m_pppoeConnectionStyleValues;
  copy->m_pppoeIdleDisconnectValues = m_pppoeIdleDisconnectValues;
  copy->m_ipv6ConfigurationMethods = m_ipv6ConfigurationMethods;
  copy->m_wanIPAddress = m_wanIPAddress;
  copy->m_connectionMethod = m_connectionMethod;
  copy->m_subnetMask = m_subnetMask;
  copy->m_routerAddress = m_routerAddress;
  copy->m_primaryDNSServer = m_primaryDNSServer;
  copy->m_secondaryDNSServer = m_secondaryDNSServer;
  copy->m_wanDomainName = m_wanDomainName;
  copy->m_currentPrimaryDNSServer = m_currentPrimaryDNSServer;
  copy->m_currentSecondaryDNSServer = m_currentSecondaryDNSServer;
  copy->m_currentWANDomainName = m_currentWANDomainName;
  copy->m_ipv6PrimaryDNSAddress = m_ipv6PrimaryDNSAddress;
  copy->m_ipv6SecondaryDNSAddress = m_ipv6SecondaryDNSAddress;
  copy->m_ipv6CurrentPrimaryDNSAddress = m_ipv6CurrentPrimaryDNSAddress;
  copy->m_ipv6CurrentSecondaryDNSAddress = m_ipv6CurrentSecondaryDNSAddress;
  copy->m_pppoeAccountName = m_pppoeAccountName;
  copy->m_pppoeAccountPassword = m_pppoeAccountPassword;
  copy->m_pppoeServiceName = m_pppoeServiceName;
  copy->m_connected = m_connected;
  // With the copy's reactions off: they would fill what is not copied.
  copy->m_loadingData = true;
  // The options are copied deeply, so edits to the copy leave this model's options alone.
  // release() gives up the pointer because setInternetOptions takes ownership of it. A model
  // without options yields a copy without options.
  copy->setInternetOptions(m_internetOptions ? m_internetOptions->copy().release() : nullptr);
  copy->m_loadingData = false;
  return copy;
}

// --- The model protocol ---

void WBInternetModel::loadData() {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  setLoadingData(true);
  fullLoad();
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
  setLoadingData(false);
}

bool WBInternetModel::implements(WBDataModel::Operation operation) const {
  return operation == WBDataModel::Operation::LoadDataFromDataSource;
}

// Fills a small part of the model from a data source instead of the base station settings. A null
// source leaves the model as it is, but a key that fails or has no value gives a null text, which
// clears the property it feeds.
void WBInternetModel::loadDataFromDataSource(WBModelDataSource* source) {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  if (!source) return;
  auto text = [source](const char* key) {
    wb::ValuePtr value;
    if (source->getValueForSettingKey(&value, key) != kMXPStatus_NoError || !value)
      return QString();
    return ModelValue_ToVariant(value.get()).toString();
  };
  setRouterAddress(text("waRA"));
  QString primary = text("waC1");
  // The current server wins and the configured one is the fallback. With waC1 empty and waD1
  // holding an address, the primary server becomes the waD1 address; with both filled, waD1 is not
  // even read. The secondary server follows the same rule with waC2 and waD2.
  setPrimaryDNSServer(primary.isEmpty() ? text("waD1") : primary);
  QString secondary = text("waC2");
  setSecondaryDNSServer(secondary.isEmpty() ? text("waD2") : secondary);
  setCurrentWANDomainName(text("waCD"));
  wb::ValuePtr connected;
  // Connected is true only if the read succeeds, a value comes back and that value converts to
  // true. A failed read therefore counts as not connected.
  const bool haveConnected =
      source->getValueForSettingKey(&connected, "connected") == kMXPStatus_NoError && connected;
  setConnected(haveConnected && ModelValue_ToVariant(connected.get()).toBool());
}

// Reads the settings in an order that later steps rely on: the connection method and the feature
// flags come before the IPv6 setup, and the sharing state comes before the fields whose visibility
// depends on it. loadData calls it with the reactions off.
void WBInternetModel::fullLoad() {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) {
    WB_LOG(model_internet, kLogLevelError, "### load without options\n");
    return;
  }
  // A reload is no edit of the options: they count edits again once loaded.
  options->setDataLoaded(false);

  // 1-2. The WAN addresses, DNS servers and domain.
  const QString wanIP = textForBSSetting("waIP");
  setWanIPAddress(wanIP);
  // The dynamic copies keep the last address that was not empty. If waIP reads as empty,
  // wanIPAddress is cleared but dynamicWanIPAddress still holds the earlier one. Mask and router
  // are treated alike.
  if (!wanIP.isEmpty()) setDynamicWanIPAddress(wanIP);
  const QString mask = textForBSSetting("waSM");
  setSubnetMask(mask);
  if (!mask.isEmpty()) setDynamicSubnetMask(mask);
  const QString router = textForBSSetting("waRA");
  setRouterAddress(router);
  if (!router.isEmpty()) setDynamicRouterAddress(router);
  setPrimaryDNSServer(textForBSSetting("waD1"));
  setSecondaryDNSServer(textForBSSetting("waD2"));
  setWanDomainName(textForBSSetting("waDN"));
  setCurrentPrimaryDNSServer(textForBSSetting("waC1"));
  setCurrentSecondaryDNSServer(textForBSSetting("waC2"));
  setCurrentWANDomainName(textForBSSetting("waCD"));

  // 3-4. The method, and what the device supports.
  setUpConfigureViaValues();
  const bool ipv6 = hasFeature("ip6N");
  options->setIpv6Supported(ipv6);
  // Native IPv6 over PPPoE needs both features. Set before setUpIPv6ConfigurationMethods, which
  // reads this flag.
  options->setNativeIPv6PPPoESupported(ipv6 && hasFeature("PPE6"));

  // 5. IPv6.
  if (ipv6) {
    setUpIPv6ConfigurationMethods();
    // The mode as setUpIPv6ConfigurationMethods has just read it from bs6M. It decides below
    // whether the stored sharing value is used.
    const uint32_t loadedMode = options->ipv6Mode();
    options->setIpv6WANAddress(textForBSSetting("6Wad"));
    options->setIpv6RouterAddress(textForBSSetting("6Wgw"));
    const BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
    // Comes before the sharing adjustment, whose native branch reads this flag; with an outdated
    // value it would offer or hide sharing wrongly.
    options->setIpv6RouterModeSupported(BSIsPropertySupported(ref, MXPCode("bs6S")));
    adjustShowIPv6ConnectionSharingForIPv6ConfigIpv6Mode(options->ipv6Config(),
                                                         options->ipv6Mode());
    // In tunnel mode the sharing state chosen by the adjustment above stands, and bs6S is not
    // read. In other modes the stored value replaces it, provided the device supports the setting;
    // any number but 0 means shared.
    if (loadedMode != kIPv6Mode_Tunnel && options->ipv6RouterModeSupported()) {
      options->setShareIPv6Connection(valueForBSSetting(MXPCode("bs6S")).toLongLong() != 0);
    }
    options->setIpV6PrefixDelegation(textForBSSetting("bs6P"));
    setIpv6PrimaryDNSAddress(textForBSSetting("6NS1"));
    setIpv6SecondaryDNSAddress(textForBSSetting("6NS2"));
    options->setIpV6LANIPAddress(textForBSSetting("6Lad"));
    const bool gateway2 = hasFeature("i6G2");
    options->setIpv6Gateway2Supported(gateway2);
    // The current IPv6 values are separate from the configured ones above and are read only from
    // devices with this feature. saveData does not write them back.
    if (gateway2) {
      options->setIpv6CurrentWANAddress(textForBSSetting("6CWa"));
      options->setIpv6CurrentRouterAddress(textForBSSetting("6CWg"));
      options->setIpV6CurrentPrefixDelegation(textForBSSetting("bsCP"));
      setIpv6CurrentPrimaryDNSAddress(textForBSSetting("6NSa"));
      setIpv6CurrentSecondaryDNSAddress(textForBSSetting("6NSb"));
      options->setIpV6CurrentLANIPAddress(textForBSSetting("6CLa"));
    }
    options->setIpv6TunnelRemoteAddress(textForBSSetting("6Wte"));
    // Follows the sharing state, which is final only at this point, as does the LAN address
    // adjustment after it.
    options->setShowIPv6PrefixDelegation(options->shareIPv6Connection());
    adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(
        options->ipv6Config(), options->ipv6Mode(), options->shareIPv6Connection());
  } else {
    options->setIpv6Gateway2Supported(false);
  }

  // 6. The IPv6 WAN address shown.
  adjustIPv6WANAddressToDisplayForIPv6ConfigIpv6WANAddressIpv6CurrentWANAddress(
      options->ipv6Config(), options->ipv6WANAddress(), options->ipv6CurrentWANAddress());

  // 7-8. PPPoE.
  const QVariant style = valueForBSSetting(MXPCode("bsPC"));
  // Hidden values are not asked for in the PPPoE menus, so the last argument, the current value,
  // plays no part and is passed as 0.
  setPppoeConnectionStyleValues(menuItemsForSetting("bsPC", false, 0));
  options->setPppoeConnectionStyle(style.toLongLong());
  setPppoeIdleDisconnectValues(menuItemsForSetting("peID", false, 0));
  // Kept as the variant that was read, and saveData passes the same variant back without
  // converting it.
  options->setPppoeIdleDisconnect(valueForBSSetting(MXPCode("peID")));
  setPppoeAccountName(textForBSSetting("peUN"));
  setPppoeAccountPassword(textForBSSetting("pePW"));
  setPppoeServiceName(textForBSSetting("peSN"));

  // 9-11. Wide-area registration.
  const bool wideArea = hasFeature("wHLN");
  setWideAreaHailnetSupported(wideArea);
  // Without wide-area support the load ends here. The options still have to be marked as loaded on
  // this path, or later edits to them would not count.
  if (!wideArea) {
    setCanShowWideAreaHailnetUI(false);
    options->setDataLoaded(true);
    return;
  }
  const BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
  setCanShowWideAreaHailnetUI(BSSettingAppliesByCode(ref, MXPCode("wbEn")));
  // The switch and account are read only when the setting applies to this device; otherwise the
  // options keep what they held.
  if (m_canShowWideAreaHailnetUI) {
    options->setEnableWideAreaHailnet(valueForBSSetting(MXPCode("wbEn")).toBool());
    options->setWideAreaHailnetHostname(textForBSSetting("wbHN"));
    options->setWideAreaHailnetUsername(textForBSSetting("wbHU"));
    options->setWideAreaHailnetPassword(textForBSSetting("wbHP"));
  }
  options->setResizeSheet(true);
  options->setDataLoaded(true);
}

// Writes the model back to the settings and stops at the first tested write that fails. Nothing
// already written is undone, so false can mean a partly written set. A result of true says nothing
// about the IPv6 writes whose status is not looked at.
bool WBInternetModel::saveData() {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return false;
  // 1-2. Addresses, DNS, method and the PPPoE account: each tested.
  if (m_connectionMethod == kInternetConnectionMethod_Static) {
    if (writeText("waIP", m_wanIPAddress) != kMXPStatus_NoError) return false;
    if (writeText("waSM", m_subnetMask) != kMXPStatus_NoError) return false;
    if (writeText("waRA", m_routerAddress) != kMXPStatus_NoError) return false;
  }
  // The pairs hold pointers to the members, so the texts are not copied just to be looped over.
  for (const auto& [code, text] :
       {std::pair{"waD1", &m_primaryDNSServer}, std::pair{"waD2", &m_secondaryDNSServer},
        std::pair{"waDN", &m_wanDomainName}}) {
    if (writeText(code, *text) != kMXPStatus_NoError) return false;
  }
  if (writeValue("bsIC", QVariant::fromValue(m_connectionMethod)) != kMXPStatus_NoError)
    return false;
  for (const auto& [code, text] :
       {std::pair{"peUN", &m_pppoeAccountName}, std::pair{"pePW", &m_pppoeAccountPassword},
        std::pair{"peSN", &m_pppoeServiceName}}) {
    if (writeText(code, *text) != kMXPStatus_NoError) return false;
  }

  // 3. IPv6: only the configuration and the mode are tested.
  options->setIpv6Supported(hasFeature("ip6N"));
  if (options->ipv6Supported()) {
    const uint32_t config = options->ipv6Config();
    const uint32_t mode = options->ipv6Mode();
    if (writeValue("bs6C", QVariant::fromValue<qint64>(config)) != kMXPStatus_NoError) return false;
    // A link-local configuration has no choice of mode, so bs6M keeps its stored value.
    if (config != kIPv6Config_LinkLocal) {
      if (writeValue("bs6M", QVariant::fromValue<qint64>(mode)) != kMXPStatus_NoError) return false;
    }
    // Sharing is written only where it is a real choice, which is native mode with the control
    // shown. In tunnel mode it is forced on by the adjustment, so there is no user choice to
    // store.
    if (options->showIPv6ConnectionSharing() && mode == kIPv6Mode_Native &&
        config != kIPv6Config_LinkLocal) {
      writeValue("bs6S", QVariant(options->shareIPv6Connection()));
    }
    // The LAN address can be entered only with a manual configuration and sharing on; otherwise
    // 6Lad is not touched.
    if (options->canEnterIPv6LANIPAddress()) writeText("6Lad", options->ipV6LANIPAddress());
    writeText("6Wad", options->ipv6WANAddress());
    writeText("6Wgw", options->ipv6RouterAddress());
    writeText("bs6P", options->ipV6PrefixDelegation());
    writeText("6NS1", m_ipv6PrimaryDNSAddress);
    writeText("6NS2", m_ipv6SecondaryDNSAddress);
    if (config != kIPv6Config_LinkLocal && mode == kIPv6Mode_Tunnel) {
      writeText("6Wte", options->ipv6TunnelRemoteAddress());
    }
  }

  // 4. PPPoE connection.
  if (writeValue("bsPC", QVariant::fromValue(options->pppoeConnectionStyle())) !=
      kMXPStatus_NoError)
    return false;
  if (writeValue("peID", options->pppoeIdleDisconnect()) != kMXPStatus_NoError) return false;

  // 5. The wide-area switch goes through the settings protocol, which
  // answers a applied value with -7790 (it refreshes the settings).
  if (!setupController()) return false;
  wb::ValuePtr enable = wb::MakeBoolean(options->enableWideAreaHailnet());
  const MXPStatus status = setupController()->setValueForSettingKey(enable.get(), "wbEn");
  // Any other status ends the save as failed, kMXPStatus_NoError included, so this test differs
  // from the ones above.
  if (status != kMXPStatus_SettingsChanged) {
    WB_LOG(model_internet, kLogLevelError, "### set wbEn: %#m\n", status);
    return false;
  }
  // 6. Its account, when it is on.
  if (!options->enableWideAreaHailnet()) return true;
  if (writeText("wbHN", options->wideAreaHailnetHostname()) != kMXPStatus_NoError) return false;
  if (writeText("wbHU", options->wideAreaHailnetUsername()) != kMXPStatus_NoError) return false;
  if (writeText("wbHP", options->wideAreaHailnetPassword()) != kMXPStatus_NoError) return false;
  return true;
}

// Built on the first call and kept, so later calls return the same array. Callers share it and
// should not change it.
wb::Ref<wb::Array> WBInternetModel::internetOptionsSettingsToValidate() {
  if (!m_settingsToValidate) {
    m_settingsToValidate = wb::Array::create(true, std::size(kSettingsToValidate));
    // Each four-letter code is stored as its number, not as text.
    for (const char* code : kSettingsToValidate)
      m_settingsToValidate->append(wb::MakeNumber(int64_t{FourCCFromNSString(code)}));
  }
  return m_settingsToValidate;
}

// --- Steps ---

void WBInternetModel::setUpConfigureViaValues() {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  QStringList titles;
  if (setupController()) {
    if (wb::Ref<wb::Array> values =
            setupController()->possibleValuesForSettingKeyAndMetadataKey("bsIC", nullptr, false)) {
      for (size_t i = 0; i < values->count(); ++i) {
        // The localized title is looked up by setting code and number, so a value of 3 uses the
        // key "bsIC.3". Titles keep the order of the values; without a controller the list is
        // empty.
        const QString key =
            QStringLiteral("bsIC.%1").arg(ModelValue_ToVariant(values->at(i)).toLongLong());
        titles << QString::fromStdString(
            LocString_FromTable(key.toUtf8().constData(), "WaveboxSettings")->str());
      }
    }
  }
  setConfigureViaValues(titles);
  wb::Ref<wb::String> modePath = BSSettingKeyForRadio(MXPCode("bsNM"), -1);
  const QVariant networkMode = valueForSettingPath(modePath->str().c_str());
  const qint64 method = valueForBSSetting(MXPCode("bsIC")).toLongLong();
  const bool extending = networkMode.isValid() && networkMode.toLongLong() == 20;
  // In network mode 20 only DHCP and static are accepted, and any other method becomes DHCP. For
  // example, a stored PPPoE is taken as DHCP in mode 20 but stays PPPoE in other modes.
  setConnectionMethod(extending && method != kInternetConnectionMethod_DHCP &&
                              method != kInternetConnectionMethod_Static
                          ? kInternetConnectionMethod_DHCP
                          : method);
}

// Reads the IPv6 configuration and mode with their menus and settles whether the mode is shown and
// can be changed. It uses the connection method and the PPPoE support flag, so both have to be up
// to date before the call.
void WBInternetModel::setUpIPv6ConfigurationMethods() {
  WB_LOG(model_internet, kLogLevelTrace, "%s\n", __func__);
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  const uint32_t config = static_cast<uint32_t>(valueForBSSetting(MXPCode("bs6C")).toLongLong());
  options->setIpv6Config(config);
  options->setShowIPv6Mode(config != kIPv6Config_LinkLocal);
  // The current value is passed with the hidden fallback on, so a value outside the normal list
  // leads to a second request that includes hidden ones. The mode menu below does the same.
  setIpv6ConfigurationMethods(menuItemsForSetting("bs6C", true, config));
  const uint32_t mode = static_cast<uint32_t>(valueForBSSetting(MXPCode("bs6M")).toLongLong());
  options->setIpv6Mode(mode);
  setIpv6WANModes(menuItemsForSetting("bs6M", true, mode));
  // Over PPPoE without native support the mode is locked, whatever it is. Otherwise only the fixed
  // mode locks it. showIPv6Mode was set just above from the configuration.
  if (options->showIPv6Mode() && m_connectionMethod == kInternetConnectionMethod_PPPoE &&
      !options->nativeIPv6PPPoESupported()) {
    options->setCanChangeIPv6Mode(false);
  } else {
    options->setCanChangeIPv6Mode(mode != kIPv6Mode_Fixed);
  }
  adjustShowIPv6TunnelRemoteAddressForIPv6ConfigIpv6Mode(config, mode);
}

// Derives three flags: whether sharing can be switched, whether it is on and whether it is shown.
// Link-local or fixed mode turns all three off. Tunnel mode forces sharing on and shows it without
// letting it be switched. Native mode keeps the present choice if the device can share, and clears
// it if not.
void WBInternetModel::adjustShowIPv6ConnectionSharingForIPv6ConfigIpv6Mode(uint32_t config,
                                                                           uint32_t mode) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  bool canEnable = false;
  bool share = options->shareIPv6Connection();
  bool show = false;
  // Tested first, so a link-local configuration wins over the mode: link-local with a tunnel mode
  // gives no sharing, not forced sharing.
  if (config == kIPv6Config_LinkLocal || mode == kIPv6Mode_Fixed) {
    share = false;
  } else if (mode == kIPv6Mode_Tunnel) {
    share = true;
    show = true;
  } else if (mode == kIPv6Mode_Native) {
    const BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
    // A device acting as a wireless client cannot offer sharing, even if it supports the setting.
    canEnable = options->ipv6RouterModeSupported() && !BSIsWirelessClientMode(ref);
    show = canEnable;
    if (!canEnable) share = false;
  } else {
    // An unknown mode leaves the three flags as they were.
    return;
  }
  _SetFlag(options->canEnableIPv6ConnectionSharing(), canEnable, options,
           &WBInternetOptions::setCanEnableIPv6ConnectionSharing);
  // This property is observed, so outside a load a change here also leads to
  // shareIPv6ConnectionChanged, which updates the prefix and LAN address fields.
  _SetFlag(options->shareIPv6Connection(), share, options,
           &WBInternetOptions::setShareIPv6Connection);
  _SetFlag(options->showIPv6ConnectionSharing(), show, options,
           &WBInternetOptions::setShowIPv6ConnectionSharing);
}

// The remote tunnel address is shown only for a manual tunnel. A tunnel with automatic
// configuration, or a manual configuration in native mode, hides it.
void WBInternetModel::adjustShowIPv6TunnelRemoteAddressForIPv6ConfigIpv6Mode(uint32_t config,
                                                                             uint32_t mode) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  _SetFlag(options->showIPv6TunnelRemoteAddress(),
           mode == kIPv6Mode_Tunnel && config == kIPv6Config_Manual, options,
           &WBInternetOptions::setShowIPv6TunnelRemoteAddress);
}

// The LAN address appears only while sharing is on: read-only when configuration is automatic,
// editable when it is manual. With manual and share true both flags are true; with automatic and
// share true only the show flag is. The mode plays no part in the result.
void WBInternetModel::adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(
    uint32_t config, uint32_t, bool share) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  bool canEnter = false;
  bool show = false;
  if (config == kIPv6Config_Automatic) {
    show = share;
  } else if (config == kIPv6Config_Manual) {
    canEnter = share;
    show = share;
  }
  _SetFlag(options->canEnterIPv6LANIPAddress(), canEnter, options,
           &WBInternetOptions::setCanEnterIPv6LANIPAddress);
  _SetFlag(options->showIPv6LANIPAddress(), show, options,
           &WBInternetOptions::setShowIPv6LANIPAddress);
}

// Picks the one IPv6 WAN address to show. Manual configuration prefers the current address and
// falls back to the configured one, so a current "::" with a configured address set shows the
// configured one. Automatic uses the current address alone, and other configurations show none.
void WBInternetModel::adjustIPv6WANAddressToDisplayForIPv6ConfigIpv6WANAddressIpv6CurrentWANAddress(
    uint32_t config, const QString& configured, const QString& current) {
  QString shown;
  if (config == kIPv6Config_Manual) {
    shown = !_IsNoAddress(current) ? current : !_IsNoAddress(configured) ? configured : QString();
  } else if (config == kIPv6Config_Automatic) {
    shown = current;
  }
  if (shown.isEmpty()) {
    // The stored text may be null or empty, and both mean no address, so it is cleared only if it
    // held something.
    if (!m_ipv6WANAddressToDisplay.isEmpty()) setIpv6WANAddressToDisplay(QStringLiteral(""));
    return;
  }
  setIpv6WANAddressToDisplay(shown);
}

// --- Reactions ---

void WBInternetModel::observeValueForKeyPath(const QString& keyPath, QObject* object,
                                             const KeyValueChange& change, void* context) {
  if (!m_loadingData) {
    if (keyPath == QLatin1String(kInternetModel_NetworkModePath)) {
      networkModeChanged(change.newValue);
    } else if (keyPath == QLatin1String(kSelfConnectionMethod)) {
      connectionMethodChangedFrom(change.oldValue.toLongLong(), change.newValue.toLongLong());
    } else if (keyPath == QLatin1String(kSelfWanIPAddress)) {
      const QString address = _VariantText(change.newValue);
      wb::Ref<wb::String> text = wb::MakeString(address.toStdString());
      // Only a complete, valid IPv4 address is written at once. A half-typed one stays in the
      // model without reaching the setting.
      if (!address.isNull() && BSSettings_IsValidIPv4Address(text.get()))
        writeText("waIP", address);
    } else if (keyPath == QLatin1String(kSelfIPv6Config)) {
      ipv6ConfigChanged(static_cast<uint32_t>(change.newValue.toLongLong()));
    } else if (keyPath == QLatin1String(kSelfIPv6Mode)) {
      ipv6ModeChanged(static_cast<uint32_t>(change.newValue.toLongLong()));
    } else if (keyPath == QLatin1String(kSelfShareIPv6)) {
      shareIPv6ConnectionChanged(change.newValue.toBool());
    } else if (keyPath == QLatin1String(kSelfIPv6WANAddress) ||
               keyPath == QLatin1String(kSelfIPv6CurrentWANAddress)) {
      if (WBInternetOptions* options = m_internetOptions.get()) {
        // The side that changed is taken from the change itself, and the other side is read from
        // the options. "::" is turned into empty text first, so that it counts as no address in
        // either configuration.
        QString changed = _VariantText(change.newValue);
        if (_IsNoAddress(changed)) changed = QStringLiteral("");
        const bool configured = keyPath == QLatin1String(kSelfIPv6WANAddress);
        adjustIPv6WANAddressToDisplayForIPv6ConfigIpv6WANAddressIpv6CurrentWANAddress(
            options->ipv6Config(), configured ? changed : options->ipv6WANAddress(),
            configured ? options->ipv6CurrentWANAddress() : changed);
      }
    } else if (keyPath == QLatin1String(kSelfCanShowWideArea) ||
               keyPath == QLatin1String(kSelfEnableWideArea)) {
      requestResizeUnlessAdjusting();
    }
  }
  WBDataModel::observeValueForKeyPath(keyPath, object, change, context);
}

// Refreshes the methods for the new network mode and, where needed, forces the fixed IPv6 mode.
// The IPv6 setup at the end runs even if there is no device or no options object.
void WBInternetModel::networkModeChanged(const QVariant& mode) {
  WBInternetOptions* options = m_internetOptions.get();
  const BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
  if (ref && options) {
    setUpConfigureViaValues();
    wb::Ref<wb::String> bridgePath = BSSettingKeyForRadio(MXPCode("bsPE"), -1);
    // The bridge setting is read only if the device has the feature; without it the device counts
    // as not bridged.
    const bool bridged =
        hasFeature("pSTA") && valueForSettingPath(bridgePath->str().c_str()).toBool();
    // In network mode 1 without bridging, the IPv6 mode has to be fixed. If it was native, for
    // example, the fixed value is written to bs6M, and the setup call at the end reads that
    // setting back into the options and their menu.
    if (mode.isValid() && mode.toLongLong() == 1 && !bridged &&
        options->ipv6Mode() != kIPv6Mode_Fixed) {
      writeValue("bs6M", QVariant::fromValue<qint64>(kIPv6Mode_Fixed));
      options->setCanChangeIPv6Mode(false);
    }
  }
  setUpIPv6ConfigurationMethods();
}

// Reacts to a new connection method, which the model already holds by now. PPPoE without native
// IPv6 support is handled first and returns early; the other cases write the method at once and
// then refresh the IPv6 state.
void WBInternetModel::connectionMethodChangedFrom(qint64 oldMethod, qint64 newMethod) {
  WBInternetOptions* options = m_internetOptions.get();
  if (options && newMethod == kInternetConnectionMethod_PPPoE && options->showIPv6Mode() &&
      !options->nativeIPv6PPPoESupported()) {
    // Native IPv6 does not run over this PPPoE: tunnel it. "bsIC" waits for the save.
    if (options->ipv6Mode() == kIPv6Mode_Native) options->setIpv6Mode(kIPv6Mode_Tunnel);
    options->setCanChangeIPv6Mode(false);
    return;
  }
  // Moving from static to DHCP drops the static addresses, from both the dynamic copies and the
  // settings. Other moves, such as PPPoE to DHCP, leave them alone. The null strings are written
  // as empty text by writeText.
  if (newMethod == kInternetConnectionMethod_DHCP &&
      oldMethod == kInternetConnectionMethod_Static) {
    setDynamicWanIPAddress(QStringLiteral(""));
    setDynamicSubnetMask(QStringLiteral(""));
    setDynamicRouterAddress(QStringLiteral(""));
    writeText("waIP", QString());
    writeText("waSM", QString());
    writeText("waRA", QString());
  }
  writeValue("bsIC", QVariant::fromValue(newMethod));
  setUpIPv6ConfigurationMethods();
}

// Recomputes what depends on the configuration. The adjusting flag is raised around the work so
// that shareIPv6ConnectionChanged and requestResizeUnlessAdjusting hold back their own resizing,
// and the sheet is asked to resize once the fields are settled.
void WBInternetModel::ipv6ConfigChanged(uint32_t config) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  options->setAdjustingSeveralProperties(true);
  options->setResizeSheet(false);
  options->setShowIPv6Mode(config != kIPv6Config_LinkLocal);
  // The mode can be changed only if it is shown and not fixed, so link-local also locks it.
  // showIPv6Mode has to be set first, as the line above does.
  options->setCanChangeIPv6Mode(options->ipv6Mode() != kIPv6Mode_Fixed && options->showIPv6Mode());
  if (options->canChangeIPv6Mode() && m_connectionMethod == kInternetConnectionMethod_PPPoE &&
      !options->nativeIPv6PPPoESupported()) {
    // The same rule as for a change of method: a native mode moves to the tunnel, since this PPPoE
    // cannot carry it, and the mode is then locked.
    if (options->ipv6Mode() == kIPv6Mode_Native) options->setIpv6Mode(kIPv6Mode_Tunnel);
    options->setCanChangeIPv6Mode(false);
  }
  // Read only now, because the PPPoE step may have replaced it. The adjustments below need the new
  // mode.
  const uint32_t mode = options->ipv6Mode();
  adjustShowIPv6ConnectionSharingForIPv6ConfigIpv6Mode(config, mode);
  adjustShowIPv6TunnelRemoteAddressForIPv6ConfigIpv6Mode(config, mode);
  // Reads the sharing state after the sharing adjustment, which may have forced it on or off.
  options->setShowIPv6PrefixDelegation(config != kIPv6Config_LinkLocal &&
                                       options->shareIPv6Connection());
  adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(
      config, mode, options->shareIPv6Connection());
  options->setAdjustingSeveralProperties(false);
  options->setResizeSheet(true);
  adjustIPv6WANAddressToDisplayForIPv6ConfigIpv6WANAddressIpv6CurrentWANAddress(
      config, options->ipv6WANAddress(), options->ipv6CurrentWANAddress());
}

// Works like ipv6ConfigChanged, but leaves the displayed WAN address alone because that depends on
// the configuration, not the mode. Prefix delegation is not set here either; it follows through
// shareIPv6ConnectionChanged if the sharing state changes.
void WBInternetModel::ipv6ModeChanged(uint32_t mode) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  options->setAdjustingSeveralProperties(true);
  options->setResizeSheet(false);
  const uint32_t config = options->ipv6Config();
  adjustShowIPv6ConnectionSharingForIPv6ConfigIpv6Mode(config, mode);
  adjustShowIPv6TunnelRemoteAddressForIPv6ConfigIpv6Mode(config, mode);
  adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(
      config, mode, options->shareIPv6Connection());
  options->setAdjustingSeveralProperties(false);
  options->setResizeSheet(true);
}

// Runs both for a user's edit and for a change made by the adjust steps. In the second case the
// flag is already up, and the resizing is left to the outer reaction.
void WBInternetModel::shareIPv6ConnectionChanged(bool share) {
  WBInternetOptions* options = m_internetOptions.get();
  if (!options) return;
  const bool adjusting = options->adjustingSeveralProperties();
  if (!adjusting) options->setResizeSheet(false);
  options->setShowIPv6PrefixDelegation(share);
  adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(options->ipv6Config(),
                                                                       options->ipv6Mode(), share);
  if (!adjusting) options->setResizeSheet(true);
}

// Used by the wide-area reactions. If several properties are being adjusted, the request is
// dropped, as the reaction in progress asks for the resize itself when done.
void WBInternetModel::requestResizeUnlessAdjusting() {
  WBInternetOptions* options = m_internetOptions.get();
  if (options && !options->adjustingSeveralProperties()) options->setResizeSheet(true);
}

// --- Helpers ---

bool WBInternetModel::hasFeature(const char* code) const {
  return setupController() && setupController()->hasMXPFeature(FourCCFromNSString(code));
}

// Builds menu items from a setting's possible values, with the localized name as title and the
// number as tag. With the fallback on, a current value that is missing from the normal list causes
// a second request that includes hidden values. For values 1 and 2 and a current 3, the second
// list replaces the first; for a current 2, the first is kept.
WBMenuItems WBInternetModel::menuItemsForSetting(const char* key, bool fallBackToHidden,
                                                 qint64 current) const {
  WBMenuItems items;
  if (!setupController()) return items;
  wb::Ref<wb::Array> values =
      setupController()->possibleValuesForSettingKeyAndMetadataKey(key, nullptr, false);
  if (fallBackToHidden) {
    bool found = false;
    // A null array ends the loop at once with nothing found, so it also leads to the second
    // request.
    for (size_t i = 0; values && i < values->count() && !found; ++i) {
      found = ModelValue_ToVariant(values->at(i)).toLongLong() == current;
    }
    if (!found)
      values = setupController()->possibleValuesForSettingKeyAndMetadataKey(key, nullptr, true);
  }
  for (size_t i = 0; values && i < values->count(); ++i) {
    const qint64 tag = ModelValue_ToVariant(values->at(i)).toLongLong();
    items.append(WBMenuItem{
        QString::fromStdString(LocString_SettingValueNameForCode(FourCCFromNSString(key),
                                                                 static_cast<unsigned long>(tag))
                                   ->str()),
        tag});
  }
  return items;
}

QString WBInternetModel::textForBSSetting(const char* code) const {
  return _VariantText(valueForBSSetting(FourCCFromNSString(code)));
}

// Null text is written as empty text, so that clearing a setting passes a string and not a null
// one.
MXPStatus WBInternetModel::writeText(const char* code, const QString& text) {
  return setValueForBSSetting(FourCCFromNSString(code), text.isNull() ? QStringLiteral("") : text);
}

// Passes the value on unchanged, so the caller has to give it the type the setting expects.
MXPStatus WBInternetModel::writeValue(const char* code, const QVariant& value) {
  return setValueForBSSetting(FourCCFromNSString(code), value);
}

// --- Properties ---

void WBInternetModel::setConnectionMethod(qint64 value) {
  assign(m_connectionMethod, value, &WBInternetModel::connectionMethodChanged);
}
void WBInternetModel::setConfigureViaValues(const QStringList& value) {
  assign(m_configureViaValues, value, &WBInternetModel::configureViaValuesChanged);
}
// Observed as well: outside a load, a valid IPv4 address set here is written to waIP straight
// away.
void WBInternetModel::setWanIPAddress(const QString& value) {
  assign(m_wanIPAddress, value, &WBInternetModel::wanIPAddressChanged);
}
void WBInternetModel::setSubnetMask(const QString& value) {
  assign(m_subnetMask, value, &WBInternetModel::subnetMaskChanged);
}
void WBInternetModel::setRouterAddress(const QString& value) {
  assign(m_routerAddress, value, &WBInternetModel::routerAddressChanged);
}
void WBInternetModel::setDynamicWanIPAddress(const QString& value) {
  assign(m_dynamicWanIPAddress, value, &WBInternetModel::dynamicWanIPAddressChanged);
}
void WBInternetModel::setDynamicSubnetMask(const QString& value) {
  assign(m_dynamicSubnetMask, value, &WBInternetModel::dynamicSubnetMaskChanged);
}
void WBInternetModel::setDynamicRouterAddress(const QString& value) {
  assign(m_dynamicRouterAddress, value, &WBInternetModel::dynamicRouterAddressChanged);
}
void WBInternetModel::setPrimaryDNSServer(const QString& value) {
  assign(m_primaryDNSServer, value, &WBInternetModel::primaryDNSServerChanged);
}
void WBInternetModel::setSecondaryDNSServer(const QString& value) {
  assign(m_secondaryDNSServer, value, &WBInternetModel::secondaryDNSServerChanged);
}
void WBInternetModel::setWanDomainName(const QString& value) {
  assign(m_wanDomainName, value, &WBInternetModel::wanDomainNameChanged);
}
// The current servers are what the device reports in use, apart from the configured
// primaryDNSServer and secondaryDNSServer. saveData writes only the configured ones.
void WBInternetModel::setCurrentPrimaryDNSServer(const QString& value) {
  assign(m_currentPrimaryDNSServer, value, &WBInternetModel::currentPrimaryDNSServerChanged);
}
void WBInternetModel::setCurrentSecondaryDNSServer(const QString& value) {
  assign(m_currentSecondaryDNSServer, value, &WBInternetModel::currentSecondaryDNSServerChanged);
}
void WBInternetModel::setCurrentWANDomainName(const QString& value) {
  assign(m_currentWANDomainName, value, &WBInternetModel::currentWANDomainNameChanged);
}
void WBInternetModel::setIpv6PrimaryDNSAddress(const QString& value) {
  assign(m_ipv6PrimaryDNSAddress, value, &WBInternetModel::ipv6PrimaryDNSAddressChanged);
}
void WBInternetModel::setIpv6SecondaryDNSAddress(const QString& value) {
  assign(m_ipv6SecondaryDNSAddress, value, &WBInternetModel::ipv6SecondaryDNSAddressChanged);
}
void WBInternetModel::setIpv6CurrentPrimaryDNSAddress(const QString& value) {
  assign(m_ipv6CurrentPrimaryDNSAddress, value,
         &WBInternetModel::ipv6CurrentPrimaryDNSAddressChanged);
}
void WBInternetModel::setIpv6CurrentSecondaryDNSAddress(const QString& value) {
  assign(m_ipv6CurrentSecondaryDNSAddress, value,
         &WBInternetModel::ipv6CurrentSecondaryDNSAddressChanged);
}
void WBInternetModel::setIpv6WANAddressToDisplay(const QString& value) {
  assign(m_ipv6WANAddressToDisplay, value, &WBInternetModel::ipv6WANAddressToDisplayChanged);
}
void WBInternetModel::setPppoeAccountName(const QString& value) {
  assign(m_pppoeAccountName, value, &WBInternetModel::pppoeAccountNameChanged);
}
void WBInternetModel::setPppoeAccountPassword(const QString& value) {
  assign(m_pppoeAccountPassword, value, &WBInternetModel::pppoeAccountPasswordChanged);
}
void WBInternetModel::setPppoeServiceName(const QString& value) {
  assign(m_pppoeServiceName, value, &WBInternetModel::pppoeServiceNameChanged);
}
void WBInternetModel::setPppoeConnectionStyleValues(const WBMenuItems& value) {
  assign(m_pppoeConnectionStyleValues, value, &WBInternetModel::pppoeConnectionStyleValuesChanged);
}
void WBInternetModel::setPppoeIdleDisconnectValues(const WBMenuItems& value) {
  assign(m_pppoeIdleDisconnectValues, value, &WBInternetModel::pppoeIdleDisconnectValuesChanged);
}
void WBInternetModel::setIpv6ConfigurationMethods(const WBMenuItems& value) {
  assign(m_ipv6ConfigurationMethods, value, &WBInternetModel::ipv6ConfigurationMethodsChanged);
}
void WBInternetModel::setIpv6WANModes(const WBMenuItems& value) {
  assign(m_ipv6WANModes, value, &WBInternetModel::ipv6WANModesChanged);
}
// Takes ownership of the given object, which may be null; the methods here that use the options
// test for that. The caller must not delete it afterwards.
void WBInternetModel::setInternetOptions(WBInternetOptions* options) {
  // Setting the object already held must not go through the exchange: two owners would then exist
  // for one object, and it would be destroyed while still in use. The signal is sent all the same.
  if (options == m_internetOptions.get()) {
    emit internetOptionsChanged();
    return;
  }
  // The old options are held in a local until the function returns, so they are still alive while
  // listeners handle the signal and detach from them.
  std::unique_ptr<WBInternetOptions> previous =
      std::exchange(m_internetOptions, std::unique_ptr<WBInternetOptions>(options));
  emit internetOptionsChanged();  // the observations move to the new options first
}
void WBInternetModel::setWideAreaHailnetSupported(bool value) {
  assign(m_wideAreaHailnetSupported, value, &WBInternetModel::wideAreaHailnetSupportedChanged);
}
// Observed: outside a load, a change asks for the sheet to be resized, unless several properties
// are being adjusted.
void WBInternetModel::setCanShowWideAreaHailnetUI(bool value) {
  assign(m_canShowWideAreaHailnetUI, value, &WBInternetModel::canShowWideAreaHailnetUIChanged);
}
void WBInternetModel::setConnected(bool value) {
  assign(m_connected, value, &WBInternetModel::connectedChanged);
}
// Sends a signal, unlike copy(), which sets the member directly. While it is true,
// observeValueForKeyPath skips the reactions.
void WBInternetModel::setLoadingData(bool value) {
  assign(m_loadingData, value, &WBInternetModel::loadingDataChanged);
}

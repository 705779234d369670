/*
 * Runs the Internet tab and its advanced options sheet on top of one WBInternetModel. The
 * constructor builds both forms, awakeFromNib labels and binds them, and only then does the pane
 * start observing. Model changes come back through observeValueForKeyPath, which refills menus,
 * switches tab pages, shows or hides widgets and resizes the sheet. Opening the sheet saves a copy
 * of the options and pushes a controller snapshot; advancedOptionsSheetDidEnd settles both,
 * whichever way the sheet closes. Renewing the DHCP lease is a separate path, whose failure ends
 * in an alert.
 */
#include "document/panes/wb_internet_view_controller.h"

#include "app/mainwindow/wb_document_services.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/panes/wb_binding.h"
#include "document/panes/wb_internet_value_transformers.h"
#include "document/window/pane_registry.h"
#include "engines/configuration/bs_configuration_rpc.h"
#include "host/runtime/main_loop.h"
#include "settings/settings_context.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBInternetAdvancedOptions.h"
#include "ui_WBInternetViewController.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>

#include <chrono>
#include <optional>

WB_LOG_CATEGORY_DEFINE(controller_internet, "controller_internet", kLogLevelNotice, 0);

namespace {

// What the pane observes of itself (new values).
constexpr const char* kPaneObservations[] = {
    "self.dataModel.pppoeConnectionStyleValues",
    "self.dataModel.pppoeIdleDisconnectValues",
    "self.dataModel.ipv6ConfigurationMethods",
    "self.dataModel.ipv6WANModes",
    "self.dataModel.internetOptions.ipv6Config",
    "self.dataModel.internetOptions.ipv6Mode",
    "self.dataModel.internetOptions.shareIPv6Connection",
    "self.dataModel.internetOptions.resizeSheet",
    "self.dataModel.internetOptions.showIPv6Mode",
    "self.dataModel.internetOptions.showIPv6ConnectionSharing",
    "self.dataModel.internetOptions.showIPv6TunnelRemoteAddress",
    "self.dataModel.internetOptions.showIPv6PrefixDelegation",
    "self.dataModel.internetOptions.showIPv6LANIPAddress",
};
// Kept apart from the list above, so adding and removing observers each need an extra call for it.
constexpr char kConfigureViaValuesPath[] = "self.dataModel.configureViaValues";

// Used twice in the sheet's layout: as extra total height and as the gap below the line under the
// title.
constexpr int kSectionMargin = 8;
constexpr int kButtonMargin = 12;
constexpr auto kFocusDelay = std::chrono::seconds(1);

// The height of the sheet's content in its form; taken by the first pane.
std::optional<int> gSharedSheetHeight;

// An unregistered name gives false. For a hidden rule that means the widget stays visible.
bool _Transformed(const char* transformer, const QVariant& value) {
  WBValueTransformerRef found = ValueTransformer_ForName(QString::fromLatin1(transformer));
  return found && found->transformedValue(value).toBool();
}

QString _Text(const wb::Ref<wb::String>& text) {
  return text ? QString::fromStdString(text->str()) : QString();
}

QString _LabelForCode(const char* code) {
  return _Text(LocString_AppendLabelColon(
      LocString_ForSettingCode(FourCCFromNSString(code))->str().c_str()));
}

}  // namespace

// Hears the outcome of the lease renewal the pane asked for.
class WBInternetViewController::RenewListener : public SetupUIDelegate {
 public:
  explicit RenewListener(WBInternetViewController* pane) : m_pane(pane) {}
  // The listener announces just this one operation, so the other SetupUIDelegate callbacks are not
  // claimed.
  bool implements(Operation operation) const override {
    return operation == Operation::RPCResponse;
  }
  void setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status,
                                                                      int64_t selector,
                                                                      const wb::Dictionary*,
                                                                      WBSetupController*) override {
    // Responses to other requests can arrive here as well, so the selector is checked first. The
    // pane pointer is checked because the pane may have been destroyed before the answer came.
    if (selector == eBSConfigurationRPC_RenewDHCPLease && m_pane) m_pane->renewFinished(status);
  }

 private:
  // A QPointer turns null by itself when the pane is destroyed; the listener doesn't own the pane.
  QPointer<WBInternetViewController> m_pane;
};

// The transformers are registered before the factory, so they are in place by the time the
// registry creates a pane.
void WBInternetViewController_Register() {
  InternetValueTransformers_Register();
  PaneRegistry_Register("internetTab", [] { return std::make_unique<WBInternetViewController>(); });
}

// The view and the sheet are created without a parent, so the destructor has to deal with both.
// The order inside matters: transformers first, then the forms, then awakeFromNib, which uses the
// widgets of both.
WBInternetViewController::WBInternetViewController()
    : m_model(std::make_unique<WBInternetModel>()),
      m_ui(std::make_unique<Ui::WBInternetViewController>()),
      m_sheetUi(std::make_unique<Ui::WBInternetAdvancedOptions>()) {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  // Covers a pane that is created without WBInternetViewController_Register having run. One name
  // is enough as a test, because all the transformers are registered together.
  if (!ValueTransformer_ForName(QStringLiteral("WBInternetConfigureViaSelectionTransformer"))) {
    InternetValueTransformers_Register();
  }
  m_model->setDelegate(this);
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  auto* sheet = new QDialog;
  m_sheetUi->setupUi(sheet);
  m_sheet = sheet;
  // Must come after both setupUi calls, since it reaches into the widgets of the tab and of the
  // sheet.
  awakeFromNib();
  // These paths start at the pane itself ("self.dataModel..."), so the pane is both the observed
  // object and the observer. That is how observeValueForKeyPath tells them from the hidden rules,
  // which observe the model.
  for (const char* path : kPaneObservations) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(path), kKeyValueObservingOption_New);
  }
  KeyValue_AddObserver(this, this, QString::fromLatin1(kConfigureViaValuesPath),
                       kKeyValueObservingOption_New);
  // Set once all the observers are in place; cleanUpObservers removes them only while this is
  // true.
  m_observing = true;
  // The height has to be read before resizeAdvancedOptionsContent first runs, because that changes
  // the height of this very view. Later panes reuse the first reading, and a form without the view
  // counts as 0.
  if (!gSharedSheetHeight)
    gSharedSheetHeight =
        m_sheetUi->advancedOptionsView ? m_sheetUi->advancedOptionsView->height() : 0;
}

// Everything that could call back into the pane is stopped first: the timer, the observers and the
// lease listener. Only then are the widgets deleted.
WBInternetViewController::~WBInternetViewController() {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  if (m_focusTimer) DispatchTimer_Cancel(m_focusTimer);
  cleanUpObservers();
  // cleanUpObservers removes only the fixed paths. This call is for the rest, such as the
  // observers that addHiddenRule put on the model.
  KeyValue_RemoveAllObservations(this);
  // A listener exists only if a renewal was asked for, and the model may have no setup controller
  // by now.
  if (m_renewListener && m_model->setupController())
    m_model->setupController()->setupDelegates().remove(m_renewListener.get());
  for (const char* field :
       {"advancedWAHHostnameValue", "advancedWAHUsernameValue", "advancedWAHPasswordValue"}) {
    // The fields are looked up by object name through the sheet, which may already be gone. They
    // are unbound while they still exist, before the sheet is deleted below.
    if (auto* edit = m_sheet ? m_sheet->findChild<QLineEdit*>(field) : nullptr)
      WBBinding::unbind(edit, "text");
  }
  delete m_renewAlert.data();
  delete m_sheet.data();
  // A view that was placed in a window belongs to its Qt parent, which deletes it. Only a view
  // that was never placed, or was taken out again, is deleted here.
  if (m_view && m_view->parent() == nullptr) delete m_view.data();
}

QWidget* WBInternetViewController::view() const { return m_view; }
QDialog* WBInternetViewController::advancedOptionsSheet() const { return m_sheet; }
int WBInternetViewController::sharedSheetHeight() { return gSharedSheetHeight.value_or(0); }

// There are two overloads because the pane has two roles, settings view controller and model
// delegate. Each names the one optional operation the pane provides for that role.
bool WBInternetViewController::implements(WBSettingsViewController::Operation operation) const {
  return operation == WBSettingsViewController::Operation::CleanUpObservers;
}

bool WBInternetViewController::implements(WBModelDelegate::Operation operation) const {
  return operation == WBModelDelegate::Operation::DidLoadData;
}

// Can be called more than once: the flag makes the second call do nothing, so the destructor may
// call it after the pane's host already has.
void WBInternetViewController::cleanUpObservers() {
  if (!m_observing) return;
  m_observing = false;
  for (const char* path : kPaneObservations)
    KeyValue_RemoveObserver(this, this, QString::fromLatin1(path));
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kConfigureViaValuesPath));
}

// A delegate that was set explicitly wins. Otherwise the model's document is used if it has the
// right interface, and the result is null if it doesn't, so callers must check.
WBSettingsViewControllerDelegate* WBInternetViewController::delegate() const {
  if (m_delegate) return m_delegate;
  return dynamic_cast<WBSettingsViewControllerDelegate*>(m_model->document());
}

// --- Nib ---

void WBInternetViewController::awakeFromNib() {
  Ui::WBInternetViewController& ui = *m_ui;
  Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  WVFormatterValidator::attach(sheet.advancedIPv6TunnelRemoteIPv4Value,
                               std::make_shared<WBIPv4AddressFormatter>());
  // One formatter instance serves all six fields through the shared pointer.
  auto ipv6 = std::make_shared<WBIPv6AddressFormatter>();
  for (QLineEdit* field : {ui.dhcpIPv6DNS1, ui.dhcpIPv6DNS2, ui.staticIPv6DNS1, ui.staticIPv6DNS2,
                           ui.pppoeIPv6DNS1, ui.pppoeIPv6DNS2}) {
    WVFormatterValidator::attach(field, ipv6);
  }
  // The host name has the domain-name characters without the usual limit.
  WVFormatterValidator::attach(sheet.advancedWAHHostnameValue,
                               std::make_shared<WBDomainNameFormatter>(0));
  // Without a validator the password field takes any text.
  sheet.advancedWAHPasswordValue->setValidator(nullptr);

  // Labels from the settings' names.
  const struct {
    QLabel* label;
    const char* code;
  } labels[] = {
      {ui.configureViaLabel, "bsIC"},
      {ui.dhcpIPAddressLabel, "waIP"},
      {ui.dhcpSubnetMaskLabel, "waSM"},
      {ui.dhcpRouterAddressLabel, "waRA"},
      {ui.dhcpDNS1Label, "waD1"},
      {ui.dhcpDomainNameLabel, "waDN"},
      {ui.dhcpDNS2Label, "waD2"},
      {ui.staticDNS2Label, "waD2"},
      {ui.pppoeDNS2Label, "waD2"},
      {ui.dhcpIPv6DNSLabel, "6NS1"},
      {ui.staticIPAddressLabel, "waIP"},
      {ui.staticSubnetMaskLabel, "waSM"},
      {ui.staticRouterAddressLabel, "waRA"},
      {ui.staticDNS1Label, "waD1"},
      {ui.staticDomainNameLabel, "waDN"},
      {ui.staticIPv6DNSLabel, "6NS1"},
      {ui.pppoeAccountNameLabel, "peUN"},
      {ui.pppoePasswordLabel, "pePW"},
      {ui.pppoeServiceNameLabel, "peSN"},
      {ui.pppoeIPAddressLabel, "waIP"},
      {ui.pppoeSubnetMaskLabel, "waSM"},
      {ui.pppoeRouterAddressLabel, "waRA"},
      {ui.pppoeDNS1Label, "waD1"},
      {ui.pppoeDomainNameLabel, "waDN"},
      {ui.pppoeIPv6DNSLabel, "6NS1"},
      {sheet.advancedPPPoEConnectionStyleLabel, "bsPC"},
      {sheet.advancedPPPoEDisconnectValuesLabel, "peID"},
      {sheet.advancedIPv6ConfigLabel, "bs6C"},
      {sheet.advancedIPv6ModeLabel, "bs6M"},
      {sheet.advancedIPv6ManualWANAddressLabel, "6Wad"},
      {sheet.advancedIPv6AutoWANAddressLabel, "6Wad"},
      {sheet.advancedIPv6ManualWANGatewayLabel, "6Wgw"},
      {sheet.advancedIPv6AutoWANGatewayLabel, "6Wgw"},
      {sheet.advancedIPv6TunnelRemoteIPv4Label, "6Wte"},
      {sheet.advancedIPv6ManualPrefixDelegationLabel, "bs6P"},
      {sheet.advancedIPv6AutoPrefixDelegationLabel, "bs6P"},
      {sheet.advancedIPv6ManualLANIPAddressLabel, "6Lad"},
      {sheet.advancedIPv6AutoLANIPAddressLabel, "6Lad"},
      {sheet.advancedWAHHostnameLabel, "wbHN"},
      {sheet.advancedWAHUsernameLabel, "wbHU"},
      {sheet.advancedWAHPasswordLabel, "wbHP"},
  };
  // _LabelForCode adds the colon. The check boxes below take their names straight from the
  // settings, without one.
  for (const auto& [label, code] : labels) label->setText(_LabelForCode(code));
  sheet.advancedIPv6ShareConnection->setText(
      _Text(LocString_ForSettingCode(FourCCFromNSString("bs6S"))));
  sheet.advancedEnableWAHCheckbox->setText(
      _Text(LocString_ForSettingCode(FourCCFromNSString("wbEn"))));
  sheet.advancedWAHInformationalText->setText(
      _Text(LocString_FromTable("InternetWideAreaInformation", "WaveboxUtilityDeskel")));
  sheet.advancedOptionsLabel->setText(
      _Text(LocString_FromTable("InternetOptionsTitle", "WaveboxUtilityDeskel")));
  sheet.advancedSaveButton->setText(
      _Text(LocString_FromTable("InternetOptionsSave", "WaveboxUtilityDeskel")));
  sheet.advancedCancelButton->setText(
      _Text(LocString_FromTable("kCancel", "WaveboxUtilityDeskel")));
  ui.advancedOptionsButton->setText(
      _Text(LocString_FromTable("InternetOptionsButton", "WaveboxUtilityDeskel")));
  ui.renewDHCPLeaseButton->setText(_Text(LocString_FromTable("renewDHCPLease", "WaveboxSettings")));

  // Binds the controls and also applies the hidden rules and picks the tab pages for the first
  // time.
  bindControls();

  connect(ui.renewDHCPLeaseButton, &QPushButton::clicked, this, [this] { renewDHCPLease(); });
  connect(ui.advancedOptionsButton, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
  connect(sheet.advancedSaveButton, &QPushButton::clicked, this, [this] { advancedOptionsOK(); });
  connect(sheet.advancedCancelButton, &QPushButton::clicked, this,
          [this] { advancedOptionsCancel(); });
  // These fields report each edit to controlTextDidChange on top of their bindings.
  for (QLineEdit* field :
       {sheet.advancedWAHHostnameValue, sheet.advancedIPv6ManualLANIPAddressValue,
        sheet.advancedIPv6ManualWANAddressValue, sheet.advancedIPv6ManualWANGatewayValue,
        sheet.advancedIPv6ManualPrefixDelegationValue, sheet.advancedIPv6TunnelRemoteIPv4Value}) {
    // textEdited is sent for typing but not for setText, so a value written into the field by the
    // program doesn't come back as an edit.
    connect(field, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { controlTextDidChange(field, text); });
  }
}

// Ties the widgets to key paths of the model, in three steps: the tab, the sheet, and the rules
// for what is hidden. A path that starts with "internetOptions." belongs to the options object
// that the sheet edits and that Cancel replaces.
void WBInternetViewController::bindControls() {
  Ui::WBInternetViewController& ui = *m_ui;
  Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  QObject* model = m_model.get();
  // Fields are not continuous unless asked. The six fields wired in awakeFromNib pass their
  // keystrokes on by way of controlTextDidChange instead.
  auto bindText = [model](QLineEdit* field, const char* keyPath, bool continuous = false) {
    WBBinding::bind(field, "text", model, QString::fromLatin1(keyPath),
                    WBBindingOptions{{}, continuous});
  };
  // This transformer also works backwards, so a choice in the pop-up can be stored as a method:
  // index 1 becomes 7, and 7 shows as index 1 again.
  const WBBindingOptions selection{QStringLiteral("WBInternetConfigureViaSelectionTransformer"),
                                   false};
  WBBinding::bind(ui.configureViaPopUpButton, "currentIndex", model,
                  QStringLiteral("connectionMethod"), selection);
  // The tab view uses the same path and transformer as the pop-up, so the page shown follows the
  // chosen method. The pages must therefore stand in the same order as the pop-up's items.
  WBBinding::bind(ui.configureViaTabView, "currentIndex", model, QStringLiteral("connectionMethod"),
                  selection);

  // The three groups: what the device reports, and what the user configures.
  for (const auto& [field, path] : std::initializer_list<std::pair<QLineEdit*, const char*>>{
           {ui.dhcpIPAddress, "dynamicWanIPAddress"},
           {ui.dhcpSubnetMask, "dynamicSubnetMask"},
           {ui.dhcpRouterAddress, "dynamicRouterAddress"},
           {ui.pppoeIPAddress, "dynamicWanIPAddress"},
           {ui.pppoeSubnetMask, "dynamicSubnetMask"},
           {ui.pppoeRouterAddress, "dynamicRouterAddress"},
           {ui.staticIPAddress, "wanIPAddress"},
           {ui.staticSubnetMask, "subnetMask"},
           {ui.staticRouterAddress, "routerAddress"},
           {ui.pppoeAccountName, "pppoeAccountName"},
           {ui.pppoePassword, "pppoeAccountPassword"},
           {ui.pppoeServiceName, "pppoeServiceName"},
       }) {
    // The DHCP and PPPoE pages show the "dynamic" address, mask and router, while the static page
    // has the configured ones. That is why these fields can't share one path per row, as the loop
    // below does.
    bindText(field, path);
  }
  // Here the three pages share their paths: whichever page is showing, its DNS, domain and IPv6
  // fields work on the same model values.
  for (const auto& [dns1, dns2, domain, address, ipv6dns1, ipv6dns2] :
       {std::tuple{ui.dhcpDNS1, ui.dhcpDNS2, ui.dhcpDomainName, ui.dhcpIPv6Address, ui.dhcpIPv6DNS1,
                   ui.dhcpIPv6DNS2},
        std::tuple{ui.staticDNS1, ui.staticDNS2, ui.staticDomainName, ui.staticIPv6Address,
                   ui.staticIPv6DNS1, ui.staticIPv6DNS2},
        std::tuple{ui.pppoeDNS1, ui.pppoeDNS2, ui.pppoeDomainName, ui.pppoeIPv6Address,
                   ui.pppoeIPv6DNS1, ui.pppoeIPv6DNS2}}) {
    bindText(dns1, "primaryDNSServer");
    bindText(dns2, "secondaryDNSServer");
    bindText(domain, "wanDomainName");
    bindText(address, "ipv6WANAddressToDisplay");
    bindText(ipv6dns1, "ipv6PrimaryDNSAddress");
    bindText(ipv6dns2, "ipv6SecondaryDNSAddress");
  }
  // The label text itself depends on whether the IPv6 connection is shared, so it is bound with a
  // transformer and not set once like the others.
  for (QLabel* label :
       {ui.dhcpIPv6AddressLabel, ui.staticIPv6AddressLabel, ui.pppoeIPv6AddressLabel}) {
    WBBinding::bind(label, "text", model, QStringLiteral("internetOptions.shareIPv6Connection"),
                    WBBindingOptions{QStringLiteral("WBIPv6WANAddressLabelTransformer"), false});
  }

  // The sheet.
  const auto tag = [model](QComboBox* popUp, const char* keyPath) {
    // These menus are bound by the tag stored with each item and not by row, because separators
    // take up rows and the items come from the model.
    WBBinding::bind(popUp, kWBBinding_SelectedTag, model, QString::fromLatin1(keyPath));
  };
  tag(sheet.advancedPPPoEConnectionStyleMenu, "internetOptions.pppoeConnectionStyle");
  tag(sheet.advancedPPPoEDisconnectValuesMenu, "internetOptions.pppoeIdleDisconnect");
  tag(sheet.advancedIPv6ConfigMenu, "internetOptions.ipv6Config");
  tag(sheet.advancedIPv6ModeMenu, "internetOptions.ipv6Mode");
  WBBinding::bind(sheet.advancedIPv6ConfigMenu, "enabled", model,
                  QStringLiteral("internetOptions.canChangeIPv6Config"));
  WBBinding::bind(sheet.advancedIPv6ModeMenu, "enabled", model,
                  QStringLiteral("internetOptions.canChangeIPv6Mode"));
  WBBinding::bind(sheet.advancedIPv6ShareConnection, "checked", model,
                  QStringLiteral("internetOptions.shareIPv6Connection"));
  WBBinding::bind(sheet.advancedIPv6ShareConnection, "enabled", model,
                  QStringLiteral("internetOptions.canEnableIPv6ConnectionSharing"));
  WBBinding::bind(sheet.advancedIPv6ManualLANIPAddressValue, "enabled", model,
                  QStringLiteral("internetOptions.canEnterIPv6LANIPAddress"));
  WBBinding::bind(sheet.advancedEnableWAHCheckbox, "checked", model,
                  QStringLiteral("internetOptions.enableWideAreaHailnet"));
  // Save follows the validity of the options, but this is only the first check; advancedOptionsOK
  // validates again through the setup controller.
  WBBinding::bind(sheet.advancedSaveButton, "enabled", model,
                  QStringLiteral("internetOptions.valid"));
  bindText(sheet.advancedIPv6ManualWANAddressValue, "internetOptions.ipv6WANAddress");
  bindText(sheet.advancedIPv6AutoWANAddressValue, "ipv6WANAddressToDisplay");
  bindText(sheet.advancedIPv6ManualWANGatewayValue, "internetOptions.ipv6RouterAddress");
  bindText(sheet.advancedIPv6AutoWANGatewayValue, "internetOptions.ipv6CurrentRouterAddress");
  bindText(sheet.advancedIPv6TunnelRemoteIPv4Value, "internetOptions.ipv6TunnelRemoteAddress");
  bindText(sheet.advancedIPv6ManualPrefixDelegationValue, "internetOptions.ipV6PrefixDelegation");
  // Goes through a transformer, so that a current prefix starting with the number 0 leaves the
  // field empty.
  WBBinding::bind(sheet.advancedIPv6AutoPrefixDelegationValue, "text", model,
                  QStringLiteral("internetOptions.ipV6CurrentPrefixDelegation"),
                  WBBindingOptions{QStringLiteral("WBIPv6DelegatedPrefixTransformer"), false});
  bindText(sheet.advancedIPv6ManualLANIPAddressValue, "internetOptions.ipV6LANIPAddress");
  bindText(sheet.advancedIPv6AutoLANIPAddressValue, "internetOptions.ipV6CurrentLANIPAddress");
  // Every keystroke of the wide-area account reaches the options.
  bindText(sheet.advancedWAHHostnameValue, "internetOptions.wideAreaHailnetHostname", true);
  // Unlike the host name, the user name and password are not wired to controlTextDidChange, so the
  // continuous binding is their only way to pass on each keystroke.
  bindText(sheet.advancedWAHUsernameValue, "internetOptions.wideAreaHailnetUsername", true);
  bindText(sheet.advancedWAHPasswordValue, "internetOptions.wideAreaHailnetPassword", true);

  // What shows.
  const auto isNot = [](const QVariant& value) { return !value.toBool(); };
  // The returned function keeps the bare pointer, so the name has to be a string literal or
  // something else that outlives the rule.
  const auto by = [](const char* transformer) {
    return [transformer](const QVariant& value) { return _Transformed(transformer, value); };
  };
  const QString ipv6Supported = QStringLiteral("internetOptions.ipv6Supported");
  // The fifteen widgets share one path, which addHiddenRule observes just once.
  for (QWidget* ipv6 : std::initializer_list<QWidget*>{
           ui.dhcpIPv6AddressLabel, ui.dhcpIPv6Address, ui.dhcpIPv6DNSLabel, ui.dhcpIPv6DNS1,
           ui.dhcpIPv6DNS2, ui.staticIPv6AddressLabel, ui.staticIPv6Address, ui.staticIPv6DNSLabel,
           ui.staticIPv6DNS1, ui.staticIPv6DNS2, ui.pppoeIPv6AddressLabel, ui.pppoeIPv6Address,
           ui.pppoeIPv6DNSLabel, ui.pppoeIPv6DNS1, ui.pppoeIPv6DNS2}) {
    addHiddenRule(ipv6, ipv6Supported, isNot);
  }
  addHiddenRule(
      ui.renewDHCPLeaseButton, QStringLiteral("connectionMethod"),
      [](const QVariant& method) { return method.toLongLong() != kInternetConnectionMethod_DHCP; });
  // The transformer is true for each method but 2, so the PPPoE section shows only for that one.
  // An absent method reads as 0 and hides it.
  addHiddenRule(sheet.advancedPPPoEView, QStringLiteral("connectionMethod"),
                by("WBConfigureViaIsNotPPPoE"));
  // The casts give both elements the type QWidget*, which the braced list needs in order to have
  // one element type.
  for (QWidget* disconnect : {static_cast<QWidget*>(sheet.advancedPPPoEDisconnectValuesLabel),
                              static_cast<QWidget*>(sheet.advancedPPPoEDisconnectValuesMenu)}) {
    // Style 0 hides the idle-disconnect choice, and so does an absent style, which reads as 0.
    addHiddenRule(disconnect, QStringLiteral("internetOptions.pppoeConnectionStyle"),
                  by("WBPPPoEConnectionStyleIsAlwaysOn"));
  }
  addHiddenRule(sheet.advancedIPv6ConfigView, ipv6Supported, isNot);
  addHiddenRule(sheet.advancedIPv6ModeView, QStringLiteral("internetOptions.showIPv6Mode"), isNot);
  addHiddenRule(sheet.advancedIPv6ShareConnectionView,
                QStringLiteral("internetOptions.showIPv6ConnectionSharing"), isNot);
  for (QWidget* tabView :
       {sheet.advancedIPv6WANAddressTabView, sheet.advancedIPv6WANGatewayTabView}) {
    // Configuration 0 has no address or gateway to show, so both tab views are hidden for it. For
    // the other values selectTabs picks the page.
    addHiddenRule(tabView, QStringLiteral("internetOptions.ipv6Config"),
                  by("WBIPv6ConfigIsLinkLocal"));
  }
  addHiddenRule(sheet.advancedIPv6TunnelRemoteEndView,
                QStringLiteral("internetOptions.showIPv6TunnelRemoteAddress"), isNot);
  addHiddenRule(sheet.advancedIPv6PrefixDelegationTabView,
                QStringLiteral("internetOptions.showIPv6PrefixDelegation"), isNot);
  addHiddenRule(sheet.advancedIPv6LANIPTabView,
                QStringLiteral("internetOptions.showIPv6LANIPAddress"), isNot);
  addHiddenRule(sheet.advancedEnableWAHContainerView, QStringLiteral("canShowWideAreaHailnetUI"),
                isNot);
  addHiddenRule(sheet.advancedWAHContainerView,
                QStringLiteral("internetOptions.enableWideAreaHailnet"), isNot);
  // Observers report changes only, so the pages for the current configuration are picked once by
  // hand.
  selectTabs();
}

// Adds a rule that hides the widget whenever the function returns true for the value at the path.
// The rule takes effect at once and again after each change. A null widget adds nothing.
void WBInternetViewController::addHiddenRule(QWidget* widget, const QString& keyPath,
                                             std::function<bool(const QVariant&)> hidden) {
  if (!widget) return;
  m_hiddenRules.push_back({widget, keyPath, std::move(hidden)});
  // Several rules can share a path. A second observer for it would run the same rules twice for
  // one change.
  if (!m_hiddenRulePaths.contains(keyPath)) {
    m_hiddenRulePaths << keyPath;
    // The observed object is the model, not the pane; observeValueForKeyPath relies on this to
    // send the change to the hidden rules.
    KeyValue_AddObserver(m_model.get(), this, keyPath, kKeyValueObservingOption_New);
  }
  applyHiddenRules(keyPath);
}

void WBInternetViewController::applyHiddenRules(const QString& keyPath) {
  // The value is read from the model here and not taken from the change, so the first call from
  // addHiddenRule works the same way as later ones.
  const QVariant value = KeyValue_ValueForKeyPath(m_model.get(), keyPath);
  for (const HiddenRule& rule : m_hiddenRules) {
    if (rule.keyPath == keyPath && rule.widget) rule.widget->setHidden(rule.hidden(value));
  }
}

// Turns to the page of the four IPv6 tab views that fits the configuration. Pages are matched by
// the end of their object names: configuration 2 gives "Manual" and picks the page whose name ends
// that way, other values look for "Automatic". Renaming a page in the form breaks the match.
void WBInternetViewController::selectTabs() {
  WBInternetOptions* options = m_model->internetOptions();
  // Without options the pages stay as they are.
  if (!options) return;
  WBValueTransformerRef byConfig =
      ValueTransformer_ForName(QStringLiteral("WBIPv6ConfigTabViewIdentifierTransformer"));
  const QString identifier =
      byConfig ? byConfig->transformedValue(options->ipv6Config()).toString() : QString();
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  for (QStackedWidget* tabView :
       {sheet.advancedIPv6WANAddressTabView, sheet.advancedIPv6WANGatewayTabView,
        sheet.advancedIPv6PrefixDelegationTabView, sheet.advancedIPv6LANIPTabView}) {
    for (int i = 0; i < tabView->count(); ++i) {
      if (tabView->widget(i)->objectName().endsWith(identifier)) tabView->setCurrentIndex(i);
    }
  }
}

// --- Loading and observing ---

void WBInternetViewController::dataModelDidLoadData(WBDataModel*) {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  const Ui::WBInternetViewController& ui = *m_ui;
  // Placeholders appear only in an empty field and are not part of its text. The current servers
  // and names can thus be seen without being taken for something the user entered.
  for (QLineEdit* field : {ui.dhcpDNS1, ui.staticDNS1, ui.pppoeDNS1})
    field->setPlaceholderText(m_model->currentPrimaryDNSServer());
  for (QLineEdit* field : {ui.dhcpDNS2, ui.staticDNS2, ui.pppoeDNS2})
    field->setPlaceholderText(m_model->currentSecondaryDNSServer());
  for (QLineEdit* field : {ui.dhcpDomainName, ui.staticDomainName, ui.pppoeDomainName}) {
    field->setPlaceholderText(m_model->currentWANDomainName());
  }
  for (QLineEdit* field : {ui.dhcpIPv6DNS1, ui.staticIPv6DNS1, ui.pppoeIPv6DNS1}) {
    field->setPlaceholderText(m_model->ipv6CurrentPrimaryDNSAddress());
  }
  for (QLineEdit* field : {ui.dhcpIPv6DNS2, ui.staticIPv6DNS2, ui.pppoeIPv6DNS2}) {
    field->setPlaceholderText(m_model->ipv6CurrentSecondaryDNSAddress());
  }
}

// Receives two kinds of change. Those from the model belong to hidden rules, those from the pane
// refill menus, resize the sheet or switch tabs. Some observed paths, such as showIPv6Mode, have
// no branch of their own here; the widget is handled through the rule on the model.
void WBInternetViewController::observeValueForKeyPath(const QString& keyPath, QObject* object,
                                                      const KeyValueChange&, void*) {
  if (object == m_model.get()) {
    applyHiddenRules(keyPath);
    return;
  }
  WBInternetOptions* options = m_model->internetOptions();
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  if (keyPath == QLatin1String(kConfigureViaValuesPath)) {
    fillConfigureViaMenu();
  } else if (keyPath == QLatin1String("self.dataModel.pppoeConnectionStyleValues")) {
    fillMenu(sheet.advancedPPPoEConnectionStyleMenu, m_model->pppoeConnectionStyleValues(),
             options ? QVariant(options->pppoeConnectionStyle()) : QVariant());
  } else if (keyPath == QLatin1String("self.dataModel.pppoeIdleDisconnectValues")) {
    // The idle time is converted to an integer first, because fillMenu looks it up among tags
    // stored as qint64. Without options an invalid value is passed.
    fillMenu(sheet.advancedPPPoEDisconnectValuesMenu, m_model->pppoeIdleDisconnectValues(),
             options ? QVariant(options->pppoeIdleDisconnect().toLongLong()) : QVariant());
  } else if (keyPath == QLatin1String("self.dataModel.ipv6ConfigurationMethods")) {
    fillMenu(sheet.advancedIPv6ConfigMenu, m_model->ipv6ConfigurationMethods(),
             options ? QVariant(qint64{options->ipv6Config()}) : QVariant());
  } else if (keyPath == QLatin1String("self.dataModel.ipv6WANModes")) {
    fillMenu(sheet.advancedIPv6ModeMenu, m_model->ipv6WANModes(),
             options ? QVariant(qint64{options->ipv6Mode()}) : QVariant());
  } else if (keyPath == QLatin1String("self.dataModel.internetOptions.resizeSheet")) {
    // The flag acts as a request: a change to true lays out the sheet again, a change to false
    // does nothing.
    if (options && options->resizeSheet()) resizeAdvancedOptionsContentAndSheet();
  } else if (keyPath == QLatin1String("self.dataModel.internetOptions.ipv6Config")) {
    // The hidden rules react to the same option through the model, so this branch only has to pick
    // the pages.
    selectTabs();
  }
}

void WBInternetViewController::fillConfigureViaMenu() {
  QComboBox* popUp = m_ui->configureViaPopUpButton;
  {
    // Clearing the pop-up moves its index to -1, and adding items moves it to 0. If these signals
    // got out, they could be stored as a choice, and both indexes turn back into method 6.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    popUp->addItems(m_model->configureViaValues());
  }
  // The refilled pop-up stands on its first item, so the binding is asked to bring back the index
  // that fits the model's method.
  if (WBBinding* binding = WBBinding::bindingFor(popUp, "currentIndex")) binding->updateWidget();
}

// Rebuilds a menu of the sheet from the model's items and selects the one with the given tag. A
// widget that is not a combo box is left alone.
void WBInternetViewController::fillMenu(QWidget* widget, const WBMenuItems& items,
                                        const QVariant& selectedTag) {
  auto* popUp = qobject_cast<QComboBox*>(widget);
  if (!popUp) return;
  {
    // Keeps the index changes during the refill from looking like choices made by the user.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    for (const WBMenuItem& item : items) {
      if (item.isSeparator()) {
        // The separator takes a row of its own. With two items, a separator and a third item, the
        // third item is at index 3, so an index can't be used to count items.
        popUp->insertSeparator(popUp->count());
      } else {
        // The tag is stored as qint64, the type in which most callers pass the selected tag.
        popUp->addItem(item.title, QVariant::fromValue<qint64>(item.tag));
      }
    }
    // findData gives -1 for a tag that is not in the menu, and the pop-up then shows no selection.
    popUp->setCurrentIndex(popUp->findData(selectedTag));
  }
  if (WBBinding* binding = WBBinding::bindingFor(popUp, kWBBinding_SelectedTag))
    binding->updateWidget();
}

// --- Focus ---

void WBInternetViewController::focusOnControlForSetting(const QString& setting) {
  // A null result means one of two things: there is no field for the setting, or the focus will be
  // set later by the timer. Neither needs anything more here.
  if (QWidget* control = controlForSetting(setting)) control->setFocus(Qt::OtherFocusReason);
}

// Finds the field for a setting code, mostly to show the user where an error is. It does more than
// look up: for a field on the closed sheet it starts a timer that opens the sheet, and returns
// null.
QWidget* WBInternetViewController::controlForSetting(const QString& setting) {
  const Ui::WBInternetViewController& ui = *m_ui;
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  const qint64 method = m_model->connectionMethod();
  const bool isDHCP = method == kInternetConnectionMethod_DHCP;
  const bool isStatic = method == kInternetConnectionMethod_Static;
  const bool isPPPoE = method == kInternetConnectionMethod_PPPoE;
  // Picks the field on the page that is showing, since the other two pages hold fields for the
  // same setting. An unknown method gives null.
  auto byMethod = [&](QWidget* dhcp, QWidget* manual, QWidget* pppoe) -> QWidget* {
    return isDHCP ? dhcp : isStatic ? manual : isPPPoE ? pppoe : nullptr;
  };
  // Address, mask and router are bound to configured values only on the static page, so the other
  // methods have no field to go to.
  if (setting == u"waIP") return isStatic ? ui.staticIPAddress : nullptr;
  if (setting == u"waSM") return isStatic ? ui.staticSubnetMask : nullptr;
  if (setting == u"waRA") return isStatic ? ui.staticRouterAddress : nullptr;
  if (setting == u"waD1") return byMethod(ui.dhcpDNS1, ui.staticDNS1, ui.pppoeDNS1);
  if (setting == u"waD2") return byMethod(ui.dhcpDNS2, ui.staticDNS2, ui.pppoeDNS2);
  if (setting == u"waDN")
    return byMethod(ui.dhcpDomainName, ui.staticDomainName, ui.pppoeDomainName);
  // The account settings have fields on the PPPoE page alone.
  if (setting == u"peUN") return isPPPoE ? ui.pppoeAccountName : nullptr;
  if (setting == u"pePW") return isPPPoE ? ui.pppoePassword : nullptr;
  if (setting == u"peSN") return isPPPoE ? ui.pppoeServiceName : nullptr;
  QWidget* sheetControl = nullptr;
  if (setting == u"bs6C")
    sheetControl = sheet.advancedIPv6ConfigMenu;
  else if (setting == u"6Wad")
    sheetControl = sheet.advancedIPv6ManualWANAddressValue;
  else if (setting == u"6Wgw")
    sheetControl = sheet.advancedIPv6ManualWANGatewayValue;
  else if (setting == u"6Wte")
    sheetControl = sheet.advancedIPv6TunnelRemoteIPv4Value;
  // The model validates "bs6P"; "6PDa" is the same field's other code.
  else if (setting == u"6PDa" || setting == u"bs6P")
    sheetControl = sheet.advancedIPv6ManualPrefixDelegationValue;
  else if (setting == u"6Lad")
    sheetControl = sheet.advancedIPv6ManualLANIPAddressValue;
  if (!sheetControl) return nullptr;
  // With the sheet already open the field can take the focus right away.
  if (sheetIsUp()) return sheetControl;
  // Both pointers are guarded because the pane or the sheet may be gone by the time the timer
  // fires.
  QPointer<QWidget> control(sheetControl);
  QPointer<WBInternetViewController> self(this);
  // A newer request replaces the one still waiting, so only the last field asked for gets the
  // focus.
  if (m_focusTimer) DispatchTimer_Cancel(m_focusTimer);
  m_focusTimer = MainLoop_CreateTimer(kFocusDelay, ClockDuration::zero(), [self, control] {
    if (self && control) self->showAdvancedOptionsAfterDelayAndFocusOnControl(control);
  });
  // Null tells the caller not to set the focus now, while the field is still on a closed sheet.
  return nullptr;
}

void WBInternetViewController::showAdvancedOptionsAfterDelayAndFocusOnControl(QWidget* control) {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  // Does nothing if the sheet was opened in the meantime; the focus is set all the same.
  showAdvancedOptions();
  if (control) control->setFocus(Qt::OtherFocusReason);
}

bool WBInternetViewController::sheetIsUp() const {
  const QWidget* host = m_view ? m_view->window() : nullptr;
  // Compares with the pane's own sheet, so an alert or another sheet on the same window doesn't
  // count as this one being up.
  return m_sheet && host && NSWindowModalSheetCompat::attachedSheet(host) == m_sheet;
}

// --- The advanced sheet ---

void WBInternetViewController::showAdvancedOptions() {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  // Opening twice would register a second undo and push a second snapshot, while closing settles
  // only one snapshot.
  if (!m_sheet || !m_view || sheetIsUp()) return;
  // Comes before the copy and the snapshot are taken, so that edits still pending in the
  // document's views are dealt with first.
  if (auto* document = dynamic_cast<WBDocumentInterface*>(m_model->document()))
    document->saveSubviewEdits();
  if (WBInternetOptions* options = m_model->internetOptions()) {
    // The copy is held by a shared pointer because the undo action is stored as a function, which
    // may have to be copyable.
    std::shared_ptr<WBInternetOptions> saved(options->copy().release());
    // The undo hands over a fresh copy and passes its raw pointer on, so the saved one stays
    // untouched. It runs only if the sheet ends without Save.
    m_undoManager.registerUndoWithTarget(
        this, [this, saved] { restoreDataModel(saved->copy().release()); });
  }
  // Paired with snapshotPop in advancedOptionsSheetDidEnd. Any new way to close the sheet must end
  // there too, or the snapshots get out of step.
  if (m_model->setupController()) m_model->setupController()->snapshotPush();
  // The sections to show depend on the current options, so the layout is worked out before the
  // sheet appears.
  m_sheet->resize(resizeAdvancedOptionsContent());
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_view->window(), m_sheet,
      SheetDidEnd::make(this, &WBInternetViewController::advancedOptionsSheetDidEnd), nullptr);
}

// Tries to close the sheet with Save. The settings are saved first and validated after, and errors
// keep the sheet open.
void WBInternetViewController::advancedOptionsOK() {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  saveSettings();
  WBSettingsViewControllerDelegate* document = delegate();
  // Without a delegate to show errors, or a controller to find them, the sheet closes with no
  // validation.
  if (document && m_model->setupController()) {
    wb::Ref<wb::Array> errors = m_model->setupController()->validateSettingsAndGetErrors(
        m_model->internetOptionsSettingsToValidate().get());
    if (errors && !errors->empty()) {
      document->viewControllerDisplaySheetForErrors(this, errors.get());
      // The sheet stays up, and the undo action and the snapshot stay in place, so the user can
      // correct the entry or still cancel.
      return;
    }
  }
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(
      m_view ? m_view->window() : nullptr, m_sheet, kSheetReturn_Save);
}

// Only ends the sheet. Putting the old options back is left to advancedOptionsSheetDidEnd.
void WBInternetViewController::advancedOptionsCancel() {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(
      m_view ? m_view->window() : nullptr, m_sheet, kSheetReturn_Cancel);
}

void WBInternetViewController::advancedOptionsSheetDidEnd(QWidget*, int returnCode, void*) {
  WB_LOG(controller_internet, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  // Each code other than Save counts as a cancel, including one from a sheet that was closed in
  // some other way.
  if (returnCode != kSheetReturn_Save) {
    // Runs the action registered by showAdvancedOptions, which leads to restoreDataModel.
    m_undoManager.undo();
  } else {
    // The saved options are dropped. If the action stayed, it would still be waiting in the undo
    // manager the next time the sheet is opened and cancelled.
    m_undoManager.removeAllActionsWithTarget(this);
    saveSettings();
    m_model->setModelChanged(true);
  }
  if (m_model->setupController())
    m_model->setupController()->snapshotPop(returnCode != kSheetReturn_Save);
}

// Puts the saved options back into the model. It takes a raw pointer that showAdvancedOptions has
// released from its owner, and ignores null.
void WBInternetViewController::restoreDataModel(WBInternetOptions* options) {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  if (!options) return;
  const bool loaded = options->dataLoaded();
  // Marked as not loaded while the model takes the object over, because the change sets off
  // observers. resizeAdvancedOptionsContentAndSheet, for one, returns early for options that are
  // not loaded. The earlier state is put back afterwards.
  options->setDataLoaded(false);
  m_model->setInternetOptions(options);
  options->setDataLoaded(loaded);
}

// Copies what is being typed straight into the options, so they are up to date before the field
// loses the focus. A field added to the list in awakeFromNib needs a branch here as well.
void WBInternetViewController::controlTextDidChange(QWidget* field, const QString& text) {
  WBInternetOptions* options = m_model->internetOptions();
  if (!options || !field) return;
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  if (field == sheet.advancedWAHHostnameValue)
    options->setWideAreaHailnetHostname(text);
  else if (field == sheet.advancedIPv6ManualLANIPAddressValue)
    options->setIpV6LANIPAddress(text);
  else if (field == sheet.advancedIPv6ManualWANAddressValue)
    options->setIpv6WANAddress(text);
  else if (field == sheet.advancedIPv6ManualWANGatewayValue)
    options->setIpv6RouterAddress(text);
  else if (field == sheet.advancedIPv6ManualPrefixDelegationValue)
    options->setIpV6PrefixDelegation(text);
  else if (field == sheet.advancedIPv6TunnelRemoteIPv4Value)
    options->setIpv6TunnelRemoteAddress(text);
}

// Stacks the visible sections from the top, shrinks the content by the height of the hidden ones
// and returns the new size. It always starts from the form's height and not from the current one,
// so repeated calls don't add up.
QSize WBInternetViewController::resizeAdvancedOptionsContent() {
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  QWidget* const sections[] = {sheet.advancedPPPoEView,
                               sheet.advancedIPv6ConfigView,
                               sheet.advancedIPv6ModeView,
                               sheet.advancedIPv6ShareConnectionView,
                               sheet.advancedIPv6WANAddressTabView,
                               sheet.advancedIPv6WANGatewayTabView,
                               sheet.advancedIPv6TunnelRemoteEndView,
                               sheet.advancedIPv6PrefixDelegationTabView,
                               sheet.advancedIPv6LANIPTabView,
                               sheet.advancedEnableWAHContainerView,
                               sheet.advancedWAHContainerView};
  // For example, with a form height of 600 and hidden sections of 80 and 40, the content becomes
  // 608 - 120 = 488 high.
  int height = sharedSheetHeight() + kSectionMargin;
  int nextTop = sheet.advancedOptionsLine
                    ? sheet.advancedOptionsLine->geometry().bottom() + 1 + kSectionMargin
                    : 0;
  for (QWidget* section : sections) {
    if (!section) break;
    // isHidden looks at the widget's own state. isVisible would be false for each section here
    // before the sheet is first shown, and the whole content would shrink away.
    if (section->isHidden()) {
      height -= section->height();
      continue;
    }
    const QRect frame = section->geometry();
    // Only the top changes; x, width and height stay as they were in the form, so a section that
    // is shown again later still has its full height.
    section->setGeometry(frame.x(), nextTop, frame.width(), frame.height());
    nextTop += frame.height();
  }
  QWidget* content = sheet.advancedOptionsView;
  // A default QSize is invalid, with -1 for both sides.
  if (!content) return {};
  content->resize(content->width(), height);
  // The buttons keep to the bottom edge.
  for (QPushButton* button : {sheet.advancedCancelButton, sheet.advancedSaveButton}) {
    const QRect frame = button->geometry();
    // With a height of 488 and a button 32 high, the button's top is at 488 - 12 - 32 = 444.
    button->move(frame.x(), height - kButtonMargin - frame.height());
  }
  return {content->width(), height};
}

// Fits a sheet that is already open to a changed set of sections. While it is closed nothing is
// needed, since showAdvancedOptions does the layout on opening.
void WBInternetViewController::resizeAdvancedOptionsContentAndSheet() {
  WBInternetOptions* options = m_model->internetOptions();
  if (!m_sheet || !m_sheet->isVisible() || !options || !options->dataLoaded()) return;
  const QSize size = resizeAdvancedOptionsContent();
  // The content has its new size by now but the window does not: 488 against 520 gives -32, and
  // the window shrinks by that much.
  const int delta = size.height() - m_sheet->height();
  const Ui::WBInternetAdvancedOptions& sheet = *m_sheetUi;
  // The buttons already have their place for the new height. They stay hidden until the window has
  // caught up, so they are not seen away from its bottom edge.
  sheet.advancedSaveButton->hide();
  sheet.advancedCancelButton->hide();
  NSWindowModalSheetCompat::resizeWindowByHeightDeltaWidthDelta(m_sheet, delta, 0);
  sheet.advancedSaveButton->show();
  sheet.advancedCancelButton->show();
}

// --- The DHCP lease ---

void WBInternetViewController::renewDHCPLease() {
  WB_LOG(controller_internet, kLogLevelTrace, "%s\n", __func__);
  const std::shared_ptr<WBSetupController>& controller = m_model->setupController();
  if (!controller) return;
  // The listener is made on the first renewal and kept for later ones, as adding one each time
  // would report a failure several times. It is added before the request is sent, so that it can't
  // miss the answer.
  if (!m_renewListener) {
    m_renewListener = std::make_shared<RenewListener>(this);
    controller->setupDelegates().add(m_renewListener);
  }
  auto params = wb::Dictionary::create();
  params->set(kSettingsCallbackParamKey_FunctionSelector, wb::MakeString("renewDHCPLease"));
  const MXPStatus status = controller->performFunctionWithParamDict(params.get());
  // A request that fails at once is reported here. For the two accepted codes the outcome comes
  // later, through the RenewListener.
  if (status != kMXPStatus_NoError && status != kMXPStatus_SettingsChanged) renewFinished(status);
}

// Both ways of failing meet here: the immediate status from renewDHCPLease and the later one from
// the listener.
void WBInternetViewController::renewFinished(MXPStatus status) {
  // Kept for success as well, so it always holds the latest outcome.
  m_lastRenewStatus = status;
  if (status == kMXPStatus_NoError) return;
  WB_LOG(controller_internet, kLogLevelNotice, "### renewing the DHCP lease: %#m\n", status);
  // While one alert is up, a further failure is only logged. The same goes for a pane without a
  // view, which has no window to attach an alert to.
  if (!m_view || m_renewAlert) return;
  auto* alert = new WBAlert;
  alert->setMessageText(
      _Text(LocString_FromTable("InternetRenewDHCPLeaseFailed", "WaveboxUtilityDeskel")));
  alert->setInformativeText(_Text(LocString_FillFormat(
      LocString_FromTable("InternetRenewDHCPLeaseFailedInfo", "WaveboxUtilityDeskel")->str(),
      {static_cast<int>(status)})));
  alert->addButtonWithTitle(
      _Text(LocString_FromTable("InternetOptionsOK", "WaveboxUtilityDeskel")));
  // Remembered so that the check above finds it and the destructor can delete an alert that is
  // still open.
  m_renewAlert = alert;
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_view->window(), SheetDidEnd::make(this, &WBInternetViewController::renewAlertDidEnd),
      nullptr);
}

void WBInternetViewController::renewAlertDidEnd(QWidget* alert, int, void*) {
  // deleteLater waits for the event loop, since the alert may still be in the middle of the call
  // that led here.
  if (alert) alert->deleteLater();
}

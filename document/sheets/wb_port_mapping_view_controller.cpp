/*
 * Runs the sheet that adds or edits one entry, an IPv4 port mapping or an IPv6 firewall entry.
 * viewDidLoad binds the fields to the entry and the Save button to valid, which checks the address
 * and port lists and ends in checkForPortConflict. That check compares the public ports with the
 * device's settings and the saved mappings, and marks the first clash. Observers on the entry
 * repeat it when public ports change, load a preset named by the description, and swap pages with
 * the type. An SNMP clash opens an alert, answered in confirmDisableSNMPSheetDidEnd.
 */
#include "document/sheets/wb_port_mapping_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/field_editors.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/range_list.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bsref_dhcp_portmap.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/models/key_value_coding.h"
#include "document/models/wb_data_model.h"
#include "document/panes/wb_binding.h"
#include "document/records/record_entry_values.h"
#include "document/sheets/network_sheet_support.h"
#include "document/sheets/sheet_document.h"
#include "document/transformers/shared_value_transformers.h"
#include "document/transformers/wb_port_mapping_transformers.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBPortMappingViewController.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

WB_LOG_CATEGORY_DEFINE(port_mapping_sheet, "port_mapping_sheet", kLogLevelNotice, 0);

namespace {

constexpr char kFormName[] = "WBPortMappingViewController";
// Observations of the entry, told from the dependent keys of "valid".
int kEntryTag;
const char* const kConflictPaths[] = {"self.dataModel.publicUDP", "self.dataModel.publicTCP"};
const char* const kErrows[] = {"descriptionErrow", "publicUDPErrow", "publicTCPErrow", "privateIPErrow",
                               "privateUDPErrow", "privateTCPErrow", "v6descriptionErrow", "v6addressErrow",
                               "tcpPortsErrow", "udpPortsErrow"};
// The arrows a port check hides before it looks again.
const char* const kCheckedErrows[] = {"publicUDPErrow", "publicTCPErrow", "v6descriptionErrow",
                                      "v6addressErrow",  "tcpPortsErrow",  "udpPortsErrow"};

QString _SettingsText(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, kStringTable_WaveboxSettings)->str());
}

QString _DeskelText(const char* key) { return SheetDocument_DeskelText(key); }

// Both lists parse and no range begins or ends at port 0.
bool _ParsesWithoutPortZero(const QString& ports) {
  wb::ValuePtr ranges;
  const QByteArray text = ports.toUtf8();
  // Text that fails to parse is refused here, and below so is a range without two numeric bounds.
  // A range from 80 to 90 passes; one from 0 to 5 fails on its begin.
  if (RangeList_CreateArrayFromString(text.constData(), &ranges) != kMXPStatus_NoError || !ranges) return false;
  for (const wb::ValuePtr& range : ranges->asArray()->items()) {
    const wb::Dictionary* bounds = range->asDictionary();
    const wb::Value* begin = bounds ? bounds->get("begin") : nullptr;
    const wb::Value* end = bounds ? bounds->get("end") : nullptr;
    if (!begin || !end || !begin->asNumber() || !end->asNumber()) return false;
    if (begin->asNumber()->int64Value() == 0 || end->asNumber()->int64Value() == 0) return false;
  }
  return true;
}

// Public and private lists of the same shape, each free of port 0.
bool _ListsMatch(const QString& publicPorts, const QString& privatePorts) {
  const QByteArray a = publicPorts.toUtf8();
  const QByteArray b = privatePorts.toUtf8();
  return RangeList_CompareSpans(a.constData(), b.constData()) == kMXPStatus_NoError &&
         _ParsesWithoutPortZero(publicPorts) && _ParsesWithoutPortZero(privatePorts);
}

bool _Overlap(const QString& ports, const wb::Dictionary* entry, const char* key) {
  const QString other = RecordEntry_Text(entry, key);
  if (ports.isEmpty() || other.isNull()) return false;
  const QByteArray a = ports.toUtf8();
  const QByteArray b = other.toUtf8();
  // InUse is the answer for an overlap; any other status, including that of a list that cannot be
  // read, counts as no overlap.
  return RangeList_CheckOverlap(a.constData(), b.constData()) == kMXPStatus_InUse;
}

}  // namespace

WBPortMappingViewController::WBPortMappingViewController(QObject* container, const QString& keyPath, int index,
                                                         QObject* document, WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(container, keyPath, index, document, delegate), m_adding(true) {
  // The type popup is open for a new entry only when NAT and the blocking of incoming IPv6 are
  // both on. Otherwise the entry keeps the type viewDidLoad derives from enableNAT: NAT on gives
  // an IPv4 mapping, NAT off an IPv6 entry.
  const bool nat = KeyValue_ValueForKeyPath(container, QStringLiteral("enableNAT")).toBool();
  const bool ipv6Block =
      KeyValue_ValueForKeyPath(container, QStringLiteral("networkOptions.ipV6BlockIncoming")).toBool();
  m_entryTypeCanBeChanged = ipv6Block && nat;
}

WBPortMappingViewController::WBPortMappingViewController(WBArrayController* arrayController, QObject* container,
                                                         const QString& keyPath, int index, QObject* document,
                                                         WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(arrayController, container, keyPath, index, document, delegate) {}

WBPortMappingViewController::~WBPortMappingViewController() {
  WB_LOG(port_mapping_sheet, kLogLevelTrace, "%s\n", __func__);
  // Observations and the Save binding go first, while the form still exists; a change reported
  // later would call into a half-destroyed controller.
  KeyValue_RemoveAllObservations(this);
  if (m_ui) {
    m_ui->privateIPField->removeEventFilter(this);
    WBBinding::unbind(m_ui->saveButton, "enabled");
  }
  if (m_snmpAlert) m_snmpAlert->deleteLater();
}

QString WBPortMappingViewController::nibName() const { return QString::fromLatin1(kFormName); }

std::unique_ptr<WBSubproperty> WBPortMappingViewController::createNewSubproperty() {
  auto mapping = std::make_unique<WBPortMapping>();
  mapping->setEnableMapping(true);
  return mapping;
}

WBPortMapping* WBPortMappingViewController::mapping() const { return qobject_cast<WBPortMapping*>(dataModel()); }

std::shared_ptr<WBSetupController> WBPortMappingViewController::setupController() const {
  auto* container = qobject_cast<WBDataModel*>(containerDataModel());
  return container ? container->setupController() : nullptr;
}

QString WBPortMappingViewController::getDhcpPrefixForRouterMode() const {
  QObject* document = containerDocument();
  WBPortMapping* entry = mapping();
  if (!document || !entry) return QString();
  // In router mode 1 the prefix comes from the WAN address, and a null string is returned if there
  // is no internet model; in any other mode it comes from the entry's own private address. A null
  // prefix makes an IPv4 mapping invalid.
  if (KeyValue_ValueForKeyPath(document, QStringLiteral("baseModel.network.routerMode")).toInt() == 1) {
    if (!KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(document, QStringLiteral("baseModel.internet")))) {
      return QString();
    }
    const QString wan = KeyValue_ValueForKeyPath(document, QStringLiteral("baseModel.internet.wanIPAddress")).toString();
    return IPv4Prefix_CopySubstring(wan, 3);
  }
  return IPv4Prefix_CopySubstring(entry->privateIP(), 3);
}

// Asking for validity can have visible effects, up to opening the SNMP alert in the conflict
// check. An IPv6 entry is judged by its own isValid alone, as the tests further down are for IPv4
// mappings.
bool WBPortMappingViewController::valid() const {
  WBPortMapping* entry = mapping();
  if (!entry || !entry->isValid()) return false;
  if (entry->firewallEntryIsIPv6()) return true;

  const QString prefix = getDhcpPrefixForRouterMode();
  if (prefix.isNull()) return false;
  const qsizetype hostLength = entry->privateIP().size() - prefix.size();
  if (hostLength < 1 || hostLength > 3) return false;
  uint32_t host = 0;
  if (!IPv4Text_Parse(entry->privateIP(), &host) || host == 0 || (host & 0xFF) == 0 || (host & 0xFF) == 255) {
    return false;
  }

  // One complete pair, UDP or TCP, is required, and a TCP pair with one side empty counts as none.
  // A public UDP list without its private side is accepted only beside a complete TCP pair, and
  // its shape is then not compared.
  const bool tcp = !entry->publicTCP().isEmpty() && !entry->privateTCP().isEmpty();
  if (entry->publicUDP().isEmpty()) {
    if (!tcp) return false;
  } else {
    if (entry->privateUDP().isEmpty() && !tcp) return false;
    if (!entry->privateUDP().isEmpty() && !_ListsMatch(entry->publicUDP(), entry->privateUDP())) return false;
  }
  if (tcp && !_ListsMatch(entry->publicTCP(), entry->privateTCP())) return false;
  // The check shows its arrows and reason, as the save button's state follows it.
  return const_cast<WBPortMappingViewController*>(this)->checkForPortConflict();
}

bool WBPortMappingViewController::saveData() {
  // An existing entry that was switched off is therefore switched on by saving it, as a new one is
  // from the start.
  if (WBPortMapping* entry = mapping()) entry->setEnableMapping(true);
  return WBSheetViewController::saveData();
}

void WBPortMappingViewController::clearErrorWarnings() {
  if (!m_ui) return;
  for (const char* name : kCheckedErrows) errow(name)->hide();
  m_ui->explanation->setText(QString());
}

// The false it returns lets the check report a clash and leave in one statement. With no message
// key the explanation keeps the empty text that clearErrorWarnings gave it.
bool WBPortMappingViewController::showConflict(const char* errowName, const char* messageKey) {
  errow(errowName)->show();
  if (messageKey) m_ui->explanation->setText(_SettingsText(messageKey));
  return false;
}

bool WBPortMappingViewController::checkForPortConflict() {
  WBPortMapping* entry = mapping();
  if (!m_ui || !entry) return true;
  clearErrorWarnings();
  if (entry->firewallEntryIsIPv6()) return true;
  const auto controller = setupController();
  BSRef device = controller ? controller->bsRef() : nullptr;

  // Only a conflict counts; a device value that cannot be read leaves the ports free.
  if (!entry->publicUDP().isEmpty()) {
    const QByteArray ports = entry->publicUDP().toUtf8();
    const char* key = nullptr;
    if (BSSettings_CheckUDPPortConflict(device, ports.constData(), &key) == kMXPStatus_InUse) {
      errow("publicUDPErrow")->show();
      if (key && qstrcmp(key, "ConflictingPortUDPSNMP") == 0) {
        // The check runs again with each change of the public ports and whenever valid reaches it,
        // so m_snmpAlert keeps a second alert from opening over the first, and none opens before
        // the sheet is up. The ports stay refused while the alert waits for its answer.
        if (!m_snmpAlert && isUp()) {
          m_snmpAlert = new WBAlert;
          m_snmpAlert->setMessageText(_SettingsText(key));
          m_snmpAlert->addButtonWithTitle(_DeskelText("DisableSNMP"));
          m_snmpAlert->addButtonWithTitle(_DeskelText("kCancel"));
          m_snmpAlert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
              sheet(), SheetDidEnd::make(this, &WBPortMappingViewController::confirmDisableSNMPSheetDidEnd), nullptr);
        }
        return false;
      }
      return showConflict("publicUDPErrow", key);
    }
  }
  if (!entry->publicTCP().isEmpty()) {
    const QByteArray ports = entry->publicTCP().toUtf8();
    const char* key = nullptr;
    if (BSSettings_CheckTCPPortConflict(device, ports.constData(), &key) == kMXPStatus_InUse) {
      return showConflict("publicTCPErrow", key);
    }
  }

  // The other mappings as the panes last saved them.
  wb::ValuePtr saved;
  if (controller) controller->copyValueForBSSetting(&saved, MXPCode("bsFE"));
  const wb::Array* entries = saved ? saved->asArray() : nullptr;
  for (size_t i = 0; entries && i < entries->count(); ++i) {
    const wb::Dictionary* other = entries->at(i)->asDictionary();
    // The entry being edited is left out, or it would clash with its own saved ports: when index 2
    // of five is edited, 0, 1, 3 and 4 are looked at, less those that are IPv6.
    if (!other || int(i) == editedIndex() || RecordEntry_Flag(other, kFirewallEntryKey_IsIPv6)) continue;
    if (_Overlap(entry->publicTCP(), other, kFirewallEntryKey_TCPPublicPorts)) {
      return showConflict("publicTCPErrow", "duplicatePortMapping");
    }
    if (_Overlap(entry->publicUDP(), other, kFirewallEntryKey_UDPPublicPorts)) {
      return showConflict("publicUDPErrow", "duplicatePortMapping");
    }
  }
  return true;
}

void WBPortMappingViewController::confirmDisableSNMPSheetDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  // Cleared before the check below, so that a clash that remains can open a fresh alert.
  m_snmpAlert = nullptr;
  if (returnCode == kAlertFirstButtonReturn) {
    // SNMP goes off at once; the change stays even when the sheet is cancelled.
    if (const auto controller = setupController()) {
      auto off = wb::MakeBoolean(false);
      const MXPStatus status = controller->setValueForBSSetting(off.get(), MXPCode("bsSN"));
      if (status != kMXPStatus_NoError) WB_LOG(port_mapping_sheet, kLogLevelError, "### SNMP off: %#m\n", status);
    }
  } else if (WBPortMapping* entry = mapping()) {
    // Any other answer gives up the UDP ports and leaves SNMP alone; with the list empty, the
    // check skips its UDP part.
    entry->setPublicUDP(QStringLiteral(""));
  }
  checkForPortConflict();
  // SNMP's switch is no value of the entry, so Save is told here.
  if (WBBinding* save = m_ui ? WBBinding::bindingFor(m_ui->saveButton, "enabled") : nullptr) save->updateWidget();
}

WBLPrefixFieldEditor* WBPortMappingViewController::prefixFieldEditor() const {
  return m_ui ? m_ui->privateIPField : nullptr;
}

QWidget* WBPortMappingViewController::windowWillReturnFieldEditor(QObject* object) {
  WBPortMapping* entry = mapping();
  if (!m_ui || !entry || object != m_ui->privateIPField) return nullptr;
  // Text without a dot has no network part to hold on to. The prefix is then set to empty and null
  // is returned, so an earlier prefix does not linger in the field.
  const QString networkPart = entry->privateIP().contains(u'.') ? IPv4Text_NetworkPart(entry->privateIP()) : QString();
  m_ui->privateIPField->setPrefixString(networkPart);
  return networkPart.isEmpty() ? nullptr : m_ui->privateIPField;
}

bool WBPortMappingViewController::eventFilter(QObject* watched, QEvent* event) {
  // Filters see the event before the field does, so the prefix matches the current address when
  // editing starts. The call is made for the prefix it sets; the returned editor is not used, and
  // the event goes on as usual.
  if (m_ui && watched == m_ui->privateIPField && event->type() == QEvent::FocusIn) windowWillReturnFieldEditor(watched);
  return WBSheetViewController::eventFilter(watched, event);
}

QWidget* WBPortMappingViewController::makeViewFromForm(const QString& name) {
  if (name != QLatin1String(kFormName)) return nullptr;
  auto* view = new QWidget;
  m_ui = std::make_unique<Ui::WBPortMappingViewController>();
  m_ui->setupUi(view);
  WVFormatter_AttachNamedFormatters(view);
  const QPixmap arrow = NetworkSheets_ErrorArrow();
  // errow searches the form through m_ui, so this loop must follow setupUi. Each name in kErrows
  // needs a label in the form, because the pointer is used unchecked.
  for (const char* name : kErrows) {
    QLabel* label = errow(name);
    label->setPixmap(arrow);
    label->hide();
  }
  return view;
}

void WBPortMappingViewController::viewDidLoad() {
  WBPortMapping* entry = mapping();
  if (!entry) return;
  NetworkSheets_RegisterTransformers();
  if (m_adding) {
    // The type is set before the popup is bound, so that the binding starts from the entry's final
    // type.
    entry->setFirewallEntryIsIPv6(!KeyValue_ValueForKeyPath(containerDataModel(), QStringLiteral("enableNAT")).toBool());
  }

  m_ui->typePopup->addItems(WBPortMapping::sharedTypes());
  NetworkSheets_Bind(m_ui->typePopup, "currentText", this, QStringLiteral("self.dataModel.firewallEntryIsIPv6"),
                     QStringLiteral("WBPortMappingTypeTransform"));
  m_ui->typePopup->setEnabled(m_entryTypeCanBeChanged);

  // The combo lists the presets' titles in their order.
  const WBLocalizingFirewallServicesArrayTransformer titles;
  QVariantList names;
  // The row order must equal the order of services(), since observeValueForKeyPath uses the row it
  // finds as an index into that list.
  for (const QVariant& service : entry->services()) names << service.toMap().value(QStringLiteral("type"));
  m_ui->descriptionCombo->addItems(titles.transformedValue(names).toStringList());
  // Adding items to an empty combo selects the first one. Going back to no selection before
  // binding keeps that preset's title away from the entry's description.
  m_ui->descriptionCombo->setCurrentIndex(-1);
  NetworkSheets_Bind(m_ui->descriptionCombo, "currentText", this, QStringLiteral("self.dataModel.description"));
  NetworkSheets_Bind(m_ui->publicUDPField, "text", this, QStringLiteral("self.dataModel.publicUDP"));
  NetworkSheets_Bind(m_ui->publicTCPField, "text", this, QStringLiteral("self.dataModel.publicTCP"));
  NetworkSheets_Bind(m_ui->privateIPField, "text", this, QStringLiteral("self.dataModel.privateIP"));
  NetworkSheets_Bind(m_ui->privateUDPField, "text", this, QStringLiteral("self.dataModel.privateUDP"));
  NetworkSheets_Bind(m_ui->privateTCPField, "text", this, QStringLiteral("self.dataModel.privateTCP"));
  NetworkSheets_Bind(m_ui->ipv6DescriptionField, "text", this, QStringLiteral("self.dataModel.description"));
  NetworkSheets_Bind(m_ui->ipv6AddressField, "text", this, QStringLiteral("self.dataModel.ipv6Address"));
  NetworkSheets_Bind(m_ui->ipv6TCPPortsField, "text", this, QStringLiteral("self.dataModel.tcpPorts"));
  NetworkSheets_Bind(m_ui->ipv6UDPPortsField, "text", this, QStringLiteral("self.dataModel.udpPorts"));
  connect(m_ui->ipv6AllowAllChoice, &QRadioButton::toggled, this, [this](bool all) {
    // Writing only a real difference ends the loop in which the entry's signal calls
    // showAllowChoice, which sets a button, which toggles again.
    if (WBPortMapping* edited = mapping(); edited && edited->ipv6AllowAll() != all) edited->setIpv6AllowAll(all);
  });
  connect(entry, &WBPortMapping::ipv6AllowAllChanged, this, &WBPortMappingViewController::showAllowChoice);
  showAllowChoice();

  m_ui->saveButton->setEnabled(false);
  WBBinding::bind(m_ui->saveButton, "enabled", this, QStringLiteral("self.valid"));
  connect(m_ui->saveButton, &QPushButton::clicked, this, &WBSheetViewController::finishSheet);
  m_ui->privateIPField->installEventFilter(this);
  m_ui->explanation->setText(QString());
  m_ui->explanation->show();
  for (const char* path : kConflictPaths) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(path), kKeyValueObservingOption_New, &kEntryTag);
  }
  observeEntry(true);
  // This controller's observers were added after the entry got its type, so the matching page is
  // chosen here once.
  showSide();
}

void WBPortMappingViewController::observeEntry(bool observe) {
  if (observe) {
    m_observedEntry = mapping();
    KeyValue_AddObserver(m_observedEntry, this, QStringLiteral("description"), kKeyValueObservingOption_New, &kEntryTag);
    KeyValue_AddObserver(m_observedEntry, this, QStringLiteral("firewallEntryIsIPv6"), kKeyValueObservingOption_New,
                         &kEntryTag);
  }
}

void WBPortMappingViewController::showSide() {
  WBPortMapping* entry = mapping();
  if (!m_ui || !entry) return;
  const WBFirewallEntryTypeTabIdentifierTransformer side;
  const QString identifier = side.transformedValue(entry->firewallEntryIsIPv6()).toString();
  // The transformer's result is used as the object name of a page; if no page has that name, the
  // current one stays.
  if (QWidget* page = m_ui->sides->findChild<QWidget*>(identifier)) m_ui->sides->setCurrentWidget(page);
}

void WBPortMappingViewController::showAllowChoice() {
  WBPortMapping* entry = mapping();
  if (!m_ui || !entry) return;
  (entry->ipv6AllowAll() ? m_ui->ipv6AllowAllChoice : m_ui->ipv6AllowPortsChoice)->setChecked(true);
}

void WBPortMappingViewController::observeValueForKeyPath(const QString& keyPath, QObject*,
                                                         const KeyValueChange& change, void* context) {
  // Observations made with another context are dropped. The tag is compared by address, and its
  // value is never read.
  if (context != &kEntryTag) return;
  WBPortMapping* entry = mapping();
  if (!entry || !m_ui) return;
  if (keyPath == QLatin1String("description")) {
    // Text that equals a preset's title loads that preset; anything else gives -1 and leaves the
    // ports as they are. Row 3, for instance, reads services().at(3). The upper bound covers a
    // combo with more rows than presets.
    const int preset = m_ui->descriptionCombo->findText(change.newValue.toString());
    if (preset >= 0 && preset < entry->services().size()) {
      entry->setWithServiceDictionary(entry->services().at(preset).toMap(), false);
      checkForPortConflict();
    }
  } else if (keyPath == QLatin1String("firewallEntryIsIPv6")) {
    // Qt does not double a filter that is already installed, so a repeated change to IPv4 adds
    // nothing. The warnings are cleared below because they belong to the type just left.
    if (change.newValue.isValid()) {
      // Only an IPv4 mapping's host field has a network part to keep.
      if (entry->firewallEntryIsIPv6()) m_ui->privateIPField->removeEventFilter(this);
      else m_ui->privateIPField->installEventFilter(this);
      clearErrorWarnings();
    }
    showSide();
  } else {
    checkForPortConflict();
  }
}

WBAlert* WBPortMappingViewController::snmpAlert() const { return m_snmpAlert; }
// Unlike prefixFieldEditor, these accessors use m_ui unchecked, so makeViewFromForm must have
// built the form before they are called.
QComboBox* WBPortMappingViewController::typePopup() const { return m_ui->typePopup; }
QStackedWidget* WBPortMappingViewController::sides() const { return m_ui->sides; }
QComboBox* WBPortMappingViewController::descriptionCombo() const { return m_ui->descriptionCombo; }
QLineEdit* WBPortMappingViewController::publicUDPField() const { return m_ui->publicUDPField; }
QLineEdit* WBPortMappingViewController::publicTCPField() const { return m_ui->publicTCPField; }
QLineEdit* WBPortMappingViewController::privateIPField() const { return m_ui->privateIPField; }
QLineEdit* WBPortMappingViewController::privateUDPField() const { return m_ui->privateUDPField; }
QLineEdit* WBPortMappingViewController::privateTCPField() const { return m_ui->privateTCPField; }
QLineEdit* WBPortMappingViewController::ipv6DescriptionField() const { return m_ui->ipv6DescriptionField; }
QLineEdit* WBPortMappingViewController::ipv6AddressField() const { return m_ui->ipv6AddressField; }
QRadioButton* WBPortMappingViewController::ipv6AllowAllChoice() const { return m_ui->ipv6AllowAllChoice; }
QRadioButton* WBPortMappingViewController::ipv6AllowPortsChoice() const { return m_ui->ipv6AllowPortsChoice; }
QLineEdit* WBPortMappingViewController::ipv6TCPPortsField() const { return m_ui->ipv6TCPPortsField; }
QLineEdit* WBPortMappingViewController::ipv6UDPPortsField() const { return m_ui->ipv6UDPPortsField; }
QLabel* WBPortMappingViewController::explanation() const { return m_ui->explanation; }
QPushButton* WBPortMappingViewController::saveButton() const { return m_ui->saveButton; }
QPushButton* WBPortMappingViewController::cancelButton() const { return m_ui->cancelButton; }
QLabel* WBPortMappingViewController::errow(const char* name) const {
  // The search starts at the widget that carries the sheet's layout and goes through all its
  // descendants, so labels inside the stacked pages are found too. Null comes back before the form
  // exists or for a name it does not have.
  return m_ui ? m_ui->sheetLayout->parentWidget()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

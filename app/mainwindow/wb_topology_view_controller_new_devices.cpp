// The new and remote devices pull-down of the main window: the lists of
// unconfigured and remote base stations and of network interfaces that the
// layer manager reports, the menu built from them each time it opens, and
// what its items start.
#include "app/mainwindow/wb_topology_view_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/desktop_seams.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "topology/engine/topo_discovery.h"
#include "ui_WBTopologyViewController.h"

#include <QAction>
#include <QCollator>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

// Keeps three lists (unconfigured devices, remote base stations, interfaces) and turns them into
// the pull-down's menu. Additions go through setupDevicesAndNetworksMenu, which connects and shows
// the button the first time and afterwards refreshes the count in its title, unless the menu is
// open. The items are built afresh in newRemoteMenuWillPopUp, which gives each selectable one a
// tag and an entry in m_menuObjects. newOrRemoteDeviceSelected reads both back to decide what to
// start, and closing the menu brings the title up to date.
WB_LOG_CATEGORY_DEFINE(topo_new_devices, "topo_new_devices", kLogLevelNotice, 0);

namespace {

std::string _Text(const wb::Dictionary* record, std::string_view key) {
  const wb::Value* value = record != nullptr ? record->get(key) : nullptr;
  const wb::String* text = value != nullptr ? value->asString() : nullptr;
  return text != nullptr ? std::string(text->view()) : std::string();
}

// Falls back to the key itself, so a missing translation shows as a readable title and not as an
// empty one.
QString _Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return text ? QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size())) : QString(key);
}

// A "BSSID" is what tells a Wi-Fi scan record from a browse record throughout this code; the two
// need different helpers for address, product and kind.
bool _IsScanRecord(const wb::Dictionary* record) { return !_Text(record, "BSSID").empty(); }

// A browse record's "raMA": at its top level, else in its TXT record.
std::string _BrowseMAC(const wb::Dictionary* record) {
  std::string mac = _Text(record, "raMA");
  if (!mac.empty()) return mac;
  const wb::Value* txt = record != nullptr ? record->get("txt") : nullptr;
  return _Text(txt != nullptr ? txt->asDictionary() : nullptr, "raMA");
}

int _DeviceKind(const wb::Dictionary* record) {
  return _IsScanRecord(record) ? WiFiUtils::scanInfoDeviceKind(record)
                               : BSUtilities_GetDeviceKindFromBaseStation(record);
}

// The sort is stable and ignores case: "cabin base" comes before "Far Base", and records with
// equal names stay in the order they had.
void _SortBy(std::vector<wb::Ref<wb::Dictionary>>& list, const char* key) {
  std::stable_sort(list.begin(), list.end(), [key](const auto& a, const auto& b) {
    return QString::fromStdString(_Text(a.get(), key)).compare(QString::fromStdString(_Text(b.get(), key)),
                                                               Qt::CaseInsensitive) < 0;
  });
}

// A header is disabled and gets no entry in m_menuObjects, so it has nothing to start.
QAction* _AddHeader(QMenu* menu, const QString& title) {
  QAction* header = menu->addAction(title);
  header->setEnabled(false);
  return header;
}

}  // namespace

// The name doubles as the admission test: a record that gets none is neither listed nor counted.
// It needs an address, and a product ID other than 0 unless the device is a certified accessory.
std::optional<std::string> WBTopologyViewController::defaultBaseNameForUnconfiguredItem(const wb::Dictionary* record) {
  if (record == nullptr) return std::nullopt;
  std::string mac;
  uint32_t productID = 0;
  int kind = 0;
  if (_IsScanRecord(record)) {
    mac = _Text(record, "BSSID");
    productID = static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(record));
    kind = WiFiUtils::scanInfoDeviceKind(record);
  } else {
    mac = _BrowseMAC(record);
    productID = BSUtilities_GetProductIDFromBaseStation(record);
    kind = BSUtilities_GetDeviceKindFromBaseStation(record);
  }
  // Kinds 3 and 4 may lack a product ID from system 10.9 on. A record of kind 1 with product 0 is
  // therefore refused, while one of kind 3 with product 0 passes if it has an address.
  const bool certifiedAccessory = SystemVersion_IsAtLeast10_9() && (kind == 3 || kind == 4);
  if (mac.empty() || (productID == 0 && !certifiedAccessory)) return std::nullopt;
  wb::Ref<wb::String> name = DisplayName_DefaultForUnconfiguredDevice(record, productID, mac.c_str());
  if (!name || name->view().empty()) return std::nullopt;
  return std::string(name->view());
}

// ---- the lists

void WBTopologyViewController::unconfiguredWaveboxNetworkAdded(const wb::Dictionary* info) {
  // Also covers a null record, which has no name, so the loop below can dereference info.
  const std::optional<std::string> name = defaultBaseNameForUnconfiguredItem(info);
  if (!name) return;
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  // The entries go into a new dictionary, which keeps the added name out of the caller's record.
  for (const auto& entry : *info) record->set(entry.key, entry.value);
  record->set("KEY_DEFAULT_BASE_NAME", wb::MakeString(*name));
  // A record reported again (a later scan) replaces the one it updates.
  const bool scan = _IsScanRecord(info);
  const std::string mac = scan ? _Text(info, "BSSID") : _BrowseMAC(info);
  // Scan and browse records are matched within their own sort: a scan record does not push out a
  // browse record with the same address. The address is not empty here, or there would have been
  // no name.
  std::erase_if(m_unconfiguredNetworks, [&](const auto& listed) {
    return _IsScanRecord(listed.get()) == scan && (scan ? _Text(listed.get(), "BSSID") : _BrowseMAC(listed.get())) == mac;
  });
  m_unconfiguredNetworks.push_back(std::move(record));
  _SortBy(m_unconfiguredNetworks, "KEY_DEFAULT_BASE_NAME");
  setupDevicesAndNetworksMenu();
}

// Matches by default name and not by address, so the records of one device's two radios, which
// share a name, leave together.
void WBTopologyViewController::unconfiguredWaveboxNetworkRemoved(const wb::Dictionary* info) {
  const std::optional<std::string> name = defaultBaseNameForUnconfiguredItem(info);
  if (!name) return;
  const size_t removed = std::erase_if(m_unconfiguredNetworks, [&](const auto& record) {
    return _Text(record.get(), "KEY_DEFAULT_BASE_NAME") == *name;
  });
  if (removed == 0) return;
  setupDevicesAndNetworksMenu();
}

void WBTopologyViewController::removeUnconfiguredNetworkOnSuccess() {
  // Has to run before the field is cleared, as it takes the name from that record. With nothing in
  // progress the null record makes it return at once.
  unconfiguredWaveboxNetworkRemoved(m_unconfiguredInProgress.get());
  m_unconfiguredInProgress = nullptr;
}

void WBTopologyViewController::remoteWaveboxBaseStationAdded(const wb::Dictionary* info) {
  if (info == nullptr) return;
  // Shares the caller's record instead of copying it; the cast is there because the reference
  // takes a non-const pointer. Repeated reports are not merged.
  m_remoteBaseStations.push_back(wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(info)));
  _SortBy(m_remoteBaseStations, "name");
  setupDevicesAndNetworksMenu();
}

void WBTopologyViewController::remoteWaveboxBaseStationRemoved(const wb::Dictionary* info) {
  if (info == nullptr) return;
  // The same record, or a copy of it.
  std::erase_if(m_remoteBaseStations, [info](const auto& record) { return record.get() == info || record->equals(*info); });
}

// The first display name reported for an interface stays; a second report under the same interface
// name is ignored.
void WBTopologyViewController::networkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                                const std::string& displayName) {
  if (interfaceName.empty() || displayName.empty()) return;
  const bool listed = std::any_of(m_networkInterfaces.begin(), m_networkInterfaces.end(),
                                  [&](const auto& entry) { return entry.first == interfaceName; });
  if (listed) return;
  m_networkInterfaces.emplace_back(interfaceName, displayName);
  // The collator orders the names by the rules of the user's locale, unlike the plain comparison
  // in _SortBy.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(m_networkInterfaces.begin(), m_networkInterfaces.end(), [&collator](const auto& a, const auto& b) {
    return collator.compare(QString::fromStdString(a.second), QString::fromStdString(b.second)) < 0;
  });
  setupDevicesAndNetworksMenu();
}

void WBTopologyViewController::networkInterfaceRemoved(const std::string& interfaceName) {
  const auto at = std::find_if(m_networkInterfaces.begin(), m_networkInterfaces.end(),
                               [&](const auto& entry) { return entry.first == interfaceName; });
  if (at == m_networkInterfaces.end()) return;
  // Runs just for an interface that was listed, so a report about an unknown one leaves the
  // selection and the popover as they are.
  m_selectionHandler.handleObjectVisualSelection(nullptr);
  cleanupPopover(true);
  m_networkInterfaces.erase(at);
}

// ---- the pull-down

void WBTopologyViewController::setupDevicesAndNetworksMenu() {
  QPushButton* pullDown = m_ui->newDevicesPopUp;
  QMenu* menu = pullDown->menu();
  if (!m_devicesMenuIsSetUp) {
    // The flag makes the connections below happen once; connecting again at the next list change
    // would run the slots twice per signal.
    m_devicesMenuIsSetUp = true;
    menu->clear();
    m_menuObjects.clear();
    pullDown->setText(_Localized("NewAndRemoteDevices"));
    connect(menu, &QMenu::aboutToShow, this, &WBTopologyViewController::newRemoteMenuWillPopUp);
    connect(menu, &QMenu::aboutToHide, this, &WBTopologyViewController::menuDidClose);
    connect(menu, &QMenu::triggered, this, &WBTopologyViewController::newOrRemoteDeviceSelected);
    pullDown->show();
  } else if (!m_unconfiguredMenuIsSportingWood) {
    // With the menu open the title is left alone, and menuDidClose catches up on what changed
    // meanwhile.
    updateUnconfiguredMenuBadge();
  }
  // The size is fixed, so it has to be set again whenever the title may have changed its width.
  pullDown->setFixedSize(pullDown->sizeHint());
}

// Counts devices after merging, not records: one device heard on two radios adds 1. With a count
// of 0 the title has no number.
void WBTopologyViewController::updateUnconfiguredMenuBadge() {
  const size_t count = uniquedUnconfiguredWaveboxNetwork().size();
  QString title = _Localized("NewAndRemoteDevices");
  if (count > 0) {
    wb::Ref<wb::String> number = LocString_FromInteger(static_cast<int64_t>(count));
    // The number replaces the "%@" placeholder; a plain conversion stands in when no localized
    // number is available.
    title = _Localized("NewAndRemoteDevicesWithCount")
                .replace(QLatin1String("%@"), number ? QString::fromStdString(number->str()) : QString::number(count));
  }
  m_ui->newDevicesPopUp->setText(title);
  m_ui->newDevicesPopUp->setFixedSize(m_ui->newDevicesPopUp->sizeHint());
}

void WBTopologyViewController::menuDidClose() {
  m_unconfiguredMenuIsSportingWood = false;
  updateUnconfiguredMenuBadge();
}

// Gives null for headers, separators and items of an earlier menu.
const wb::Dictionary* WBTopologyViewController::representedObject(const QAction* item) const {
  const auto at = m_menuObjects.find(item);
  return at != m_menuObjects.end() ? at->second.get() : nullptr;
}

// Builds the whole menu from the current lists just before it shows, so list changes need not
// touch existing items.
void WBTopologyViewController::newRemoteMenuWillPopUp() {
  m_unconfiguredMenuIsSportingWood = true;
  if (m_appDelegate != nullptr) m_appDelegate->setUserInteractedWithApp(true);
  TopoDiscovery* discovery = m_topoManager != nullptr ? m_topoManager->topoDiscoverer() : nullptr;
  // Switching the interface is blocked while the engine has nodes too busy to cancel; without an
  // engine the items stay enabled.
  const bool interfacesEnabled = discovery == nullptr || discovery->numNodesTooBusyToCancel() == 0;
  const bool devicesEnabled = m_appDelegate != nullptr && m_appDelegate->canWriteToBaseStation();

  QMenu* menu = m_ui->newDevicesPopUp->menu();
  // QMenu::clear deletes the items the menu owns, so the map keyed by their addresses must be
  // emptied with it, or a new item at a reused address could find an old record.
  menu->clear();
  m_menuObjects.clear();
  // The pull-down's title item: the button itself carries the title here.

  const std::vector<wb::Ref<wb::Dictionary>> unique = uniquedUnconfiguredWaveboxNetwork();
  if (unique.empty()) {
    _AddHeader(menu, _Localized("NoUnconfiguredDevices"));
  } else {
    size_t receivers = 0;
    size_t accessories = 0;
    for (const auto& record : unique) {
      if (WiFiUtils::scanInfoIsSonacastDevice(record.get())) {
        ++receivers;
      } else if (WiFiUtils::scanInfoSupportsPaxConfigV1(record.get()) || WiFiUtils::scanInfoSupportsKestrel(record.get())) {
        ++accessories;
      }
    }
    // Receivers alone get the speaker title. One receiver among three devices, or a single
    // accessory and no receiver, gives the mixed title; with neither it is the base station title.
    const char* header = receivers == unique.size()            ? "NewSonacastSpeakers"
                         : receivers > 0 || accessories > 0 ? "NewBaseStationsAndSonacastDevices"
                                                             : "NewBaseStations";
    _AddHeader(menu, _Localized(header));
    for (const auto& record : unique) {
      QAction* item = menu->addAction(QString::fromStdString(_Text(record.get(), "KEY_DEFAULT_BASE_NAME")));
      item->setProperty("tag", 1);
      item->setEnabled(devicesEnabled);
      // The map holds its own reference, so the record survives being removed from the list while
      // the menu is open.
      m_menuObjects[item] = record;
    }
  }

  // From system 10.15 on the remote section is left out, although the list itself is still
  // maintained.
  if (!SystemVersion_IsAtLeast10_15()) {
    menu->addSeparator();
    if (m_remoteBaseStations.empty()) {
      _AddHeader(menu, _Localized("NoRemote"));
    } else {
      _AddHeader(menu, _Localized("RemoteBaseStations"));
      for (const auto& record : m_remoteBaseStations) {
        const wb::Value* name = BSUtilities_GetName(record.get());
        const wb::String* text = name != nullptr ? name->asString() : nullptr;
        QAction* item = menu->addAction(text != nullptr ? QString::fromStdString(text->str()) : QString());
        item->setProperty("tag", 2);
        item->setEnabled(devicesEnabled);
        m_menuObjects[item] = record;
      }
    }
  }

  // A single interface offers no choice, so the section starts at two.
  if (m_networkInterfaces.size() >= 2) {
    menu->addSeparator();
    _AddHeader(menu, _Localized("NetworkInterfaces"));
    const std::string current = discovery != nullptr ? discovery->currentNetworkInterface() : std::string();
    for (const auto& [interfaceName, displayName] : m_networkInterfaces) {
      QAction* item = menu->addAction(QString::fromStdString(displayName));
      item->setProperty("tag", 3);
      item->setCheckable(true);
      // Without an engine the current name is empty and nothing is checked, as listed interface
      // names are not empty.
      item->setChecked(interfaceName == current);
      item->setEnabled(interfacesEnabled);
      // Wrapped in a dictionary so that interfaces can be looked up through representedObject like
      // the devices.
      wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
      entry->set("interfaceName", wb::MakeString(interfaceName));
      entry->set("displayName", wb::MakeString(displayName));
      m_menuObjects[item] = entry;
    }
  }
}

void WBTopologyViewController::newOrRemoteDeviceSelected(QAction* item) {
  const wb::Dictionary* object = representedObject(item);
  if (object == nullptr) return;
  // Keeps the record alive through the calls below, in case one of them rebuilds the menu or
  // changes a list.
  const wb::Ref<wb::Dictionary> chosen = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(object));
  switch (item->property("tag").toInt()) {
    case 1: {
      std::string mac = _Text(chosen.get(), "BSSID");
      if (mac.empty()) mac = _BrowseMAC(chosen.get());
      // Noted before anything starts, so that removeUnconfiguredNetworkOnSuccess knows which
      // device to take off the list.
      m_unconfiguredInProgress = chosen;
      if (m_appDelegate == nullptr) return;
      const UIModifiers keys = UIModifiers_Current();
      const bool baseStation = _DeviceKind(chosen.get()) == 1;
      // The modifier keys count for base stations (kind 1) only; other devices go to the assistant
      // regardless. With both keys held, Option wins.
      if (keys.option && baseStation) {
        m_appDelegate->editUnconfiguredDevice(true, chosen.get());
      } else if (keys.command && baseStation) {
        m_appDelegate->editUnconfiguredDevice(false, chosen.get());
      } else {
        m_appDelegate->startAssistantWithMAC(mac);
      }
      break;
    }
    case 2:
      cleanupPopover(true);
      if (m_appDelegate != nullptr) m_appDelegate->configureOtherWithRemoteInfo(chosen.get());
      break;
    case 3: {
      TopoDiscovery* discovery = m_topoManager != nullptr ? m_topoManager->topoDiscoverer() : nullptr;
      const std::string interfaceName = _Text(chosen.get(), "interfaceName");
      WB_LOG(topo_new_devices, kLogLevelNotice, "switching the topology to interface %s\n", interfaceName.c_str());
      if (discovery != nullptr) discovery->setCurrentNetworkInterface(interfaceName);
      // Qt has already toggled the checkable item when this slot runs, so choosing the current
      // interface again would leave it unchecked without this.
      item->setChecked(true);
      break;
    }
    default: break;
  }
}

void WBTopologyViewController::joinNetworkAndConfigure(const wb::Dictionary* record) {
  // Accepts browse records only: a record with a "BSSID" comes from a scan and is ignored.
  if (record == nullptr || !_Text(record, "BSSID").empty() || m_appDelegate == nullptr) return;
  m_appDelegate->configureOtherWithRemoteInfo(record);
}

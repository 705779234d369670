/*
 * Keeps two groups of settings in step with six controls: one default of the application, and
 * several values in the monitoring agent's domain, which another process reads. The constructor
 * connects the controls and then fills them from storage; afterwards each user action writes its
 * setting at once, with no apply step. Agent values go through _SetAgentValue, which stores,
 * synchronises and then announces the change, in that order. The actions that switch a kind of
 * monitoring on or off end by updating the marker file, which is worked out from the stored values
 * and not from the controls, so the writes must come first.
 */
#include "app/shell/wb_preferences_controller.h"

#include "core/log/log.h"
#include "core/platform/system_version.h"
#include "document/records/monitoring_prefs_record.h"
#include "host/notify/distributed_notifications.h"
#include "host/prefs/preferences.h"
#include "ui_WBPreferences.h"

#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <cstdio>

WB_LOG_CATEGORY_DEFINE(preferences_window, "preferences_window", kLogLevelNotice, 0);

namespace {

constexpr char kDontCheckForUpdates[] = "dontCheckForUpdates";
// Read from the application's own domain; onMonitorDevicesConfigured copies its value to the
// agent's domain under kMonitorFilter.
constexpr const char* kConfiguredDevices = kMonitoringPrefs_ConfiguredDevicesKey;
constexpr const char* kMonitorProblems = kMonitoringPrefs_MonitorProblemsKey;
// Says whether the agent is to filter at all; the devices to filter by are kept separately under
// kMonitorFilter.
constexpr char kMonitorFiltered[] = "monitorFiltered";
constexpr const char* kMonitorFilter = kMonitoringPrefs_AgentFilterKey;
// A negative setting: a stored false means wide-area browsing is allowed, so its checkbox shows
// the opposite.
constexpr char kNoWideAreaBrowsing[] = "noWideAreaBrowsing";
constexpr char kMonitorUpdates[] = "monitorUpdates";
constexpr char kMonitorUpdatesInterval[] = "monitorUpdatesInterval";

// A Boolean counts only when stored as the Boolean true.
bool _IsTrue(const wb::Value* value) { return value && value->isBoolean() && value->asBoolean()->value(); }
// Not the opposite of _IsTrue: for a missing value, a number or a text both return false.
bool _IsFalse(const wb::Value* value) { return value && value->isBoolean() && !value->asBoolean()->value(); }

// The interval items' tags: the form's "tags" property, one per item.
int _TagOfItem(const QComboBox* popup, int index) {
  // The tags are matched to items by position. With the property "86400 604800", index 1 gives
  // 604800, while an index of -1 or 2 gives 0.
  const QStringList tags = popup->property("tags").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return index >= 0 && index < tags.size() ? tags[index].toInt() : 0;
}

// Returns the first match, or -1. An item without a tag counts as 0, the same number awakeFromNib
// uses for a missing interval, so each item in the form needs a tag.
int _IndexOfTag(const QComboBox* popup, int tag) {
  for (int i = 0; i < popup->count(); ++i) {
    if (_TagOfItem(popup, i) == tag) return i;
  }
  return -1;
}

// Returns false only when the value was not stored or synchronised, and then posts nothing. A
// failed post is logged but still returns true, because the value itself is in place.
bool _SetAgentValue(wb::Preferences& prefs, wb::DistributedNotificationCenter& center, std::string_view key,
                    const wb::Value* value) {
  MXPStatus status = prefs.setDomainValue(kMonitoringPrefs_AgentDomain, key, value);
  // Must come before the post: the agent rereads the domain on hearing the notification, and would
  // otherwise find the old value.
  if (status == kMXPStatus_NoError) status = prefs.synchronize(kMonitoringPrefs_AgentDomain);
  if (status != kMXPStatus_NoError) {
    // The key is a string view, which need not end in a null character, so its length is passed
    // along with it.
    WB_LOG(preferences_window, kLogLevelError, "### the agent's %.*s not stored: %#m\n", static_cast<int>(key.size()),
           key.data(), status);
    return false;
  }
  status = center.post(kMonitoringPrefs_AgentNotification, nullptr);
  if (status != kMXPStatus_NoError) {
    WB_LOG(preferences_window, kLogLevelNotice, "### telling the agent to reread: %#m\n", status);
  }
  return true;
}

}  // namespace

std::string MonitoringAgent_MarkerPath(const wb::Preferences& prefs) {
  return prefs.folder() + "/" + kMonitoringAgent_MarkerFileName;
}

// Decides from storage, so callers must have written their change already. With problems off and
// updates on, for instance, the marker stays and no quit is posted.
void MonitoringAgent_UpdateMarkerFile(wb::Preferences& prefs, wb::DistributedNotificationCenter& center,
                                      const std::string& markerPath) {
  prefs.synchronize(kMonitoringPrefs_AgentDomain);
  const bool problems = _IsTrue(prefs.copyDomainValue(kMonitoringPrefs_AgentDomain, kMonitorProblems).get());
  const bool updates = _IsTrue(prefs.copyDomainValue(kMonitoringPrefs_AgentDomain, kMonitorUpdates).get());
  if (!problems && !updates) {
    // A marker that is already gone is the normal case when both were off before, so ENOENT is not
    // logged. Another failure is logged, and the quit notification is still posted.
    if (std::remove(markerPath.c_str()) != 0 && errno != ENOENT) {
      WB_LOG(preferences_window, kLogLevelNotice, "### the agent's marker not removed: %d\n", errno);
    }
    const MXPStatus status = center.post(kMonitoringAgent_QuitNotification, nullptr);
    if (status != kMXPStatus_NoError) {
      WB_LOG(preferences_window, kLogLevelNotice, "### telling the agent to quit: %#m\n", status);
    }
    return;
  }
  // Append mode creates a missing file and leaves an existing one as it is; nothing is written to
  // it.
  if (FILE* marker = std::fopen(markerPath.c_str(), "a")) std::fclose(marker);
}

WBPreferencesController::WBPreferencesController()
    : WBPreferencesController(wb::Preferences::Standard(), wb::DistributedNotificationCenter::Default()) {}

WBPreferencesController::WBPreferencesController(wb::Preferences& prefs, wb::DistributedNotificationCenter& center)
    : QWidget(nullptr, Qt::Window), m_ui(std::make_unique<Ui::WBPreferences>()), m_prefs(prefs), m_center(center) {
  // Creates the controls, so it has to precede the connections below, which use their pointers.
  m_ui->setupUi(this);
  // The clicked signal, unlike toggled, is not sent when code calls setChecked, so filling the
  // controls from storage does not write the settings back. The same holds for activated on the
  // interval list.
  connect(m_ui->checkForUpdatesOnLaunchCheckbox, &QCheckBox::clicked, this, [this] { onCheckForUpdatesOnLaunch(); });
  connect(m_ui->checkForUpdatesAutomaticallyCheckbox, &QCheckBox::clicked, this,
          [this] { onCheckForUpdatesAutomatically(); });
  connect(m_ui->checkForUpdatesPopupbox, &QComboBox::activated, this, [this] { onCheckForUpdatesPopUp(); });
  connect(m_ui->monitorDevicesCheckbox, &QCheckBox::clicked, this, [this] { onMonitorDevices(); });
  connect(m_ui->monitorDevicesConfiguredCheckbox, &QCheckBox::clicked, this, [this] { onMonitorDevicesConfigured(); });
  connect(m_ui->monitorDevicesHailnetCheckbox, &QCheckBox::clicked, this, [this] { onMonitorDevicesHailnet(); });
  awakeFromNib();
}

// Defined here because the unique pointer needs the complete form class to delete it, and the
// header only declares that class.
WBPreferencesController::~WBPreferencesController() = default;

QCheckBox* WBPreferencesController::checkForUpdatesOnLaunchCheckbox() const { return m_ui->checkForUpdatesOnLaunchCheckbox; }
QCheckBox* WBPreferencesController::checkForUpdatesAutomaticallyCheckbox() const {
  return m_ui->checkForUpdatesAutomaticallyCheckbox;
}
QComboBox* WBPreferencesController::checkForUpdatesPopupbox() const { return m_ui->checkForUpdatesPopupbox; }
QCheckBox* WBPreferencesController::monitorDevicesCheckbox() const { return m_ui->monitorDevicesCheckbox; }
QCheckBox* WBPreferencesController::monitorDevicesConfiguredCheckbox() const {
  return m_ui->monitorDevicesConfiguredCheckbox;
}
QCheckBox* WBPreferencesController::monitorDevicesHailnetCheckbox() const { return m_ui->monitorDevicesHailnetCheckbox; }

wb::ValuePtr WBPreferencesController::getAgentPreferenceForKey(std::string_view key) {
  m_prefs.synchronize(kMonitoringPrefs_AgentDomain);
  return m_prefs.copyDomainValue(kMonitoringPrefs_AgentDomain, key);
}

// The result is dropped: after a failed write the control keeps the state the user gave it, and
// the log has the error.
void WBPreferencesController::setAgentPreferenceForKey(const wb::Value* value, std::string_view key) {
  _SetAgentValue(m_prefs, m_center, key, value);
}

bool WBPreferencesController::agentBoolean(std::string_view key) { return _IsTrue(getAgentPreferenceForKey(key).get()); }

void WBPreferencesController::updateMarkerFile() {
  MonitoringAgent_UpdateMarkerFile(m_prefs, m_center, MonitoringAgent_MarkerPath(m_prefs));
}

void WBPreferencesController::awakeFromNib() {
  // A missing value counts as not true, so the box starts out checked.
  m_ui->checkForUpdatesOnLaunchCheckbox->setChecked(!_IsTrue(m_prefs.copyValue(kDontCheckForUpdates).get()));

  const bool updates = agentBoolean(kMonitorUpdates);
  m_ui->checkForUpdatesAutomaticallyCheckbox->setChecked(updates);
  m_ui->checkForUpdatesPopupbox->setEnabled(updates);
  wb::ValuePtr interval = getAgentPreferenceForKey(kMonitorUpdatesInterval);
  // A missing interval or one that is not a number becomes 0. A stored 12345 matches no tag, so
  // the index is -1 and the list falls back to the item tagged 604800; the stored value is left
  // alone.
  const int tag = interval && interval->asNumber() ? static_cast<int>(interval->asNumber()->int64Value()) : 0;
  int index = _IndexOfTag(m_ui->checkForUpdatesPopupbox, tag);
  if (index < 0) index = _IndexOfTag(m_ui->checkForUpdatesPopupbox, kWBPreferences_DefaultIntervalTag);
  m_ui->checkForUpdatesPopupbox->setCurrentIndex(index);

  const bool problems = agentBoolean(kMonitorProblems);
  m_ui->monitorDevicesCheckbox->setChecked(problems);
  m_ui->monitorDevicesConfiguredCheckbox->setEnabled(problems);
  // A stored filter flag shows only while problems are monitored, so this box is never both
  // checked and disabled.
  m_ui->monitorDevicesConfiguredCheckbox->setChecked(problems && agentBoolean(kMonitorFiltered));
  m_ui->monitorDevicesHailnetCheckbox->setEnabled(problems);
  if (SystemVersion_IsAtLeast10_9()) {
    m_ui->monitorDevicesHailnetCheckbox->setVisible(true);
    // Needs an explicit false, so an empty domain leaves the box clear. Unlike the box above, it
    // shows its stored value even while monitoring is off.
    m_ui->monitorDevicesHailnetCheckbox->setChecked(_IsFalse(getAgentPreferenceForKey(kNoWideAreaBrowsing).get()));
  } else {
    m_ui->monitorDevicesHailnetCheckbox->setVisible(false);
  }
}

// The setting is the application's own, so no notification goes to the agent.
void WBPreferencesController::onCheckForUpdatesOnLaunch() {
  m_prefs.setValue(kDontCheckForUpdates, wb::MakeBoolean(!m_ui->checkForUpdatesOnLaunchCheckbox->isChecked()).get());
}

void WBPreferencesController::onCheckForUpdatesAutomatically() {
  const bool on = m_ui->checkForUpdatesAutomaticallyCheckbox->isChecked();
  setAgentPreferenceForKey(wb::MakeBoolean(on).get(), kMonitorUpdates);
  m_ui->checkForUpdatesPopupbox->setEnabled(on);
  updateMarkerFile();
}

void WBPreferencesController::onCheckForUpdatesPopUp() {
  const int tag = _TagOfItem(m_ui->checkForUpdatesPopupbox, m_ui->checkForUpdatesPopupbox->currentIndex());
  setAgentPreferenceForKey(wb::MakeNumber(tag).get(), kMonitorUpdatesInterval);
}

// Switching on writes one value. Switching off also resets the two dependent settings, which takes
// three writes and so three reload notifications, with monitorProblems last.
void WBPreferencesController::onMonitorDevices() {
  if (m_ui->monitorDevicesCheckbox->isChecked()) {
    m_ui->monitorDevicesConfiguredCheckbox->setEnabled(true);
    m_ui->monitorDevicesHailnetCheckbox->setEnabled(true);
    setAgentPreferenceForKey(wb::MakeBoolean(true).get(), kMonitorProblems);
  } else {
    m_ui->monitorDevicesConfiguredCheckbox->setEnabled(false);
    // Clearing the box by code does not run its click handler, so the matching setting is written
    // explicitly below; the wide-area box is treated the same way.
    m_ui->monitorDevicesConfiguredCheckbox->setChecked(false);
    setAgentPreferenceForKey(wb::MakeBoolean(false).get(), kMonitorFiltered);
    m_ui->monitorDevicesHailnetCheckbox->setEnabled(false);
    m_ui->monitorDevicesHailnetCheckbox->setChecked(false);
    setAgentPreferenceForKey(wb::MakeBoolean(true).get(), kNoWideAreaBrowsing);
    setAgentPreferenceForKey(wb::MakeBoolean(false).get(), kMonitorProblems);
  }
  updateMarkerFile();
}

void WBPreferencesController::onMonitorDevicesConfigured() {
  const bool on = m_ui->monitorDevicesConfiguredCheckbox->isChecked();
  setAgentPreferenceForKey(wb::MakeBoolean(on).get(), kMonitorFiltered);
  // Copies the device list as it stands at this click. With no configured devices the copy is
  // null, which removes the filter; switching off leaves the earlier filter stored.
  if (on) setAgentPreferenceForKey(m_prefs.copyValue(kConfiguredDevices).get(), kMonitorFilter);
}

void WBPreferencesController::onMonitorDevicesHailnet() {
  setAgentPreferenceForKey(wb::MakeBoolean(!m_ui->monitorDevicesHailnetCheckbox->isChecked()).get(),
                           kNoWideAreaBrowsing);
}

WBPreferencesController* WBPreferencesController_Show(QWidget* over) {
  static WBPreferencesController* window = new WBPreferencesController();
  // Settles the final size first, since the centring below uses it.
  window->adjustSize();
  // Falls back from the given widget's top-level window to the primary screen, and without a
  // screen to an empty rectangle, in which case the window is not moved.
  const QRect area = over ? over->window()->frameGeometry()
                          : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect());
  // Subtracting the centres gives the top left corner: in a 1000 by 800 area at the origin, a 400
  // by 300 window goes to 499 - 199 = 300 and 399 - 149 = 250.
  if (area.isValid()) window->move(area.center() - window->rect().center());
  window->show();
  // Needed for a window that is already open, which show alone would leave behind the others.
  window->raise();
  window->activateWindow();
  return window;
}

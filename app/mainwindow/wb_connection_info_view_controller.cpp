/*
 * Turns a dictionary of link statistics into one filled layout. Setting the statistics also fixes
 * the medium; the first view() then loads the form, fills the labels for that medium and detaches
 * the matching layout. Later calls return the same widget while it exists, so statistics set after
 * loading do not reach its labels. QPointers track the widgets, since a window may take over and
 * delete the view.
 */
#include "app/mainwindow/wb_connection_info_view_controller.h"

#include "app/mainwindow/wb_info_hover_forms.h"
#include "core/values/cf_object_text.h"
#include "document/records/record_texts.h"

#include <QLabel>
#include <QWidget>

namespace {

constexpr char kStatsTable[] = "WaveboxSettings";

// The value's text as "%@" gives it; null when the key is absent.
QString _StatText(const wb::Dictionary* stats, const char* key) {
  // A missing dictionary and a missing key both give a null text, which the callers turn into the
  // placeholder.
  const wb::Value* value = stats ? stats->get(key) : nullptr;
  if (!value) return QString();
  char buffer[256];
  return QString::fromUtf8(CFObjectGetCString(value, buffer, sizeof(buffer)));
}

void _SetText(QLabel* field, const QString& text) {
  if (!field) return;
  field->setTextFormat(Qt::PlainText);
  field->setText(text);
}

}  // namespace

WBConnectionInfoViewController::WBConnectionInfoViewController(QObject* parent) : QObject(parent) {}

WBConnectionInfoViewController::~WBConnectionInfoViewController() {
  for (QPointer<QWidget>* view : {&m_view, &m_wifiView, &m_ethernetView, &m_form}) {
    // A widget with a parent is left to that parent. After an untaken Wi-Fi view, the layout and
    // the form are deleted here, while the Ethernet layout goes with the form. Deleting clears
    // every QPointer to that widget, so one listed twice is deleted once.
    if (*view && !(*view)->parentWidget()) delete view->data();
  }
}

void WBConnectionInfoViewController::setConnectionStats(wb::Ref<wb::Dictionary> stats) {
  const wb::Value* medium = stats ? stats->get("medium") : nullptr;
  // An absent or non-numeric medium becomes 0, which selects neither layout. This must run before
  // the move below empties `stats`.
  m_medium =
      medium && medium->asNumber() ? static_cast<int32_t>(medium->asNumber()->int64Value()) : 0;
  m_stats = std::move(stats);
}

QWidget* WBConnectionInfoViewController::view() {
  if (!m_view) loadView();
  return m_view;
}

QWidget* WBConnectionInfoViewController::wifiConnectionView() const { return m_wifiView; }
QWidget* WBConnectionInfoViewController::ethernetConnectionView() const { return m_ethernetView; }

QLabel* WBConnectionInfoViewController::label(const char* name) const {
  // The layouts are searched as well as the form, because the chosen one is no longer the form's
  // child after loading.
  for (const QPointer<QWidget>& view : {m_form, m_wifiView, m_ethernetView}) {
    if (QLabel* found = view ? view->findChild<QLabel*>(QLatin1String(name)) : nullptr)
      return found;
  }
  return nullptr;
}

void WBConnectionInfoViewController::loadView() {
  m_form = WBInfoHoverForm_Load(QStringLiteral("WBConnectionInfoHover"));
  if (!m_form) return;
  m_wifiView = m_form->findChild<QWidget*>(QStringLiteral("wifiConnectionView"));
  m_ethernetView = m_form->findChild<QWidget*>(QStringLiteral("ethernetConnectionView"));
  const QString unknown = RecordText_FromTable("connectionStats.UnknownValue", kStatsTable);
  const wb::Dictionary* stats = m_stats.get();
  auto formatted = [&](const char* format, const char* key) {
    const QString value = _StatText(stats, key);
    return value.isNull() ? unknown : RecordText_Fill(format, kStatsTable, {value});
  };
  QWidget* chosen = nullptr;
  if (m_medium == 2) {
    _SetText(ethernetDataRate(), formatted("connectionStats.XmitSpeed.format", "transmitSpeed"));
    _SetText(ethernetMaxRate(), formatted("connectionStats.XmitSpeedMax.format", "capSpeed"));
    const QString duplex = _StatText(stats, "duplex");
    // The value becomes the end of the table key: a duplex text of "1" looks up
    // "connectionStats.Duplex.1".
    const QString duplexKey = QStringLiteral("connectionStats.Duplex.") + duplex;
    _SetText(ethernetDuplexMode(),
             duplex.isNull() ? unknown
                             : RecordText_FromTable(duplexKey.toUtf8().constData(), kStatsTable));
    chosen = m_ethernetView;
  } else if (m_medium == 1) {
    _SetText(wifiSignalStrength(), formatted("connectionStats.SignalStrength.format", "rssi"));
    const QString phyMode = _StatText(stats, "phyMode");
    _SetText(wifiPHYMode(), phyMode.isNull() ? unknown : phyMode);
    _SetText(wifiDataRate(), formatted("connectionStats.XmitSpeed.format", "transmitSpeed"));
    chosen = m_wifiView;
  }
  // Also reached for medium 1 or 2 when the form has no layout of the expected name.
  if (!chosen) {
    m_view = m_form;
    return;
  }
  // Detaching lets a window take the layout alone; the form stays with the controller and keeps
  // the other layout.
  chosen->setParent(nullptr);
  m_view = chosen;
}

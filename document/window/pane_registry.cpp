#include "document/window/pane_registry.h"

#include "core/platform/localized_strings.h"
#include "document/core/document_tabs.h"
#include "document/window/placeholder_pane_interim.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace {

std::map<std::string, PaneFactory>& _Factories() {
  static std::map<std::string, PaneFactory> factories;
  return factories;
}

// The tab labels the placeholder shows ("WaveboxSettings").
QString _TabLabel(const std::string& tab) {
  static const std::map<std::string, const char*> labels = {
      {kTabSummary, "Summary"},   {kTabBaseStation, "BaseStation"}, {kTabInternet, "Internet"},
      {kTabWireless, "Wireless"}, {kTabNetwork, "Network"},         {kTabDisks, "Disk"},
      {kTabSonacast, "Sonacast"}};
  const auto found = labels.find(tab);
  wb::Ref<wb::String> text =
      LocString_FromTable(found != labels.end() ? found->second : tab.c_str(), kStringTable_WaveboxSettings);
  return QString::fromStdString(text ? text->str() : tab);
}

}  // namespace

void PaneRegistry_Register(const std::string& tabIdentifier, PaneFactory factory) {
  if (factory) {
    _Factories()[tabIdentifier] = std::move(factory);
  } else {
    _Factories().erase(tabIdentifier);
  }
}

bool PaneRegistry_HasPane(const std::string& tabIdentifier) { return _Factories().count(tabIdentifier) != 0; }

std::unique_ptr<WBSettingsViewController> PaneRegistry_MakePane(const std::string& tabIdentifier) {
  const auto found = _Factories().find(tabIdentifier);
  if (found != _Factories().end()) {
    if (std::unique_ptr<WBSettingsViewController> pane = found->second()) return pane;
  }
  return std::make_unique<PlaceholderPane_interim>(_TabLabel(tabIdentifier));
}

PlaceholderPane_interim::PlaceholderPane_interim(const QString& tabLabel) : m_title(tabLabel), m_view(new QWidget) {
  m_view->setObjectName(QStringLiteral("placeholderPane"));
  auto* layout = new QVBoxLayout(m_view);
  auto* title = new QLabel(tabLabel, m_view);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel(QObject::tr("This pane is not built yet."), m_view), 0, Qt::AlignHCenter);
  layout->addStretch();
}

PlaceholderPane_interim::~PlaceholderPane_interim() {
  if (m_view && m_view->parent() == nullptr) delete m_view;
}

// The accessibility texts of the topology's object layers: a title, a
// description and a help sentence per exposed layer, from the application's
// string tables.
#include "app/topoview/net_topo_device_layers.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <initializer_list>

WB_LOG_CATEGORY_DEFINE(net_topo_object_accessibility, "net_topo_object_accessibility", kLogLevelOff, 0);

namespace {

constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

QString Text(const char* key, const char* table = kDeskelTable) {
  return QString::fromStdString(LocString_FromTable(key, table)->str());
}

// Looks the format up in the utility's own table and then puts the arguments into it, so a
// sentence whose format lives in another table cannot be built through here.
QString Filled(const char* key, std::initializer_list<LocFormatArgument> arguments) {
  const std::string format = LocString_FromTable(key, kDeskelTable)->str();
  return QString::fromStdString(LocString_FillFormat(format, arguments)->str());
}

// The device a link goes to: past a connection layer to the device at its end.
const NetTopoObjectLayer* PastConnection(const NetTopoObjectLayer* layer, bool upward) {
  // A null layer comes back as null, so a root's missing parent can be passed in directly. At most
  // one line is stepped over, and the result is again null when that line has nothing at the end
  // asked for.
  if (layer == nullptr || !layer->isConnectionLayer()) return layer;
  return upward ? layer->parent() : layer->firstChild();
}

}  // namespace

// Modes 1, 5 and 7 have no status text and share the null result with unknown modes. The caller
// appends nothing then.
QString NetTopoObjectLayer::localizedStatusDescriptionForStatusLightMode(uint32_t mode) {
  switch (mode) {
    case 0: return Text("Unlit");
    case 2: return Text("StartingUp");
    case 3: return Text("ProblemCode");
    case 4: return Text("WorkingNormally");
    case 6: return Text("AddWPSClient");
    default: return QString();
  }
}

// Mode 5 has a colour here although it has no status text above, so the two switches cannot be
// merged into one table of pairs without allowing for gaps.
QString NetTopoObjectLayer::localizedColorDescriptionForStatusLightMode(uint32_t mode) {
  switch (mode) {
    case 0: return Text("gray");
    case 2: return Text("amber");
    case 3: return Text("flashing amber");
    case 4: return Text("green");
    case 5: return Text("flashing green");
    case 6: return Text("blue");
    default: return QString();
  }
}

QString NetTopoObjectLayer::axTitle() const {
  if (m_secondaryLabel.isEmpty()) return m_label;
  return m_label + QLatin1Char(' ') + m_secondaryLabel;
}

// The sentences are joined in a fixed order: own description, connection, number of devices,
// light, closing hint. Each format is chosen by what already stands before it.
QString NetTopoObjectLayer::axHelp() const {
  QString text = axDescription();
  if (text.isNull()) text = QStringLiteral("");
  const NetTopoObjectLayer* upstream = PastConnection(parent(), true);
  if (upstream != nullptr) {
    const QString title = upstream->axTitle(), description = upstream->axDescription();
    const std::string titleText = title.toStdString(), descriptionText = description.toStdString();
    // When title and description read alike, as for an Internet layer labelled with the same word
    // as its description, the short format keeps the word from being spoken twice.
    const bool same = title == description;
    // With a description in front, the connection continues that sentence; without one it has to
    // open the sentence itself.
    if (!text.isEmpty()) {
      text += same ? Filled("IsConnectedTo_Title_Format", {titleText})
                   : Filled("IsConnectedTo_TitleDescription_Format", {titleText, descriptionText});
    } else {
      text += same ? Filled("ConnectedTo_Title_Format", {titleText})
                   : Filled("ConnectedTo_TitleDescription_Format", {titleText, descriptionText});
    }
  }
  // Counts the direct children, which are the lines and not the devices behind them; with one
  // device per line the numbers agree.
  if (numberOfChildren() > 0) {
    text += Filled(upstream != nullptr ? "AndHostsDevicesFormat" : "HostsDevicesFormat",
                   {static_cast<unsigned long long>(numberOfChildren())});
  }
  const QString colour = localizedColorDescriptionForStatusLightMode(m_statusLightMode);
  if (!colour.isEmpty()) text += Filled("StatusLightFormat", {colour.toStdString()});
  text += Text("MoreDeviceInfoFromoPopoverSummary");
  WB_LOG(net_topo_object_accessibility, kLogLevelTrace, "returning '%s'\n", text.toUtf8().constData());
  return text;
}

QString NetTopoObjectLayer::accessibilityTitle() const {
  QString title = axTitle();
  const QString status = localizedStatusDescriptionForStatusLightMode(m_statusLightMode);
  if (!status.isEmpty()) title += QLatin1Char(' ') + status;
  return title;
}

QString NetTopoObjectLayer::accessibilityDescription() const {
  return axTitle().isEmpty() ? axDescription() : QString();
}

std::vector<NetTopoObjectLayer*> NetTopoObjectLayer::accessibilityLinkedElements() const {
  std::vector<const NetTopoObjectLayer*> linked;
  linked.push_back(PastConnection(parent(), true));
  // Upstream stands first, then the children in array order. Lines that lead nowhere add a null
  // here, which the next loop drops.
  for (const NetTopoObjectLayer* child : children()) linked.push_back(PastConnection(child, false));
  std::vector<NetTopoObjectLayer*> exposed;
  for (const NetTopoObjectLayer* layer : linked) {
    if (layer != nullptr && !layer->accessibilityIsIgnored()) exposed.push_back(const_cast<NetTopoObjectLayer*>(layer));
  }
  return exposed;
}

QString NetTopoWaveboxDeviceLayer::axDescription() const { return Text("Wavebox Device"); }

QString NetTopoInternetLayer::axDescription() const { return Text("Internet", "WaveSettings"); }

// Replaces the base text completely: neither the light nor the closing hint is spoken for the
// Internet.
QString NetTopoInternetLayer::axHelp() const {
  const size_t devices = numberOfChildren();
  // One and none have fixed sentences of their own, so the number is filled in only from two
  // upwards.
  if (devices >= 2) {
    return Filled("DevicesConnectedToInternetFormat", {static_cast<unsigned long long>(devices)});
  }
  return Text(devices == 1 ? "OneDeviceConnectedToInternet" : "NoDeviceConnectedToInternet");
}

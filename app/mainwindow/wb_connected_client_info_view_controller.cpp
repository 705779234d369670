/*
 * Turns a client into the name of the form that suits it, and hands the client's texts to the form
 * controller under their field names.
 */
#include "app/mainwindow/wb_connected_client_info_view_controller.h"

QString WBConnectedClientInfoViewController::interfaceDefinitionForClient(
    const WBConnectedClient& client) {
  QString name = client.guest ? QStringLiteral("WBConnectedGuestInfoViewController")
                              : QStringLiteral("WBConnectedClientInfoViewController");
  // A set host name wins over both addresses. A guest with a null host name and a set IP address
  // gives "WBConnectedGuestInfoViewController_IP".
  if (!client.hostname.isNull()) return name;
  return name + (client.ipAddress.isNull() ? QStringLiteral("_MAC") : QStringLiteral("_IP"));
}

void WBConnectedClientInfoViewController::setConnectedClient(const WBConnectedClient& client) {
  m_client = client;
  const std::pair<const char*, const QString*> fields[] = {
      {"name", &client.name},
      {"hostname", &client.hostname},
      {"ipAddress", &client.ipAddress},
      {"macAddress", &client.macAddress},
      {"quality", &client.quality},
      {"speed", &client.speed},
      {"signalStrength", &client.signalStrength},
      {"phyMode", &client.phyMode},
  };
  for (const auto& [field, text] : fields) setText(field, *text);
}

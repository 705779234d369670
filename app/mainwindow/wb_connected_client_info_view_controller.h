#pragma once
// The hover of a connected client's row: the client's fields in one of six
// forms, chosen by whether the client is a guest and which of its host name
// and IP address are set (set, even to an empty text; a null text is unset).
// Main thread only.
#include "app/mainwindow/wb_info_hover_forms.h"
#include "document/models/wb_small_summary_model.h"

class WBConnectedClientInfoViewController : public WBInfoHoverFormController {
 public:
  // "WBConnected{Guest|Client}InfoViewController" with "", "_IP" or "_MAC".
  static QString interfaceDefinitionForClient(const WBConnectedClient& client);

  explicit WBConnectedClientInfoViewController(const QString& nibName)
      : WBInfoHoverFormController(nibName) {}

  const WBConnectedClient& connectedClient() const { return m_client; }
  void setConnectedClient(const WBConnectedClient& client);

 private:
  WBConnectedClient m_client;
};

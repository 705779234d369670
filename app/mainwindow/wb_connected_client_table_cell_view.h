#pragma once
// A row of the summary popover's client list: the client's name, and after
// the pointer rested on it the client's hover (WBConnectedClientInfoViewController
// in the form the client calls for). The row whose hover opened last and is
// still open is known class-wide, so that the popover can close it when the
// program resigns active. Main thread only.
#include "app/mainwindow/wb_info_table_view.h"
#include "document/models/wb_small_summary_model.h"

#include <memory>

class QLabel;
class WBConnectedClientInfoViewController;

class WBConnectedClientTableCellView : public WBInfoTableCellView {
  Q_OBJECT
 public:
  explicit WBConnectedClientTableCellView(QWidget* parent = nullptr);
  ~WBConnectedClientTableCellView() override;

  const WBConnectedClient& objectValue() const { return m_client; }
  void setObjectValue(const WBConnectedClient& client);
  QLabel* textField() const { return m_textField; }
  // The open hover's controller, or null.
  WBConnectedClientInfoViewController* infoViewController() const { return m_infoController.get(); }

  // Closes this row's hover (when it shows) and forgets it class-wide.
  void hideClientInfo() { closeInfoWindow(); }
  void closeInfoWindow() override;
  // Closes the hover of the class-wide open row, if any.
  static void hideClientInfoWindow();
  static WBConnectedClientTableCellView* openRow();

 protected:
  void createAndDisplayWindowAtPosition(const QPoint& globalPoint) override;

 private:
  WBConnectedClient m_client;
  QLabel* m_textField = nullptr;
  std::unique_ptr<WBConnectedClientInfoViewController> m_infoController;
};

// One row per client, for the client table.
std::vector<QWidget*> WBConnectedClientTableCellView_RowsForClients(
    const std::vector<WBConnectedClient>& clients);

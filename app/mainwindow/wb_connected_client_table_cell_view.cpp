/*
 * Shows a client's name in a row and opens or closes that row's hover. Opening builds a controller
 * from the client stored in the row, so setObjectValue must come first, and a later call leaves an
 * open hover's texts as they were. Rows share one file-wide pointer to the row that opened last,
 * which the static hide uses to reach it.
 */
#include "app/mainwindow/wb_connected_client_table_cell_view.h"

#include "app/mainwindow/wb_connected_client_info_view_controller.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {
QPointer<WBConnectedClientTableCellView> gOpenRow;
}

WBConnectedClientTableCellView::WBConnectedClientTableCellView(QWidget* parent)
    : WBInfoTableCellView(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  m_textField = new QLabel(this);
  m_textField->setObjectName(QStringLiteral("textField"));
  // Without this QLabel guesses the format, and a name such as "<b>x</b>" would show as bold text.
  m_textField->setTextFormat(Qt::PlainText);
  m_textField->setAlignment((UILayout_IsRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
  QFont small = m_textField->font();
  small.setPointSizeF(9);
  m_textField->setFont(small);
  layout->addWidget(m_textField);
}

WBConnectedClientTableCellView::~WBConnectedClientTableCellView() {
  // The test keeps another row's open hover known when this row dies.
  if (gOpenRow == this) gOpenRow = nullptr;
}

void WBConnectedClientTableCellView::setObjectValue(const WBConnectedClient& client) {
  m_client = client;
  m_textField->setText(client.name);
}

void WBConnectedClientTableCellView::createAndDisplayWindowAtPosition(const QPoint& globalPoint) {
  const QString nibName =
      WBConnectedClientInfoViewController::interfaceDefinitionForClient(m_client);
  auto controller = std::make_unique<WBConnectedClientInfoViewController>(nibName);
  controller->setConnectedClient(m_client);
  QWidget* content = controller->view();
  // With no view the new controller is dropped here, and the recorded open row stays unchanged.
  if (!content) return;
  displayHoverContent(content, globalPoint);
  m_infoController = std::move(controller);
  gOpenRow = this;
}

void WBConnectedClientTableCellView::closeInfoWindow() {
  // The base closes the window while the controller that supplied its content still exists.
  WBInfoTableCellView::closeInfoWindow();
  m_infoController.reset();
  if (gOpenRow == this) gOpenRow = nullptr;
}

void WBConnectedClientTableCellView::hideClientInfoWindow() {
  // The copy is needed because the shared pointer is cleared before the row closes.
  QPointer<WBConnectedClientTableCellView> row = gOpenRow;
  gOpenRow = nullptr;
  if (row) row->hideClientInfo();
}

WBConnectedClientTableCellView* WBConnectedClientTableCellView::openRow() { return gOpenRow; }

std::vector<QWidget*> WBConnectedClientTableCellView_RowsForClients(
    const std::vector<WBConnectedClient>& clients) {
  std::vector<QWidget*> rows;
  rows.reserve(clients.size());
  for (const WBConnectedClient& client : clients) {
    // Rows are made without a parent, so the caller must take ownership of them.
    auto* row = new WBConnectedClientTableCellView;
    row->setObjectValue(client);
    rows.push_back(row);
  }
  return rows;
}

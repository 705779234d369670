#include "app/mainwindow/wb_topo_window.h"

#include "app/mainwindow/wb_document_services.h"

#include "ui_WBTopoWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

namespace {
// The setup assistant's content (its form's size).
constexpr QSize kAssistantViewSize(620, 440);
}  // namespace

QSize MinimumWindowSize() {
  QSize content = kAssistantViewSize;
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (documents.settingsViewSize) content = content.expandedTo(documents.settingsViewSize());
  return content + QSize(20, 100);
}

WBTopoWindow::WBTopoWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::WBTopoWindow>()) {
  m_ui->setupUi(this);
  MainMenu_interim();
  awakeFromNib();
}

WBTopoWindow::~WBTopoWindow() = default;

void WBTopoWindow::awakeFromNib() {
  setWindowOpacity(0.0);
  const QSize minimum = MinimumWindowSize();
  // The frame as stored, before the minimum widens it in one dimension only.
  const QSize frame = size();
  setMinimumSize(minimum);
  if (minimum.width() > frame.width() || minimum.height() > frame.height()) resize(minimum);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(75, 81, 90));
  setPalette(colours);
  setAutoFillBackground(true);
}

QWidget* WBTopoWindow::contentView() const { return m_ui->linenView; }

QMenu* WBTopoWindow::menuWithTag(int tag) const {
  for (QMenu* menu : m_ui->mainMenu->findChildren<QMenu*>()) {
    if (menu->property("tag").toInt() == tag) return menu;
  }
  return nullptr;
}

QAction* WBTopoWindow::menuItemWithTag(int tag) const {
  for (QAction* action : findChildren<QAction*>()) {
    if (action->property("tag").toInt() == tag) return action;
  }
  return nullptr;
}

void WBTopoWindow::MainMenu_interim() {
  connect(m_ui->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
  connect(m_ui->actionClose, &QAction::triggered, this, &QWidget::close);
  connect(m_ui->actionMinimize, &QAction::triggered, this, &QWidget::showMinimized);
  connect(m_ui->actionZoom, &QAction::triggered, this,
          [this] { isMaximized() ? showNormal() : showMaximized(); });
}

void WBTopoWindow::closeEvent(QCloseEvent* event) {
  if (m_mayQuit && !m_mayQuit()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  // Closing the main window ends the program unless a settings document stays open.
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (event->isAccepted() && (!documents.documents || documents.documents().empty())) QCoreApplication::quit();
}

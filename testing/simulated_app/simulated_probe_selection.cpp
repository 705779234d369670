/*
 * Gets past the password prompt with simulated mouse and key input, one step per poll. The place
 * reached is kept in m_step, which only moves forward: popover, sheet, read result. A poll that
 * finds its widgets not yet shown returns Waiting and changes nothing, so the caller has to keep
 * polling, and no time limit is kept here.
 */
#include "testing/simulated_app/simulated_probe_selection.h"

#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/popover.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Passes over hidden and disabled buttons, which a simulated click would not press. A null parent
// gives null, so a sheet that may not exist can be handed straight in.
QPushButton* VisibleButton(QWidget* in, const QString& objectName) {
  if (in == nullptr) return nullptr;
  for (QPushButton* button : in->findChildren<QPushButton*>(objectName)) {
    if (button->isVisible() && button->isEnabled()) return button;
  }
  return nullptr;
}

QDialog* ShownPasswordSheet() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(top);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == QStringLiteral("WBPasswordSheetController")) {
      return dialog;
    }
  }
  return nullptr;
}

}  // namespace

SimulatedPasswordRoad::State SimulatedPasswordRoad::poll(WBTopologyViewController* controller,
                                                         NetTopoWaveboxDeviceLayer* station) {
  if (controller == nullptr || station == nullptr || station->waveboxNode() == nullptr) return State::Waiting;
  switch (m_step) {
    case Step::PasswordPopover: {
      WBPopover* popover = controller->popover();
      QPushButton* enter =
          popover != nullptr && popover->isShown()
              ? VisibleButton(popover->contentWidget(), QStringLiteral("enterPasswordButton"))
              : nullptr;
      if (enter == nullptr) return State::Waiting;
      m_seen << QStringLiteral("password-popover: shown");
      QTest::mouseClick(enter, Qt::LeftButton);
      // The sheet is looked for on the next poll, which gives the main loop time to bring it up.
      m_step = Step::PasswordSheet;
      return State::Waiting;
    }
    case Step::PasswordSheet: {
      QDialog* sheet = ShownPasswordSheet();
      auto* field = sheet != nullptr ? sheet->findChild<QLineEdit*>(QStringLiteral("passwordField")) : nullptr;
      QPushButton* ok = VisibleButton(sheet, QStringLiteral("okButton"));
      // Both widgets must be there before anything is typed, because this step acts only once.
      if (field == nullptr || ok == nullptr) return State::Waiting;
      m_seen << QStringLiteral("password-sheet: shown");
      field->setFocus();
      QTest::keyClicks(field, m_password);
      QTest::mouseClick(ok, Qt::LeftButton);
      m_step = Step::Read;
      return State::Waiting;
    }
    case Step::Read: {
      const int32_t read = station->waveboxNode()->configReadStatus();
      if (read == kTopoConfigRead_NoStoredPassword || read == kTopoConfigRead_Failed) {
        // Still the old answer, or the password was refused: a sheet again is a refusal.
        if (ShownPasswordSheet() != nullptr) {
          m_failure = QStringLiteral("the station asked for its password again");
          return State::Failed;
        }
        return State::Waiting;
      }
      // Other statuses, such as a read in progress, keep the road waiting.
      if (read != kTopoConfigRead_OK) return State::Waiting;
      m_seen << QStringLiteral("password-read: ") + QString::number(read);
      // The step stays at Read, so polling again after Done would add a second password-read line.
      return State::Done;
    }
  }
  return State::Waiting;
}

#pragma once
// The assistant's PPPoE page: the account name, password and service name
// the Internet provider gave, and when to connect. Each field carries the
// formatter of its setting, so nothing over the device's limit is typed;
// the password field is masked. `pppoeSettings` is the answer of the
// engine's PPPoE question, handed only to the assistant that asked.
// Form: resources/ui/PPPoeViews.ui. Main thread only.
#include "host/values/value.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;

namespace Ui {
class PPPoeViews;
}

class PPPoENSViewController : public QWidget {
  Q_OBJECT
 public:
  // Loads the form and wakes it: texts, the connection modes, formatters.
  explicit PPPoENSViewController(QWidget* parent = nullptr);
  ~PPPoENSViewController() override;

  QLineEdit* pppoeAccountName() const;
  QLineEdit* pppoePassword() const;
  QLineEdit* pppoeServiceName() const;
  // Items tagged (Qt::UserRole) with the values of "bsPC".
  QComboBox* pppoeConnection() const;

  // {"peUN", "pePW", "peSN": the fields' texts; "bsPC": the selected tag}.
  wb::Ref<wb::Dictionary> pppoeSettings() const;

 protected:
  // The account field takes the focus when the page appears.
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::PPPoeViews> m_ui;
};

#pragma once
// The assistant's name page: a Wi-Fi network name with a device name, a
// device name alone, or a network name with a streaming speaker's or an
// accessory's name. Step pages seed the names (the "placeholder" values the
// fields are bound to) and read the typed names back; every field carries
// the formatter of its name, so nothing longer than the device takes can be
// typed. Each edit tells observers whether the edited name is non-empty.
// Form: resources/ui/NetworkAndDeviceNameNSViewController.ui (one view per
// kind: networkAndDeviceNameView, networkAndSpeakerNameView,
// networkAndAccessoryNameView, deviceNameView). Main thread only.
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace Ui {
class NetworkAndDeviceNameNSViewController;
}

class NetworkAndDeviceNameNSViewController : public QWidget {
  Q_OBJECT
 public:
  // init: both names empty and valid, no network name: the device name alone.
  explicit NetworkAndDeviceNameNSViewController(QWidget* parent = nullptr);
  ~NetworkAndDeviceNameNSViewController() override;
  static std::unique_ptr<NetworkAndDeviceNameNSViewController> initWithNetworkAndDeviceName(QWidget* parent = nullptr);
  static std::unique_ptr<NetworkAndDeviceNameNSViewController> initWithDeviceNameOnly(QWidget* parent = nullptr);
  static std::unique_ptr<NetworkAndDeviceNameNSViewController> initWithNetworkAndSpeakerName(QWidget* parent = nullptr);
  static std::unique_ptr<NetworkAndDeviceNameNSViewController> initWithNetworkAndAccessoryName(QWidget* parent = nullptr);

  // Shows the view of the flags and gives its fields their formatters
  // (awakeFromNib); the initializers above call it.
  void awakeFromNib();

  bool showNetworkName() const { return m_showNetworkName; }
  bool showSpeakerName() const { return m_showSpeakerName; }
  bool showAccessoryName() const { return m_showAccessoryName; }
  // The view shown: one of the four below.
  QWidget* currentView() const;
  QWidget* networkAndDeviceNameView() const;
  QWidget* networkAndSpeakerNameView() const;
  QWidget* networkAndAccessoryNameView() const;
  QWidget* deviceNameView() const;

  // The fields of the shown view (the network name field of another view's
  // kind is its own field, bound to the same name).
  QLineEdit* networkNameField() const;
  QLineEdit* baseStationNameField() const;
  QLineEdit* sonacastSpeakerNameField() const;
  QLineEdit* accessoryNameField() const;
  QLineEdit* onlyBaseStationNameField() const;

  // The names the fields are bound to.
  QString networkNamePlaceholder() const { return m_networkName; }
  void setNetworkNamePlaceholder(const QString& name);
  QString baseStationNamePlaceholder() const { return m_baseStationName; }
  void setBaseStationNamePlaceholder(const QString& name);
  QString sonacastSpeakerNamePlaceholder() const { return m_speakerName; }
  void setSonacastSpeakerNamePlaceholder(const QString& name);
  QString accessoryNamePlaceholder() const { return m_accessoryName; }
  void setAccessoryNamePlaceholder(const QString& name);

  bool deviceNameIsValid() const { return m_deviceNameIsValid; }
  bool networkNameIsValid() const { return m_networkNameIsValid; }

  // The field delegate's edit report.
  void controlTextDidChange(QLineEdit* field);

 signals:
  void deviceNameIsValidChanged(bool valid);
  void networkNameIsValidChanged(bool valid);

 private:
  void bind(QLineEdit* field, QString* name);
  void showName(const QString* name);

  std::unique_ptr<Ui::NetworkAndDeviceNameNSViewController> m_ui;
  bool m_showNetworkName = false;
  bool m_showSpeakerName = false;
  bool m_showAccessoryName = false;
  bool m_deviceNameIsValid = true;
  bool m_networkNameIsValid = true;
  bool m_awake = false;
  QString m_networkName, m_baseStationName, m_speakerName, m_accessoryName;
  struct Binding {
    QLineEdit* field;
    QString* name;
  };
  QList<Binding> m_bindings;
  QList<QLineEdit*> m_networkNameFields;
};

#pragma once
// WBSonacastModel: the pane model of the Sonacast tab, reached by the
// document as "baseModel.sonacast": the streaming speaker's switch ("auRR"),
// its name ("auNN"), its password ("auNP") with a confirmation copy, and the
// switch that allows streaming from outside the home network ("aWan"). When
// the home-automation service uses the device ("auHE", on devices with the
// capability "SC20"), the feature's controls are locked. Main thread only.
#include "document/models/wb_data_model.h"

#include <QString>

class WBSonacastModel : public WBValidatingModel {
  Q_OBJECT
  Q_PROPERTY(bool enableSonacast READ enableSonacast WRITE setEnableSonacast NOTIFY enableSonacastChanged)
  Q_PROPERTY(QString sonacastSpeakerName READ sonacastSpeakerName WRITE setSonacastSpeakerName NOTIFY
                 sonacastSpeakerNameChanged)
  Q_PROPERTY(QString sonacastSpeakerPassword READ sonacastSpeakerPassword WRITE setSonacastSpeakerPassword NOTIFY
                 sonacastSpeakerPasswordChanged)
  Q_PROPERTY(QString sonacastSpeakerPasswordVerify READ sonacastSpeakerPasswordVerify WRITE
                 setSonacastSpeakerPasswordVerify NOTIFY sonacastSpeakerPasswordVerifyChanged)
  Q_PROPERTY(bool sonacastSpeakerPasswordRememberInKeychain READ sonacastSpeakerPasswordRememberInKeychain WRITE
                 setSonacastSpeakerPasswordRememberInKeychain NOTIFY sonacastSpeakerPasswordRememberInKeychainChanged)
  Q_PROPERTY(bool enableSonacastOverWAN READ enableSonacastOverWAN WRITE setEnableSonacastOverWAN NOTIFY
                 enableSonacastOverWANChanged)
  // Derived; recomputed whenever enableSonacast changes.
  Q_PROPERTY(bool hasSonacast2Support READ hasSonacast2Support NOTIFY enableSonacastChanged)
  Q_PROPERTY(bool domokitEnabled READ domokitEnabled NOTIFY enableSonacastChanged)
  Q_PROPERTY(bool enableEnableSonacast READ enableEnableSonacast NOTIFY enableSonacastChanged)
  Q_PROPERTY(bool enableSonacastControls READ enableSonacastControls NOTIFY enableSonacastChanged)

 public:
  explicit WBSonacastModel(QObject* parent = nullptr);
  ~WBSonacastModel() override;

  void loadData() override;
  // Name, password, WAN switch, feature switch, in this order; the first
  // failing write ends the save with false.
  bool saveData() override;
  // With the feature on, a password that differs from its confirmation is
  // "gErJ" for "auNP"; no password at all is fine.
  bool validateModel(wb::Array* errors) override;

  bool enableSonacast() const { return m_enable; }
  void setEnableSonacast(bool value);
  const QString& sonacastSpeakerName() const { return m_name; }
  void setSonacastSpeakerName(const QString& value);
  const QString& sonacastSpeakerPassword() const { return m_password; }
  void setSonacastSpeakerPassword(const QString& value);
  const QString& sonacastSpeakerPasswordVerify() const { return m_verify; }
  void setSonacastSpeakerPasswordVerify(const QString& value);
  bool sonacastSpeakerPasswordRememberInKeychain() const { return m_remember; }
  void setSonacastSpeakerPasswordRememberInKeychain(bool value);
  bool enableSonacastOverWAN() const { return m_overWAN; }
  void setEnableSonacastOverWAN(bool value);

  bool hasSonacast2Support() const;
  bool domokitEnabled() const;
  bool enableEnableSonacast() const { return !domokitEnabled(); }
  bool enableSonacastControls() const { return !domokitEnabled() && m_enable; }

 signals:
  void enableSonacastChanged();
  void sonacastSpeakerNameChanged();
  void sonacastSpeakerPasswordChanged();
  void sonacastSpeakerPasswordVerifyChanged();
  void sonacastSpeakerPasswordRememberInKeychainChanged();
  void enableSonacastOverWANChanged();

 private:
  bool m_enable = false;
  QString m_name;
  QString m_password;
  QString m_verify;
  bool m_remember = false;
  bool m_overWAN = false;
};

#pragma once
// WBRadiusSettings: the primary and secondary RADIUS servers of a created
// network's enterprise security (address, port, shared secret and its
// confirmation). The wireless model loads it from the device, checks it as
// part of its own validation and writes it back (WBWirelessModel); the
// RADIUS sheet edits it in place. It saves nothing itself. The shared
// secrets only travel between the device model and the sheet's fields:
// they are never logged (ModelTrace masks them by name). Main thread only.
#include "document/models/wb_model_property.h"
#include "document/records/wb_subproperty.h"

#include <QString>

// The port a server without one (absent or 0) is shown with.
inline constexpr int kWBRadiusDefaultPort = 1812;

class WBRadiusSettings : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString primaryRadiusServerIP READ primaryRadiusServerIP WRITE setPrimaryRadiusServerIP NOTIFY
                 primaryRadiusServerIPChanged)
  Q_PROPERTY(QString primaryRadiusSharedSecret READ primaryRadiusSharedSecret WRITE setPrimaryRadiusSharedSecret
                 NOTIFY primaryRadiusSharedSecretChanged)
  Q_PROPERTY(QString primaryRadiusSharedSecretVerify READ primaryRadiusSharedSecretVerify WRITE
                 setPrimaryRadiusSharedSecretVerify NOTIFY primaryRadiusSharedSecretVerifyChanged)
  Q_PROPERTY(QString primaryRadiusServerPort READ primaryRadiusServerPort WRITE setPrimaryRadiusServerPort NOTIFY
                 primaryRadiusServerPortChanged)
  Q_PROPERTY(QString secondaryRadiusServerIP READ secondaryRadiusServerIP WRITE setSecondaryRadiusServerIP NOTIFY
                 secondaryRadiusServerIPChanged)
  Q_PROPERTY(QString secondaryRadiusSharedSecret READ secondaryRadiusSharedSecret WRITE
                 setSecondaryRadiusSharedSecret NOTIFY secondaryRadiusSharedSecretChanged)
  Q_PROPERTY(QString secondaryRadiusSharedSecretVerify READ secondaryRadiusSharedSecretVerify WRITE
                 setSecondaryRadiusSharedSecretVerify NOTIFY secondaryRadiusSharedSecretVerifyChanged)
  Q_PROPERTY(QString secondaryRadiusServerPort READ secondaryRadiusServerPort WRITE setSecondaryRadiusServerPort
                 NOTIFY secondaryRadiusServerPortChanged)
  Q_CLASSINFO("secretProperties",
              "primaryRadiusSharedSecret,primaryRadiusSharedSecretVerify,secondaryRadiusSharedSecret,"
              "secondaryRadiusSharedSecretVerify")

 public:
  explicit WBRadiusSettings(QObject* parent = nullptr);
  ~WBRadiusSettings() override;

  // A new record holding copies of the eight strings (not loaded, not changed).
  WBRadiusSettings* copy(QObject* parent = nullptr) const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return std::unique_ptr<WBSubproperty>(copy()); }

  // Appends one validation error per problem when `errors` is given; true
  // when there is none. Ports are not checked: their fields limit them.
  bool validateModel(wb::Array* errors) const;
  bool isValid() override { return validateModel(nullptr); }
  wb::Ref<wb::Array> errors() override;
  // The wireless model writes the record.
  bool saveData() override { return false; }

  WB_MODEL_PROPERTY(QString, primaryRadiusServerIP, setPrimaryRadiusServerIP)
  WB_MODEL_PROPERTY(QString, primaryRadiusSharedSecret, setPrimaryRadiusSharedSecret)
  WB_MODEL_PROPERTY(QString, primaryRadiusSharedSecretVerify, setPrimaryRadiusSharedSecretVerify)
  WB_MODEL_PROPERTY(QString, primaryRadiusServerPort, setPrimaryRadiusServerPort)
  WB_MODEL_PROPERTY(QString, secondaryRadiusServerIP, setSecondaryRadiusServerIP)
  WB_MODEL_PROPERTY(QString, secondaryRadiusSharedSecret, setSecondaryRadiusSharedSecret)
  WB_MODEL_PROPERTY(QString, secondaryRadiusSharedSecretVerify, setSecondaryRadiusSharedSecretVerify)
  WB_MODEL_PROPERTY(QString, secondaryRadiusServerPort, setSecondaryRadiusServerPort)

 signals:
  void primaryRadiusServerIPChanged();
  void primaryRadiusSharedSecretChanged();
  void primaryRadiusSharedSecretVerifyChanged();
  void primaryRadiusServerPortChanged();
  void secondaryRadiusServerIPChanged();
  void secondaryRadiusSharedSecretChanged();
  void secondaryRadiusSharedSecretVerifyChanged();
  void secondaryRadiusServerPortChanged();

 private:
  QString m_primaryRadiusServerIP;
  QString m_primaryRadiusSharedSecret;
  QString m_primaryRadiusSharedSecretVerify;
  QString m_primaryRadiusServerPort;
  QString m_secondaryRadiusServerIP;
  QString m_secondaryRadiusSharedSecret;
  QString m_secondaryRadiusSharedSecretVerify;
  QString m_secondaryRadiusServerPort;
};

// True when the text is accepted as a server address: four dotted decimal
// numbers of at most 255, optionally ":port" (at most 65535) and "/prefix"
// (at most 32); what follows is not looked at.
bool WBRadiusSettings_IsServerAddress(const QString& text);

#pragma once
// Configure sessions: one base station opened for editing when it is not
// opened from its own node of the picture: an unconfigured device of the
// new-devices menu (after joining its network when it must), a remote base
// station known only from its wide-area browse record, or a device typed in
// by address. A session makes its own WBSetupController, opens a settings
// document bound to it (through the document services), starts the read (or
// the join and browse first), shows a progress sheet while it joins, and
// ends when the document closes or the user cancels.
//
// The application delegate keeps every session in its WBConfigureSessionList
// until the session ends; the list refuses quitting while a session's
// controller is too busy to cancel. Sessions are held by shared pointer: the
// controller holds its setup delegates and the keychain look-up its answer's
// receiver weakly. Main thread only.
#include "app/mainwindow/wb_configure_other_sheet_controller.h"
#include "app/mainwindow/wb_document_services.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_delegates.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class WBConfigureSession;
class WBConfigureSessionPasswordSheet;
class WBConfigureSessionProgressSheet;

// The record's entry that says its network must be joined first.
inline constexpr char kWBConfigureSession_RequiresJoinKey[] = "KEY_REQUIRES_JOIN";

// The browse record of a device opened by address: placeholders for its
// identity (kBSUtilities_PlaceholderMACAddress, which keys no keychain item)
// and one wide-area service named by the address. Null for an
// address that cannot go into a record.
wb::Ref<wb::Dictionary> WBConfigureSession_CopySyntheticBrowseRecord(const std::string& address);

class WBConfigureSessionDelegate {
 public:
  virtual ~WBConfigureSessionDelegate() = default;
  virtual void configureSessionEnded(WBConfigureSession* session) = 0;
};

class WBConfigureSession : public SetupUIDelegate,
                           public AssistantCallbackKeychainResponse,
                           public WBDocumentDelegate,
                           public std::enable_shared_from_this<WBConfigureSession> {
 public:
  // A new session over the main window and the device's record (an
  // unconfigured-device record; null for a device to be opened by address).
  static std::shared_ptr<WBConfigureSession> configureSessionWithInfo(QWidget* window, const wb::Dictionary* info);
  WBConfigureSession(QWidget* window, const wb::Dictionary* info);
  // Leaves the controller's delegates and lets the controller, the progress
  // sheet and the document's link to the session go.
  ~WBConfigureSession() override;

  // The unconfigured device: its document (a window of its own while Control
  // and Option are held, else a sheet on the main window), or first the join
  // and browse when the record asks for a join.
  void configureUnconfiguredDevice();
  // Only the join of the record's network; the session ends after it.
  void joinUnconfiguredDevice();
  // A new controller for the record (or the address's synthetic record), its
  // login password set and monitoring on; null without either or when no
  // controller can be made.
  std::shared_ptr<WBSetupController> createSetupController();
  // Brings the device's open document forward, or opens a new one and
  // starts the join and browse or the read.
  void doOpenBaseStationRememberDisplayAsASheet(bool showRememberPasswordUI, bool remember, bool displayAsASheet);
  // Leaves the controller's delegates and tells the delegate.
  void endSession();

  // --- SetupUIDelegate ---
  bool implements(SetupUIDelegate::Operation operation) const override;
  void setupProgressUpdatedStatusParamDictForController(uint32_t progress, MXPStatus status,
                                                        const wb::Dictionary* params,
                                                        WBSetupController* controller) override;
  // --- AssistantCallbackKeychainResponse (answered by remote sessions) ---
  bool implementsKeychainPassword() const override { return false; }
  // --- WBDocumentDelegate ---
  void documentWillCloseOrDismiss(WBDocumentInterface* document) override;

  WBConfigureSessionDelegate* delegate() const { return m_delegate; }
  void setDelegate(WBConfigureSessionDelegate* delegate) { m_delegate = delegate; }  // not owned
  QWidget* window() const { return m_window; }
  void setWindow(QWidget* window) { m_window = window; }
  const std::string& baseAddress() const { return m_baseAddress; }
  void setBaseAddress(std::string address) { m_baseAddress = std::move(address); }
  // Never logged.
  const QString& basePassword() const { return m_basePassword; }
  void setBasePassword(const QString& password) { m_basePassword = password; }
  const wb::Dictionary* info() const { return m_info.get(); }
  void setInfo(const wb::Dictionary* info);
  const std::shared_ptr<WBSetupController>& setupController() const { return m_setupController; }
  void setSetupController(std::shared_ptr<WBSetupController> controller);
  QWidget* topoViewController() const { return m_topoViewController; }
  void setTopoViewController(QWidget* controller) { m_topoViewController = controller; }
  WBConfigureSessionProgressSheet* modalSheet() const { return m_modalSheet.get(); }
  bool tooBusyToCancel() const { return m_tooBusyToCancel; }
  void setTooBusyToCancel(bool busy) { m_tooBusyToCancel = busy; }
  bool wasUnconfigured() const { return m_wasUnconfigured; }
  bool justJoining() const { return m_justJoining; }
  bool separateWindow() const { return m_separateWindow; }
  // The document the session opened, while it is open.
  WBDocumentInterface* document() const;

 protected:
  // The record's "name", else the address.
  QString displayName() const;
  // The document of this device already open, brought forward; false when none is.
  bool bringOpenDocumentForward() const;

  WBConfigureSessionDelegate* m_delegate = nullptr;  // not owned
  QPointer<QWidget> m_window;
  std::string m_baseAddress;
  QString m_basePassword;
  wb::Ref<wb::Dictionary> m_info;
  std::shared_ptr<WBSetupController> m_setupController;
  QPointer<QWidget> m_topoViewController;
  std::unique_ptr<WBConfigureSessionProgressSheet> m_modalSheet;
  bool m_tooBusyToCancel = false;
  bool m_wasUnconfigured = false;
  bool m_justJoining = false;
  bool m_separateWindow = false;

 private:
  void leaveSetupDelegates();
  void endModalSheet();
  void setModalSheetText(const char* key, const wb::Dictionary* params);
  // The device's own name, firmware, product and MAC address replace the
  // synthetic record's placeholders.
  void adoptReadValues();

  WBDocumentInterface* m_document = nullptr;  // not owned: looked up among the open documents before use
};

class WBConfigureRemoteSession : public WBConfigureSession, public WBConfigureOtherSheetControllerDelegate {
 public:
  // A new session over the main window and a remote browse record (null for
  // configure other).
  static std::shared_ptr<WBConfigureRemoteSession> configureSessionWithInfo(QWidget* window,
                                                                           const wb::Dictionary* info);
  using WBConfigureSession::WBConfigureSession;
  ~WBConfigureRemoteSession() override;

  // The remote device of `info`: its open document forward, else the
  // keychain's password, else the password sheet, then the document.
  void doConfigureRemote();
  // Asks for an address and a password with the configure-other sheet on
  // the window (on the next pass of the main loop; a known address is put
  // in and the password field takes the focus), then opens the device by
  // address.
  void doConfigureOther();

  // --- AssistantCallbackKeychainResponse ---
  bool implementsKeychainPassword() const override { return true; }
  void assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret* password,
                                                       const wb::Dictionary* record) override;
  // The password sheet ended (1 OK).
  void passwordSheetDidEnd(int returnCode, const QString& password, bool remember);
  // --- WBConfigureOtherSheetControllerDelegate ---
  // 0 with the "Address" and "Password" of `result`, else cancelled.
  void configureOtherSheetEndedWithStatusResultDict(int32_t status, const wb::Dictionary* result) override;

  WBConfigureSessionPasswordSheet* passwordSheetController() const { return m_passwordSheetController.get(); }
  // The configure-other sheet while it is up, else null.
  std::shared_ptr<WBConfigureOtherSheetController> configureOtherSheetController() const {
    return m_configureOtherSheet.lock();
  }

 private:
  void runPasswordSheet();

  std::unique_ptr<WBConfigureSessionPasswordSheet> m_passwordSheetController;
  std::weak_ptr<WBConfigureOtherSheetController> m_configureOtherSheet;  // it holds itself while up
};

// The application delegate's open sessions. It is each session's delegate:
// an ended session leaves the list at once and is let go on the next pass
// of the main loop, after the call that ended it has returned.
class WBConfigureSessionList final : public WBConfigureSessionDelegate {
 public:
  WBConfigureSessionList() = default;
  ~WBConfigureSessionList() override;
  WBConfigureSessionList(const WBConfigureSessionList&) = delete;
  WBConfigureSessionList& operator=(const WBConfigureSessionList&) = delete;

  // Keeps the session and becomes its delegate.
  void add(std::shared_ptr<WBConfigureSession> session);
  // The application delegate's starts. An unconfigured device over the main
  // window: opened (`edit`, or a record without a join entry) or only
  // joined. A remote device of its browse record, or configure other
  // without one, with the topology view controller its document gets.
  // The session kept, or null without a record for an unconfigured device.
  std::shared_ptr<WBConfigureSession> startUnconfiguredDeviceSession(QWidget* window, const wb::Dictionary* record,
                                                                     bool edit);
  std::shared_ptr<WBConfigureRemoteSession> startRemoteSession(QWidget* window, QWidget* topoViewController,
                                                               const wb::Dictionary* info);
  const std::vector<std::shared_ptr<WBConfigureSession>>& sessions() const { return m_sessions; }
  // Some session's controller reported busy state 2.
  bool anyTooBusyToCancel() const;
  void configureSessionEnded(WBConfigureSession* session) override;

 private:
  std::vector<std::shared_ptr<WBConfigureSession>> m_sessions;
};

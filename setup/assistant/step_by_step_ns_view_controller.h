#pragma once
// StepByStepNSViewController: the base of every page of the step-by-step
// dialogue. The assistant makes a page for a step (StepByStepPageTable),
// sets its parent and parameter dictionary, and loads its view; the page
// then reads its parameters, shows its views through the parent
// (AssistantSubcontrollerHelper) and, on Continue, answers with
// outResultsDict(). A page never talks to the engine. Main thread only.
//
// The page's interface definition is a form of resources/ui/ named after the
// page's class unless the page table names another; its outlets are found by
// object name. The form's top-level children are the page's views: they
// belong to the page and die with it, wherever the parent has placed them.
#include "host/values/value.h"
#include "setup/assistant/assistant_subcontroller_helper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class NetworkAndDeviceNameNSViewController;
class PasswordInputNSViewController;

class StepByStepNSViewController : public QObject {
  Q_OBJECT
 public:
  // `nibName` null or empty: the class's own name.
  StepByStepNSViewController(const char* className, const char* nibName);
  ~StepByStepNSViewController() override;

  const std::string& className() const { return m_className; }
  // The step the page shows (0 until the page table sets it).
  int32_t step() const { return m_step; }
  void setStep(int32_t step) { m_step = step; }
  const std::string& nibName() const { return m_nibName; }

  AssistantSubcontrollerHelper* parentController() const { return m_parentController; }
  void setParentController(AssistantSubcontrollerHelper* parent) { m_parentController = parent; }
  const wb::Dictionary* inParamDict() const { return m_inParamDict.get(); }
  void setInParamDict(const wb::Dictionary* params);
  // The answer; the base class answers it unchanged. Pages fill it first.
  virtual wb::Dictionary* outResultsDict();

  // Loads the interface definition once and runs awakeFromNib(), which lays
  // the page out through its parent; answers the form's holder (never shown
  // itself), or null when the form cannot be loaded.
  QWidget* loadView();
  bool isViewLoaded() const { return m_form != nullptr; }
  // The page's main view, when it has one.
  QWidget* view() const { return m_view; }

  // Validity of the embedded name and password views: a change of
  // "passwordsValid" (password view) or "deviceNameIsValid" /
  // "networkNameIsValid" (name view) stores the flag and, when it changed,
  // sets the right button to "kSetupNetwork", enabled when all three hold.
  void observeValueForKeyPathOfObjectChange(const char* keyPath, const QObject* object,
                                            bool newValue);
  bool passwordValid() const { return m_passwordValid; }
  bool deviceNameValid() const { return m_deviceNameValid; }
  bool networkNameValid() const { return m_networkNameValid; }

  // The topology picture of a target (browse or scan record), a source
  // browse record, a network name and a connection type ("Ethernet",
  // "WiFi", "ReplaceArrow"); null: none.
  void syncTopoUIForTargetAndSourceAndNetworkConnectionType(const wb::Dictionary* target,
                                                            const wb::Dictionary* source,
                                                            const QString& network,
                                                            const QString& connectionType);
  void syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameSourceBaseNetworkNameConnectionType(
      uint32_t productID, int32_t deviceKind, const QString& targetName,
      const wb::Dictionary* source, const QString& network, const QString& connectionType);
  // Sends the parent's topology operation and keeps the target name (when
  // there is one) in the answer under kSBSKey_BaseName.
  void
  syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameTargetWifiNameSourceBaseNetworkNameConnectionType(
      uint32_t productID, int32_t deviceKind, const QString& targetName,
      const QString& targetWifiName, const wb::Dictionary* source, const QString& network,
      const QString& connectionType);
  // A record's "syWV" value: the product ID as the record stores it.
  static uint32_t extractBaseProductId(const wb::Dictionary* record);

 protected:
  // Sets the page up once its form is loaded; overrides call the base last.
  virtual void awakeFromNib() {}

  // The form's object of that name and type, or null; found also in a view
  // the parent has taken out of the form.
  template <class T>
  T* outlet(const char* name) const {
    const QString objectName = QString::fromLatin1(name);
    if (T* found = m_form ? m_form->findChild<T*>(objectName) : nullptr) return found;
    for (const QPointer<QWidget>& view : m_views) {
      if (!view) continue;
      if (view->objectName() == objectName) {
        if (T* found = qobject_cast<T*>(view.data())) return found;
      }
      if (T* found = view->findChild<T*>(objectName)) return found;
    }
    return nullptr;
  }
  void setView(QWidget* view) { m_view = view; }
  wb::Dictionary* answer() { return m_outResultsDict.get(); }
  // The target base record of the parameters, or null.
  const wb::Dictionary* targetBase() const;

  // Texts of the current string table; a key ending in "%@" is completed
  // with the new device's product suffix first.
  QString text(const char* key) const;
  QString productText(const char* format) const;
  // The product text used as a format with names as its arguments, never as
  // formats themselves.
  QString productTextWithName(const char* format, const QString& name) const;

  // The parent's operations, when there is a parent.
  void setRightButton(const char* titleKey, bool enable, bool hide = false);
  void setStatus(const QString& text);
  // Shows the views in order (a missing one left out) with resizing and animation.
  void displayViews(const QList<QWidget*>& views);
  void displayViewsWithLayoutOptions(const QList<QWidget*>& views, int32_t layoutOptions);
  QWidget* sharedTopoView() const;
  // Observes an embedded view's validity ("passwordsValid", or
  // "deviceNameIsValid" and "networkNameIsValid"); the matching flags take
  // the view's current values, so that the first change heard is a real
  // one. The observations end with the page or the view.
  void observeValidity(PasswordInputNSViewController* passwordView);
  void observeValidity(NetworkAndDeviceNameNSViewController* nameView);

 private:
  // The flag a key path of an embedded view sets, or null.
  bool* validityFlag(const char* keyPath, const QObject* object);

  std::string m_className;
  int32_t m_step = 0;
  std::string m_nibName;
  wb::Ref<wb::Dictionary> m_inParamDict;
  wb::Ref<wb::Dictionary> m_outResultsDict;
  AssistantSubcontrollerHelper* m_parentController = nullptr;  // not owned; outlives the page
  bool m_passwordValid = true;
  bool m_deviceNameValid = true;
  bool m_networkNameValid = true;
  std::unique_ptr<QWidget> m_form;  // the form's holder; owned
  QList<QPointer<QWidget>>
      m_views;                // the form's top-level children, owned wherever they are placed
  QWidget* m_view = nullptr;  // one of m_views
};

/*
 * Carries the common work of a step page: it builds the form by name, keeps track of the form's
 * top-level widgets and passes button, status, topology and display requests to the parent
 * controller, if there is one. Validity signals from embedded name and password views end in three
 * flags that together enable the setup button. Input is read from one dictionary and the target's
 * name is written to another. loadView has to succeed before the page has views to show.
 */
#include "setup/assistant/step_by_step_ns_view_controller.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/network_and_device_name_view_controller.h"
#include "setup/assistant/password_input_view_controller.h"
#include "setup/assistant/step_by_step_forms.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/front_values.h"
#include "setup/controllers/step_by_step_utilities.h"

WB_LOG_CATEGORY_DEFINE(stepbystep, "stepbystep", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;

namespace {

// Null gives a null QString, which the topology code below turns back into a null reference for
// the parent.
QString _QText(const wb::String* text) {
  return text ? QString::fromStdString(text->str()) : QString();
}

// The validity flag an observed key path of an embedded view's class sets.
enum class ValidityFlag { None, Password, DeviceName, NetworkName };

// A key path counts only together with the class it belongs to: "passwordsValid" coming from a
// name view gives None. The string_view makes the comparison one of characters, not of pointers.
ValidityFlag _FlagFor(const char* keyPath, const QObject* object) {
  if (!keyPath || !object) return ValidityFlag::None;
  const std::string_view path(keyPath);
  if (qobject_cast<const PasswordInputNSViewController*>(object) && path == "passwordsValid") {
    return ValidityFlag::Password;
  }
  if (qobject_cast<const NetworkAndDeviceNameNSViewController*>(object)) {
    if (path == "deviceNameIsValid") return ValidityFlag::DeviceName;
    if (path == "networkNameIsValid") return ValidityFlag::NetworkName;
  }
  return ValidityFlag::None;
}

}  // namespace

// A null or empty nibName falls back to the class name. That initializer reads m_className, so
// m_className must stay declared before m_nibName in the class.
StepByStepNSViewController::StepByStepNSViewController(const char* className, const char* nibName)
    : m_className(className ? className : ""),
      m_nibName(nibName && *nibName ? nibName : m_className),
      m_outResultsDict(Dictionary::create()) {
  WB_LOG(stepbystep, kLogLevelChatty, "page %s (%s)\n", m_className.c_str(), m_nibName.c_str());
}

StepByStepNSViewController::~StepByStepNSViewController() {
  // Views the parent took out of the holder are still the page's.
  for (const QPointer<QWidget>& view : m_views) {
    // The pointer is null if the widget was already destroyed elsewhere. Views still in the form
    // are left to the form, which is alive here because members are destroyed after this body;
    // deleting a view that sits under another parent also detaches it from that parent.
    if (view && view->parent() != m_form.get()) delete view.data();
  }
}

void StepByStepNSViewController::setInParamDict(const Dictionary* params) {
  // The const_cast fits the argument to Ref<Dictionary>, whose element type is not const.
  // targetBase and productText read from this dictionary, so it has to be set before they are
  // called.
  m_inParamDict = Ref<Dictionary>::retain(const_cast<Dictionary*>(params));
}

Dictionary* StepByStepNSViewController::outResultsDict() { return m_outResultsDict.get(); }

// Builds once and returns the same form on later calls. m_form is assigned only after a successful
// setup, so a failed call returns null and the next one tries again.
QWidget* StepByStepNSViewController::loadView() {
  if (m_form) return m_form.get();
  auto form = std::make_unique<QWidget>();
  if (!StepByStepForms_SetUp(m_nibName, form.get())) {
    WB_LOG(stepbystep, kLogLevelError, "### page %s: no interface definition %s\n",
           m_className.c_str(), m_nibName.c_str());
    return nullptr;
  }
  m_form = std::move(form);
  // Takes only direct children, skipping layouts and other objects that are not widgets; nested
  // widgets go with their parents. The list must be taken before any view is moved out of the
  // form, since the destructor relies on it to find those views.
  for (QObject* child : m_form->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) m_views.append(widget);
  }
  // The outlet and awakeFromNib come last, when the form is built and m_views is filled.
  m_view = outlet<QWidget>("view");
  awakeFromNib();
  return m_form.get();
}

// Refreshes the button only on a real change. With both names valid and the password not, a true
// for the password enables the button, and a second true returns early.
void StepByStepNSViewController::observeValueForKeyPathOfObjectChange(const char* keyPath,
                                                                      const QObject* object,
                                                                      bool newValue) {
  bool* flag = validityFlag(keyPath, object);
  if (!flag || *flag == newValue) return;
  *flag = newValue;
  setRightButton("kSetupNetwork", m_passwordValid && m_deviceNameValid && m_networkNameValid);
}

// Returns the address of the member so that the caller can compare and write through one pointer;
// null means that no flag follows this pair.
bool* StepByStepNSViewController::validityFlag(const char* keyPath, const QObject* object) {
  switch (_FlagFor(keyPath, object)) {
    case ValidityFlag::Password:
      return &m_passwordValid;
    case ValidityFlag::DeviceName:
      return &m_deviceNameValid;
    case ValidityFlag::NetworkName:
      return &m_networkNameValid;
    case ValidityFlag::None:
      break;
  }
  return nullptr;
}

// Seeds the flag from the view's present state, then follows its signal. Seeding leaves the button
// alone, so it is the next change that updates it.
void StepByStepNSViewController::observeValidity(PasswordInputNSViewController* passwordView) {
  if (!passwordView) return;
  m_passwordValid = passwordView->passwordsValid();
  // With this as context, Qt drops the connection when either the page or the view is destroyed,
  // so the captured pointers are valid whenever the lambda runs.
  connect(passwordView, &PasswordInputNSViewController::passwordsValidChanged, this,
          [this, passwordView](bool valid) {
            observeValueForKeyPathOfObjectChange("passwordsValid", passwordView, valid);
          });
}

// Works as for the password view, but with two flags; a change in either one evaluates all three
// again.
void StepByStepNSViewController::observeValidity(NetworkAndDeviceNameNSViewController* nameView) {
  if (!nameView) return;
  m_deviceNameValid = nameView->deviceNameIsValid();
  m_networkNameValid = nameView->networkNameIsValid();
  connect(nameView, &NetworkAndDeviceNameNSViewController::deviceNameIsValidChanged, this,
          [this, nameView](bool valid) {
            observeValueForKeyPathOfObjectChange("deviceNameIsValid", nameView, valid);
          });
  connect(nameView, &NetworkAndDeviceNameNSViewController::networkNameIsValidChanged, this,
          [this, nameView](bool valid) {
            observeValueForKeyPathOfObjectChange("networkNameIsValid", nameView, valid);
          });
}

void StepByStepNSViewController::syncTopoUIForTargetAndSourceAndNetworkConnectionType(
    const Dictionary* target, const Dictionary* source, const QString& network,
    const QString& connectionType) {
  const uint32_t productID = extractBaseProductId(target);
  int32_t deviceKind = productID ? BSUtilities_GetDeviceKindFromBaseStation(target) : 0;
  // Reached with 0 when the record has no product ID or the base station lookup found no kind; the
  // scan information is then the second source. The kind must be settled before the name, which
  // depends on it.
  if (deviceKind == 0) deviceKind = WiFiUtils::scanInfoDeviceKind(target);
  Ref<wb::String> name = ProductName_CopyLocalized(productID, deviceKind, true);
  syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameSourceBaseNetworkNameConnectionType(
      productID, deviceKind, _QText(name.get()), source, network, connectionType);
}

// Passes a null Wi-Fi name, which reaches the parent as a null pointer rather than an empty
// string.
void StepByStepNSViewController::
    syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameSourceBaseNetworkNameConnectionType(
        uint32_t productID, int32_t deviceKind, const QString& targetName, const Dictionary* source,
        const QString& network, const QString& connectionType) {
  syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameTargetWifiNameSourceBaseNetworkNameConnectionType(
      productID, deviceKind, targetName, QString(), source, network, connectionType);
}

// The other two topology methods end here. A missing source is allowed and is reported as product
// 0, kind 0 and a null name.
void StepByStepNSViewController::
    syncTopoUIWithTargetProductIDTargetDeviceKindTargetNameTargetWifiNameSourceBaseNetworkNameConnectionType(
        uint32_t productID, int32_t deviceKind, const QString& targetName,
        const QString& targetWifiName, const Dictionary* source, const QString& network,
        const QString& connectionType) {
  uint32_t sourceProductID = 0;
  int32_t sourceDeviceKind = 0;
  QString sourceName;
  if (source) {
    sourceProductID = BSUtilities_GetProductIDFromBaseStation(source);
    sourceDeviceKind = BSUtilities_GetDeviceKindFromBaseStation(source);
    sourceName = _QText(FrontValue_String(source, "name"));
  }
  if (m_parentController) {
    auto text = [](const QString& value) {
      return value.isNull() ? Ref<wb::String>() : wb::MakeString(value.toStdString());
    };
    // The temporary references last until the call returns, so the raw pointers taken from them
    // are valid only during it.
    m_parentController->modifyTopoUIWithTargetProductID(
        productID, deviceKind, text(targetName).get(), text(targetWifiName).get(), sourceProductID,
        sourceDeviceKind, text(sourceName).get(), text(network).get(), text(connectionType).get());
  }
  // Done even without a parent controller. An empty name leaves an earlier entry in place.
  if (!targetName.isEmpty())
    m_outResultsDict->set(kSBSKey_BaseName, wb::MakeString(targetName.toStdString()));
}

// Gives 0 both for a null record and for a failed read of the value, and the topology code takes 0
// as a sign to skip the base station lookup.
uint32_t StepByStepNSViewController::extractBaseProductId(const Dictionary* record) {
  int32_t productID = 0;
  if (!record || CFDictionaryGetTypedValue(record, &productID, "syWV:int") != kMXPStatus_NoError)
    return 0;
  return static_cast<uint32_t>(productID);
}

const Dictionary* StepByStepNSViewController::targetBase() const {
  return FrontValue_Dictionary(m_inParamDict.get(), kSBSKey_TargetBase);
}

QString StepByStepNSViewController::text(const char* key) const {
  return QString::fromStdString(AssistantText_Localized(key));
}

QString StepByStepNSViewController::productText(const char* format) const {
  return _QText(StepByStepUtilities::getProductLocalizedStringWithFormatFromParamDict(
                    format, m_inParamDict.get())
                    .get());
}

// Works in two passes: productText localizes the format from the input dictionary, then the name
// is filled into that result.
QString StepByStepNSViewController::productTextWithName(const char* format,
                                                        const QString& name) const {
  const QString localized = productText(format);
  return _QText(LocString_FillFormat(localized.toStdString(), {name.toStdString()}).get());
}

// Hands the parent the key itself, not localized text, and does nothing without a parent.
void StepByStepNSViewController::setRightButton(const char* titleKey, bool enable, bool hide) {
  if (m_parentController)
    m_parentController->setRightNavigationButtonEnableHide(QString::fromLatin1(titleKey), enable, hide);
}

void StepByStepNSViewController::setStatus(const QString& text) {
  if (m_parentController) m_parentController->setStatusString(text);
}

void StepByStepNSViewController::displayViews(const QList<QWidget*>& views) {
  displayViewsWithLayoutOptions(views, kAssistantLayout_StackFromTop);
}

// Drops null entries and keeps the order of the rest, so a caller can list sharedTopoView()
// without checking it first.
void StepByStepNSViewController::displayViewsWithLayoutOptions(const QList<QWidget*>& views,
                                                               int32_t layoutOptions) {
  if (!m_parentController) return;
  std::vector<QWidget*> shown;
  for (QWidget* view : views) {
    if (view) shown.push_back(view);
  }
  // Stacking from the top has its own parent method without a layout argument; other options are
  // passed through unchanged.
  if (layoutOptions == kAssistantLayout_StackFromTop) {
    m_parentController->displayViewListAndResizeOwningWindowWithAnimation(shown, true, true);
  } else {
    m_parentController->displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
        shown, layoutOptions, true, true);
  }
}

QWidget* StepByStepNSViewController::sharedTopoView() const {
  return m_parentController ? m_parentController->sharedTopoView() : nullptr;
}

// The configuration import and export of WBDocument: the open and save
// panels, the password prompt of a file with encrypted secure settings, the
// keychain look-up and store of the file's device password, the choice of
// what to import (WBSelectiveImportController) and its application to the
// document's device handle, after which every pane reloads. Nothing is
// written to the base station here: the imported values are edits that the
// document's update writes.
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/file_data.h"
#include "core/values/preferences_boolean.h"
#include "device/bsref/bs_access_control.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bsref_config_file.h"
#include "device/discovery/bs_utilities.h"
#include "document/window/document_texts.h"
#include "document/window/wb_config_import_export_session.h"
#include "document/window/wb_document.h"
#include "host/runtime/dispatch_queue.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>

#include <optional>

WB_LOG_CATEGORY_EXTERN(wb_document);

namespace {

constexpr char kConfigFileFilter[] = "Base station configuration (*.baseconfig)";
constexpr char kDontAddToKeychain[] = "dontAddToKeychain";

// The number of elements of the array at `key` of a dictionary value, or
// of an array value itself (no key).
size_t CountOf(const wb::Value* value, const char* key) {
  // With a key, a value that is not a dictionary becomes null here and counts as 0, so a setting
  // of an unexpected type offers nothing instead of failing. For example {"entries": [a, b]} with
  // the key "entries" gives 2, the bare array [a, b] with a null key gives 2, and the same
  // dictionary with a null key gives 0.
  if (value && key) value = value->asDictionary() ? value->asDictionary()->get(key) : nullptr;
  return value && value->asArray() ? value->asArray()->count() : 0;
}

// The file's mode is read, and the device's mode is written, under this one path. It is built with
// -1 in place of a radio index, so that one entry of an import dictionary speaks for the access
// mode as a whole.
std::string AccessModePath() { return BSSettingKeyForRadio(MXPCode("bsAT"), -1)->str(); }

int64_t IntegerValue(const wb::Value* value, int64_t fallback) {
  return value && value->asNumber() ? value->asNumber()->int64Value() : fallback;
}

// The stored device password under the first of the addresses that has one.
std::optional<wb::KeychainSecret> StoredPasswordForAddresses(const std::vector<std::string>& addresses) {
  std::optional<wb::KeychainSecret> found;
  // The block captures by reference, which works because the synchronous call ends before this
  // function does. The return inside leaves the block alone, so the order of the addresses is
  // their priority. A hit is not checked against the file here; the caller finds out by trying it.
  DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
    for (const std::string& address : addresses) {
      // The caller adds the text of each address key without filtering, so an address the file
      // lacks arrives here as an empty string and must not become a keychain look-up.
      if (address.empty()) continue;
      found = KeychainWrapper::keychainPasswordForMACAddress(address.c_str());
      if (found) return;
    }
  });
  return found;
}

// Logs the codes an import sets; secure values show as a placeholder only.
void LogImportedSettings(const char* what, const wb::Dictionary* settings) {
  if (!settings) return;
  std::string codes;
  for (const wb::Dictionary::Entry& entry : *settings) {
    if (!codes.empty()) codes += ' ';
    // Just the key is taken from each entry, so no value reaches the log, secure or not. A key
    // that is not a string shows as "?".
    codes += entry.key && entry.key->asString() ? entry.key->asString()->str() : std::string("?");
  }
  WB_LOG(wb_document, kLogLevelInfo, "%s: %zu settings (values not logged): %s\n", what, settings->count(),
         codes.c_str());
}

}  // namespace

// ---- import

void WBDocument::importConfigurationFile() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  const QString path = UIHost_Current().runOpenPanel(windowForSheet(), DocumentText_Deskel("ImportConfig"),
                                                     {QString::fromLatin1(kConfigFileFilter)});
  if (path.isEmpty()) return;
  // The import runs from the event loop, after this call and the panel's have returned. The path
  // is captured by copy, and with this document as the context object Qt drops the call if the
  // document is destroyed first.
  QMetaObject::invokeMethod(this, [this, path] { importConfigurationFileAtPath(path); }, Qt::QueuedConnection);
}

void WBDocument::importConfigurationFileAtPath(const QString& path) {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  if (!m_setupController) return;
  WBConfigImportExportSession& session = WBConfigImportExportSession::sharedInstance();
  // What an earlier, abandoned import left is not relied on.
  session.setBsRef(m_setupController->bsRef());
  // These flags steer securedDocPasswordSheetDidEnd: with both false it opens nothing. A value
  // left true by an earlier file would let a late prompt act on the wrong data, so they start
  // false and are set again further down for an encrypted file.
  session.importingSecuredConfigFile = false;
  session.openingSecuredConfigFile = false;
  session.configFileDataWasEncrypted = false;
  session.clearPassword();

  wb::ValuePtr data;
  MXPStatus status = CFDataCreateWithFilePath(path.toLocal8Bit().constData(), &data);
  // A read that reports success but yields no data value is turned into an error, so that the code
  // below may use data->asData() without another check.
  if (status == kMXPStatus_NoError && !(data && data->asData())) status = kMXPStatus_Malformed;
  if (status != kMXPStatus_NoError) {
    WB_LOG(wb_document, kLogLevelError, "### configuration file not read: %#m\n", status);
    showImportError();
    return;
  }
  // The span points into the bytes held by `data`, so it is valid until this method returns.
  // Anything that has to outlast the method needs a copy.
  const std::span<const uint8_t> bytes = data->asData()->span();
  wb::Ref<wb::Dictionary> file;
  bool encrypted = false;
  // This first parse answers two questions before anything is opened: whether there is an
  // encrypted secure part, and which addresses the file names. The second is needed to find a
  // password in the keychain.
  status = WBConfigImportExportSession::prepareConfigFileImportWithData(bytes, &file, &encrypted);
  if (status != kMXPStatus_NoError) {
    showImportError();
    return;
  }
  if (!encrypted) {
    status = session.openWithConfigFileData(bytes);
    // A file that parses but does not open must not leave the document's
    // own device standing in for it.
    if (status != kMXPStatus_NoError) {
      showImportError();
      return;
    }
    showSelectiveImport();
    return;
  }
  // The prompt may come up after this method has returned, and again after a wrong password, and
  // each attempt reads session.configData(). The session therefore gets its own copy of the bytes.
  session.setConfigData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  session.openingSecuredConfigFile = false;
  session.importingSecuredConfigFile = true;
  std::vector<std::string> fileAddresses;
  // The order sets which stored password wins. A file without an item under "waMA" but with one
  // under "raMA" is opened with the latter, and "laMA" is not looked up any more.
  for (const char* key : {"waMA", "raMA", "laMA"}) fileAddresses.push_back(ConfigSession_MACAddressText(file->get(key)));
  if (std::optional<wb::KeychainSecret> stored = StoredPasswordForAddresses(fileAddresses)) {
    status = session.openWithSecuredConfigFileDataPassword(session.configData(), &*stored);
    if (status == kMXPStatus_NoError) {
      showSelectiveImport();
      return;
    }
    // An authentication failure means the stored password is stale, which the user can put right
    // at the prompt. With any other error a different password would not help, so the import ends
    // with an alert.
    if (status != kMXPStatus_AuthRequired) {
      abandonImport("importFailed", "oldFormat");
      return;
    }
    WB_LOG(wb_document, kLogLevelNotice, "### the stored password does not open the file's secure settings\n");
  }
  // Reached when no password is stored and when the stored one does not fit. In both cases the
  // session already holds the file's bytes and the importing flag that the prompt's end relies on.
  QMetaObject::invokeMethod(this, [this] { showSecuredDocPasswordSheet(); }, Qt::QueuedConnection);
}

void WBDocument::showImportError() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  WBAlert* alert = makeAlert(DocumentText_Deskel("importFailed"), DocumentText_Deskel("oldFormat"));
  alert->addButtonWithTitle(DocumentText_Recommendations("kOK"));
  // Nothing keeps a pointer to this alert or waits for its answer, so it has to delete itself when
  // it closes.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->beginSheetModalForHostingWindow(alertHost());
}

void WBDocument::abandonImport(const char* messageKey, const char* informativeKey) {
  // The check comes first because sharedInstance() would create a session just to clear it. After
  // a failed export, which ends through this method too, the session is already gone and the step
  // is skipped.
  if (WBConfigImportExportSession::hasSharedInstance()) WBConfigImportExportSession::sharedInstance().clearPassword();
  if (m_importPasswordField) m_importPasswordField->clear();
  WBAlert* alert = makeAlert(DocumentText_Deskel(messageKey), informativeKey ? DocumentText_Deskel(informativeKey) : QString());
  alert->addButtonWithTitle(DocumentText_Recommendations("kOK"));
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->beginSheetModalForHostingWindow(alertHost());
}

void WBDocument::showSecuredDocPasswordSheet() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  WBAlert* alert = makeAlert(DocumentText_Deskel("PasswordPromptDoc"), QString());
  alert->addButtonWithTitle(DocumentText_Deskel("kContinue"));
  // The order of the buttons is part of the logic: the end handler takes the first one as the wish
  // to continue and treats any other return code as giving up.
  alert->addButtonWithTitle(DocumentText_Deskel("kCancel"));
  auto* field = new QLineEdit;
  field->setObjectName("importPasswordField");
  field->setEchoMode(QLineEdit::Password);
  field->setFixedSize(200, 23);
  field->setAlignment(Qt::AlignLeading);
  alert->setAccessoryView(field);
  m_importPasswordField = field;
  // Unlike the plain alerts, this one does not delete itself on closing, because the end handler
  // still reads the password field inside it. The handler then deletes the alert.
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      alertHost(), SheetDidEnd::make(this, &WBDocument::securedDocPasswordSheetDidEnd), nullptr);
  field->setFocus();
}

void WBDocument::securedDocPasswordSheetDidEnd(QWidget* alert, int returnCode, void*) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %d", __func__, returnCode);
  wb::KeychainSecret typed;
  // The text is taken out and the field cleared before any return below, so a typed password does
  // not stay in the widget after a cancel either. The alert is deleted later because this call
  // comes from its own end.
  if (m_importPasswordField) {
    typed = wb::KeychainSecret::fromText(m_importPasswordField->text().toStdString());
    m_importPasswordField->clear();
  }
  if (alert) alert->deleteLater();
  if (!WBConfigImportExportSession::hasSharedInstance() || !m_setupController) return;
  WBConfigImportExportSession& session = WBConfigImportExportSession::sharedInstance();
  if (returnCode != kAlertFirstButtonReturn) {
    // Cancelling forgets the password but keeps the shared session alive. The next import reuses
    // it and resets its handle and flags first.
    session.clearPassword();
    return;
  }
  session.setBsRef(m_setupController->bsRef());
  if (!session.openingSecuredConfigFile && !session.importingSecuredConfigFile) return;
  const MXPStatus status = session.openWithSecuredConfigFileDataPassword(session.configData(), &typed);
  // A wrong password brings up a new prompt with an empty field, with no limit on the attempts;
  // the user leaves the loop with a fitting password or by cancelling. Queuing lets the present
  // sheet finish before the next one goes up.
  if (status == kMXPStatus_AuthRequired) {
    QMetaObject::invokeMethod(this, [this] { showSecuredDocPasswordSheet(); }, Qt::QueuedConnection);
    return;
  }
  if (status != kMXPStatus_NoError) {
    QMetaObject::invokeMethod(this, [this] { abandonImport("oldFormat", nullptr); }, Qt::QueuedConnection);
    return;
  }
  if (session.importingSecuredConfigFile &&
      !ConfigSession_MACAddressText(session.objectForBSSetting(MXPCode("raMA")).get()).empty()) {
    // The preference is a negative one, hence the inversion: when it is true the session still
    // receives the password, but nothing is written to the keychain. This point is reached after
    // the file has opened, so a wrong password is not stored.
    session.rememberBaseStationPassword = !Preferences_GetBoolean(kDontAddToKeychain, nullptr, nullptr);
    session.setPassword(std::move(typed));
    if (session.rememberBaseStationPassword) {
      // The device's addresses are read before the switch to the keychain queue, so the block
      // there uses just the session and this list. The list lets the session tell the document's
      // own device, whose old item may be replaced, from another one. `typed` has been moved from
      // and must not be used any more.
      const std::vector<std::string> own = ownDeviceAddresses();
      DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] { session.addPasswordToKeychain(own); });
    }
  }
  QMetaObject::invokeMethod(this, [this] { showSelectiveImport(); }, Qt::QueuedConnection);
}

std::vector<std::string> WBDocument::ownDeviceAddresses() const {
  std::vector<std::string> addresses;
  if (!m_setupController) return addresses;
  for (MXPPropertyCode code : {MXPCode("waMA"), MXPCode("raMA"), MXPCode("laMA")}) {
    wb::ValuePtr value;
    // An address that cannot be read, or that gives no text, is left out. The result can therefore
    // be shorter than three or empty, and a position in it does not tell which code it came from.
    if (m_setupController->copyValueForBSSetting(&value, code) != kMXPStatus_NoError) continue;
    std::string text = ConfigSession_MACAddressText(value.get());
    if (!text.empty()) addresses.push_back(std::move(text));
  }
  return addresses;
}

// ---- selective import

void WBDocument::showSelectiveImport() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  if (!m_setupController || !WBConfigImportExportSession::hasSharedInstance()) return;
  WBConfigImportExportSession& session = WBConfigImportExportSession::sharedInstance();
  const std::string accessModePath = AccessModePath();
  // A file without an access mode counts as mode 0, so its access list is neither converted nor
  // offered below.
  const int64_t accessMode = IntegerValue(session.objectForKey(accessModePath.c_str()).get(), 0);
  const bool deviceHasTimedAccess = m_setupController->hasMXPFeature(MXPCode("tACL"));
  const bool deviceHasFirewall = m_setupController->hasMXPFeature(MXPCode("FrWl"));

  // Lists in the file's older forms become the forms this device uses.
  if (accessMode == 1 && deviceHasTimedAccess && !session.hasMXPFeature(MXPCode("tACL"))) {
    wb::ValuePtr legacy = session.objectForBSSetting(MXPCode("mxTa"));
    wb::Ref<wb::Dictionary> converted;
    if (CountOf(legacy.get(), nullptr) > 0 &&
        BSSettings_CreateAccessControlFromLegacy(legacy->asArray(), &converted) == kMXPStatus_NoError) {
      session.addMXPFeature(MXPCode("tACL"));
      session.setValueForBSSetting(converted.get(), MXPCode("tACL"));
      // The mode changes to 3 together with the list, and not unless the conversion succeeded; a
      // file whose list cannot be converted keeps mode 1 and its old form. These writes modify the
      // session's handle, which the end of the import notices through isModified().
      session.setValueForSettingPath(wb::MakeNumber(3).get(), accessModePath.c_str());
    }
  }
  wb::ValuePtr legacyMappings = session.objectForBSSetting(MXPCode("pmTa"));
  // The port mappings have no mode to consult, so a non-empty old list is enough for a device with
  // the newer form. As above, nothing in the session changes if the conversion fails.
  if (CountOf(legacyMappings.get(), nullptr) > 0 && deviceHasFirewall && !session.hasMXPFeature(MXPCode("FrWl"))) {
    wb::Ref<wb::Dictionary> converted;
    if (BSSettings_CreatePortMappingsFromLegacy(legacyMappings->asArray(), &converted) == kMXPStatus_NoError) {
      session.addMXPFeature(MXPCode("FrWl"));
      session.setValueForBSSetting(converted.get(), MXPCode("fire"));
    }
  }

  const uint32_t accessTag = deviceHasTimedAccess ? MXPCode("tACL") : MXPCode("mxTa");
  const uint32_t mappingTag = deviceHasFirewall ? MXPCode("fire") : MXPCode("pmTa");
  size_t accessCount = 0;
  // accessMode was read before the conversion, so for a converted file it is still 1 here although
  // the session now says 3. Accepting both values covers that case. In any other mode the list
  // counts as 0 and gets no row.
  if (accessMode == 1 || accessMode == 3) {
    accessCount = deviceHasTimedAccess ? CountOf(session.objectForBSSetting(MXPCode("tACL")).get(), "entries")
                                       : CountOf(session.objectForBSSetting(MXPCode("mxTa")).get(), nullptr);
  }
  const size_t mappingCount = deviceHasFirewall ? CountOf(session.objectForBSSetting(MXPCode("fire")).get(), "entries")
                                                : CountOf(session.objectForBSSetting(MXPCode("pmTa")).get(), nullptr);
  // A list is counted when the device itself has the feature. Accounts in a file for a device
  // without "UsDb" give 0, so the sheet does not offer what the device cannot take.
  const size_t accountCount = m_setupController->hasMXPFeature(MXPCode("UsDb"))
                                  ? CountOf(session.objectForBSSetting(MXPCode("usrd")).get(), "users")
                                  : 0;
  const size_t reservationCount =
      m_setupController->hasMXPFeature(MXPCode("DRes"))
          ? CountOf(session.objectForBSSetting(MXPCode("DRes")).get(), "dhcpReservations")
          : 0;
  // Without a list there is no choice to make, so the sheet is skipped and the end handler is
  // called directly. It then imports the whole file.
  if (accessCount + mappingCount + accountCount + reservationCount == 0) {
    selectiveImportEndedWithStatusResultDict(kSelectiveImportStatus_NothingToChoose, nullptr);
    return;
  }
  auto settingName = [](uint32_t code) { return QString::fromStdString(LocString_ForSettingCode(code)->str()); };
  std::vector<WBSelectiveImportChoice> choices;
  if (accessCount > 0) choices.push_back({settingName(accessTag), "importAccessControl", accessTag});
  if (mappingCount > 0) choices.push_back({settingName(mappingTag), "importPortMapping", mappingTag});
  if (accountCount > 0) choices.push_back({settingName(MXPCode("usrd")), "importAccounts", MXPCode("usrd")});
  if (reservationCount > 0) {
    choices.push_back({settingName(MXPCode("DRes")), "importDhcpReservations", MXPCode("DRes")});
  }
  // The tag 0 marks a row without a setting code. The loops over the result's codes skip 0, and
  // this row's state is looked up by its key instead.
  choices.push_back({DocumentText_Deskel("ImportAllOther"), "importAllOther", 0});
  delete m_selectiveImportController.data();
  m_selectiveImportController = new WBSelectiveImportController(std::move(choices));
  m_selectiveImportController->setHostingWindow(alertHost());
  m_selectiveImportController->setDelegate(this);
  m_selectiveImportController->runSheet();
}

void WBDocument::selectiveImportEndedWithStatusResultDict(int32_t status, const WBSelectiveImportResult* result) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %d", __func__, status);
  BSRef device = m_setupController ? m_setupController->bsRef() : nullptr;
  // A cancel, a missing device or a missing session skips the import but not the clean-up at the
  // end, which has to run on each way out.
  if (status != kSelectiveImportStatus_Cancelled && device && WBConfigImportExportSession::hasSharedInstance()) {
    WBConfigImportExportSession& session = WBConfigImportExportSession::sharedInstance();
    wb::Ref<wb::Dictionary> all = session.allSupportedSettings();
    // The order of the tests matters: `result` is null when there was nothing to choose, so it may
    // be used after the first two have failed.
    if (status == kSelectiveImportStatus_NothingToChoose || !result || result->importFull) {
      LogImportedSettings("import of the whole file", all.get());
      BSImportFromDictionary(device, all.get(), all.get(), 1);
    } else {
      const std::string accessModePath = AccessModePath();
      const auto other = result->keys.find("importAllOther");
      const bool allOther = other != result->keys.end() && other->second;
      // The selection is built in one of two directions. With all other settings on, it starts as
      // a copy of everything and loses the lists turned off; otherwise it starts empty and gains
      // the lists turned on. The copy is deep, so the removals leave `all` as it was.
      wb::ValuePtr start = allOther && all ? wb::ValueDeepCopy(all.get(), wb::Mutability::MutableContainers) : nullptr;
      wb::Ref<wb::Dictionary> chosen = start && start->asDictionary()
                                           ? wb::Ref<wb::Dictionary>::retain(start->asDictionary())
                                           : wb::Dictionary::create();
      auto removeOffCodes = [&] {
        for (const auto& [code, on] : result->codes) {
          if (code == 0 || on) continue;
          const std::string text = FourCCToNSString(code)->str();
          // A code that is not in the selection is passed over, so the access mode is forced to 0
          // just when a list was really taken out. A file without that list keeps the mode it
          // brings.
          if (!chosen->get(text)) continue;
          chosen->remove(text);
          // Access control off on every radio: the list stays out.
          if (code == MXPCode("tACL")) chosen->set(accessModePath, wb::MakeNumber(0));
        }
      };
      if (allOther) {
        // For example, {syNm, DRes, tACL} with tACL turned off becomes {syNm, DRes} plus access
        // mode 0. In the other branch, with DRes alone turned on, the selection is {DRes} and syNm
        // does not arrive.
        removeOffCodes();
      } else {
        for (const auto& [code, on] : result->codes) {
          if (code == 0 || !on) continue;
          wb::ValuePtr value = session.objectForBSSetting(code);
          if (!value) continue;
          chosen->set(FourCCToNSString(code)->str(), value);
          if (code == MXPCode("tACL")) {
            // The list travels with its mode, since the mode counts among the other settings,
            // which are left out in this branch. For a converted legacy list this is the 3 set in
            // showSelectiveImport.
            if (wb::ValuePtr mode = session.objectForKey(accessModePath.c_str())) chosen->set(accessModePath, mode);
          }
        }
      }
      LogImportedSettings("import of the chosen parts", chosen.get());
      BSImportFromDictionary(device, chosen.get(), chosen.get(), 1);
      if (session.isModified()) {
        // A converted list: the file's handle changed, so what was left
        // out goes again before the second pass.
        removeOffCodes();
        BSImportFromDictionary(device, chosen.get(), chosen.get(), 1);
      }
    }
    for (WBDataModel* model : {m_baseModel->general(), m_baseModel->internet(), m_baseModel->wireless(),
                               m_baseModel->network(), m_baseModel->disks(), m_baseModel->sonacast()}) {
      if (!model) continue;
      // Both marks are set before handleSettingsUpdate, so that the panes load their values again
      // when the update reaches them instead of keeping what they showed before the import.
      model->setModelChanged(true);
      model->setLoadedOnceFlag(false);
    }
    m_setupController->handleSettingsUpdate(kMXPStatus_NoError);
  }
  // The sheet's controller may be the caller of this method, so it is deleted later. The pointer
  // is cleared at once, and the session ends on a cancel as well; the references into it above are
  // not used after this.
  if (m_selectiveImportController) m_selectiveImportController->deleteLater();
  m_selectiveImportController = nullptr;
  WBConfigImportExportSession::destroySharedInstance();
}

// ---- export

void WBDocument::exportConfigurationFile() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  if (!m_setupController) return;
  wb::ValuePtr name;
  // The device name becomes the proposed file name, so without it the export stops before a panel
  // is shown.
  if (m_setupController->copyValueForBSSetting(&name, MXPCode("syNm")) != kMXPStatus_NoError) {
    WB_LOG(wb_document, kLogLevelNotice, "### export: the device name cannot be read; nothing exported\n");
    return;
  }
  auto* accessory = new QWidget;
  accessory->setObjectName("includeSecureSettingsAccessoryView");
  auto* column = new QVBoxLayout(accessory);
  auto* checkbox = new QCheckBox(DocumentText_Deskel("IncludeSecureSettings"), accessory);
  checkbox->setObjectName("includeSecureSettings");
  auto* description = new QLabel(accessory);
  description->setObjectName("includeSecureSettingsDescription");
  description->setWordWrap(true);
  description->setFixedWidth(380);
  column->addWidget(checkbox);
  column->addWidget(description);
  m_includeSecureSettingsAccessoryView = accessory;
  m_includeSecureSettings = checkbox;
  m_includeSecureSettingsDescription = description;
  // The box is checked before the signal is connected, so this change does not run the handler.
  // The explicit call below fills in the first description.
  checkbox->setChecked(true);
  connect(checkbox, &QCheckBox::toggled, this, [this] { includeSecureSettingsChanged(); });
  includeSecureSettingsChanged();

  const QString path = UIHost_Current().runSavePanelWithAccessory(
      windowForSheet(), DocumentText_Deskel("ExportConfig"),
      QString::fromStdString(name && name->asString() ? name->asString()->str() : std::string()) + ".baseconfig",
      {QString::fromLatin1(kConfigFileFilter)}, accessory);
  // The box is a child of the accessory view, so its state has to be read before the view is
  // deleted.
  const bool include = checkbox->isChecked();
  delete accessory;
  if (path.isEmpty()) return;
  const MXPStatus status = exportConfigurationToPath(path, include);
  if (status != kMXPStatus_NoError) {
    QMetaObject::invokeMethod(this, [this] { abandonImport("exportFailed", nullptr); }, Qt::QueuedConnection);
  }
}

MXPStatus WBDocument::exportConfigurationToPath(const QString& path, bool includeSecureSettings) {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  if (!m_setupController) return kMXPStatus_NotInitialized;
  WBConfigImportExportSession& session = WBConfigImportExportSession::sharedInstance();
  session.setBsRef(m_setupController->bsRef());
  const QByteArray localPath = path.toLocal8Bit();
  const MXPStatus status =
      session.saveConfigFileToPathIncludeSecureSettings(path.isNull() ? nullptr : localPath.constData(),
                                                        includeSecureSettings);
  // The session lives for this one export and ends on failure as on success. The status is
  // therefore taken first.
  WBConfigImportExportSession::destroySharedInstance();
  return status;
}

void WBDocument::includeSecureSettingsChanged() {
  if (!m_includeSecureSettings || !m_includeSecureSettingsDescription) return;
  QFont font = m_includeSecureSettingsDescription->font();
  // The size is derived from the application's font, not from the label's present one. With 10
  // points the label gets 8.5 at each toggle; derived from itself it would shrink to 8.5, then
  // about 7.2, and so on.
  font.setPointSizeF(QFont().pointSizeF() * 0.85);
  if (!m_includeSecureSettings->isChecked()) {
    font.setBold(true);
    m_includeSecureSettingsDescription->setText(DocumentText_Deskel("SaveSecuritySettingsNotEncrypted"));
  } else {
    font.setBold(false);
    wb::ValuePtr product;
    int64_t productID = 0;
    if (m_setupController && m_setupController->copyValueForBSSetting(&product, MXPCode("syWV")) == kMXPStatus_NoError) {
      // If the product cannot be read the ID stays 0, and if no name is found the placeholder is
      // filled with an empty string. The description is shown in either case.
      productID = IntegerValue(product.get(), 0);
    }
    const int32_t kind = BSUtilities_GetDeviceKindFromBaseStation(m_setupController ? m_setupController->hailnetRecord()
                                                                                     : nullptr);
    wb::Ref<wb::String> productName = ProductName_CopyLocalized(static_cast<uint32_t>(productID), kind, false);
    m_includeSecureSettingsDescription->setText(DocumentText_Fill(
        DocumentText_Deskel("SaveSecuritySettingsDescription"),
        productName ? QString::fromStdString(productName->str()) : QString()));
  }
  m_includeSecureSettingsDescription->setFont(font);
}

// The settings document's configuration import and export over a real setup
// controller and a read dual-band device: files written by the device
// model's own export (altered through the property-list writer where a case
// needs it), the password prompt and the keychain, the choice sheet and
// what each choice brings into the device's pending changes.
#include "document/window/document_test_support.h"

#include "device/bsref/bsref_config_file.h"
#include "document/panes/wb_network_view_controller.h"
#include "document/sheets/wb_selective_import_controller.h"
#include "document/window/network_settings_fixtures.h"
#include "document/window/wb_config_import_export_session.h"
#include "host/prefs/preferences.h"
#include "host/values/xml_plist.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "ui_WBNetworkViewController.h"
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr char kDevicePassword[] = "attic-pw-1";
// SetUp gives the device this address as "waMA", so exported files carry it, and an item stored
// under it is the first one the import finds.
constexpr char kOwnWAN[] = "00:11:22:33:44:09";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error, so a missing export shows up
  // in the checks that follow the read.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Each test exports the fixture device to a file in a temporary folder, alters the file or the
// device so that the two differ, imports it through the document and looks at which properties are
// pending on the device's handle.
class ImportExportTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    ASSERT_TRUE(m_folder.isValid());
    BSRef device = m_controller->bsRef();
    for (const char* code : {"tACL", "DRes", "FrWl"}) BSAddFeature(device, FourCCFromNSString(code));
    setOriginal("waMA", wb::MakeString(kOwnWAN));
    setOriginal("DRes", NetworkFixture_Reservations({{"Printer", "10.0.1.30"}}));
    setOriginal("tACL", NetworkFixture_AccessControl());
    setOriginal("WiFi.radios.[0].bsAT", wb::MakeNumber(3));
    setOriginal("WiFi.radios.[1].bsAT", wb::MakeNumber(3));
    // The document is opened by document() at its first use, after the features and values above
    // are in place.
    m_document = nullptr;
  }
  void TearDown() override {
    // The shared session and the preference outlast a single test, so both are put back here.
    // Otherwise a session left by a cancelled prompt, or the wish not to use the keychain, would
    // reach the next test.
    WBConfigImportExportSession::destroySharedInstance();
    wb::Preferences::Standard().setValue("dontAddToKeychain", nullptr);
    DocumentTest::TearDown();
  }
  std::string path(const char* name) const { return m_folder.filePath(name).toStdString(); }
  // The device's settings as a file, then the device back as read.
  std::string exportFile(const char* name, bool secure) {
    EXPECT_EQ(document()->exportConfigurationToPath(QString::fromStdString(path(name)), secure), kMXPStatus_NoError);
    return path(name);
  }
  // The file rewritten with `change` made to its dictionary.
  static void rewrite(const std::string& file, const std::function<void(wb::Dictionary&)>& change) {
    wb::ValuePtr parsed;
    // A failed ASSERT leaves just this helper and not the test that called it. The file then keeps
    // its old content, because the write comes last.
    ASSERT_EQ(wb::PropertyList_ReadXML(ReadBytes(file), wb::Mutability::MutableContainers, &parsed), kMXPStatus_NoError);
    change(*parsed->asDictionary());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(wb::PropertyList_WriteXML(*parsed, &bytes), kMXPStatus_NoError);
    WriteBytes(file, bytes);
  }
  WBDocument* document() {
    if (!m_document) open(false);
    return m_document.get();
  }
  void import(const std::string& file) {
    document()->importConfigurationFileAtPath(QString::fromStdString(file));
    // This enters below the open panel. The password prompt and the step after it are queued
    // calls, so the loop has to run before a test looks for alerts or the sheet.
    DrainMainLoop();
  }
  bool changed(const char* path) {
    bool isChanged = false;
    EXPECT_EQ(BSIsPropertyChanged(m_controller->bsRef(), path, &isChanged), kMXPStatus_NoError) << path;
    return isChanged;
  }
  // An import reached the device: one of the settings the test files change
  // is pending (an export itself leaves only its time stamps pending).
  bool imported() { return changed("syNm") || changed("DRes") || changed("tACL"); }
  void storePassword(const char* mac, const char* password) {
    // The item is written on the same queue on which the import looks it up. The call is
    // synchronous, so the item is in place when this returns.
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress(mac);
      ASSERT_TRUE(item);
      ASSERT_EQ(item->addGenericPasswordWithLabelAndDescription(password, "Box", "test"), kMXPStatus_NoError);
    });
  }
  // The password prompt that went up last: its field filled, then the button.
  bool answerPrompt(const char* password, int button = kAlertFirstButtonReturn) {
    for (WBAlert* alert : newAlerts()) {
      if (alert->messageText() != DocumentText_Deskel("PasswordPromptDoc")) continue;
      auto* field = qobject_cast<QLineEdit*>(alert->accessoryView());
      // The field has to be a password field: a prompt that showed its text in the clear would
      // make this return false and fail the caller's ASSERT.
      if (!field || field->echoMode() != QLineEdit::Password) return false;
      field->setText(password);
      alert->adjustSize();
      SaveScreenshot("import_password_alert", RenderOnTransparency(alert));
      press(alert, button);
      return true;
    }
    return false;
  }
  WBSelectiveImportController* sheet() { return document()->selectiveImportController(); }
  // Sets the rows of the sheet titled by the codes (0: all other settings).
  void setRows(const std::map<uint32_t, bool>& rows) {
    for (int row = 0; row < sheet()->numberOfRows(); ++row) {
      const auto found = rows.find(sheet()->checkboxes()[row].tag);
      // Rows whose code is not in the map keep their state, so a test names just the rows it wants
      // to differ from the sheet's start.
      if (found == rows.end()) continue;
      sheet()->checkboxTable()->item(row, 0)->setCheckState(found->second ? Qt::Checked : Qt::Unchecked);
    }
  }

  QTemporaryDir m_folder;
};

// ---- export

TEST_F(ImportExportTest, ExportsWithAndWithoutSecureSettingsReadBackAndAreReadByPlistlib) {
  const std::string secure = exportFile("secure.baseconfig", true);
  const std::string plain = exportFile("plain.baseconfig", false);
  // An export ends the shared session itself, so none may be left after two of them.
  EXPECT_FALSE(WBConfigImportExportSession::hasSharedInstance());
  EXPECT_FALSE(document()->isDocumentEdited());  // the export's own time stamps are no edit
  struct stat info {};
  ASSERT_EQ(stat(secure.c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be 0600, reading and writing for the
  // owner alone, since the file holds the device's passwords.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  bool encrypted = false;
  wb::Ref<wb::Dictionary> file;
  ASSERT_EQ(WBConfigImportExportSession::prepareConfigFileImportWithData(ReadBytes(secure), &file, &encrypted), 0);
  EXPECT_TRUE(encrypted);
  // The secure settings have moved into the encrypted part, so the password must not be readable
  // as a plain entry of the file.
  EXPECT_EQ(file->get("syPW"), nullptr);
  WBConfigImportExportSession session;
  const wb::KeychainSecret password = wb::KeychainSecret::fromText(kDevicePassword);
  const wb::KeychainSecret wrong = wb::KeychainSecret::fromText("not-it");
  // A wrong password and no password at all give the same status, the one on which the import
  // shows its prompt. The right password must still open the same session after these failures.
  EXPECT_EQ(session.openWithSecuredConfigFileDataPassword(ReadBytes(secure), &wrong), kMXPStatus_AuthRequired);
  EXPECT_EQ(session.openWithConfigFileData(ReadBytes(secure)), kMXPStatus_AuthRequired);
  ASSERT_EQ(session.openWithSecuredConfigFileDataPassword(ReadBytes(secure), &password), 0);
  EXPECT_TRUE(session.configFileDataWasEncrypted);
  EXPECT_EQ(Text(session.objectForBSSetting(MXPCode("syPW")).get()), kDevicePassword);
  EXPECT_EQ(Text(session.objectForBSSetting(MXPCode("syNm")).get()), "Dual Band");

  // Set to the opposite of the expected answer, so that the check below proves the call wrote it.
  // The null in the next line shows that the dictionary need not be asked for.
  encrypted = true;
  ASSERT_EQ(WBConfigImportExportSession::prepareConfigFileImportWithData(ReadBytes(plain), nullptr, &encrypted), 0);
  EXPECT_FALSE(encrypted);
  ASSERT_EQ(session.openWithConfigFileData(ReadBytes(plain)), 0);
  EXPECT_EQ(Text(session.objectForBSSetting(MXPCode("syNm")).get()), "Dual Band");
  // Opening a file must not count as a change, because the import runs a second pass when the
  // session is modified.
  EXPECT_FALSE(session.isModified());

  for (const std::string& written : {secure, plain}) {
    // A second reader, Python's plistlib, has to accept both files and find the header and the
    // name; its exit code 0 means that it did. This catches a file that just the program's own
    // reader understands.
    const std::string command = "/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                "sys.exit(0 if 'VANTO-CONFIG' in d and d['syNm']=='Dual Band' else 1)\" '" +
                                written + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << written;
  }
}

TEST_F(ImportExportTest, AnExportWithoutAPathOrFolderFailsAndSaysSo) {
  // A null QString reaches the session as a null pointer, so the status is that of a missing
  // argument and not of a file that cannot be created.
  EXPECT_EQ(document()->exportConfigurationToPath(QString(), true), kMXPStatus_MissingOrWrongType);
  WBConfigImportExportSession session;
  session.setBsRef(m_controller->bsRef());
  EXPECT_EQ(session.saveConfigFileToPath(nullptr), kMXPStatus_MissingOrWrongType);
  // The folder does not exist, and the system's error number comes back unchanged as the status.
  EXPECT_EQ(session.saveConfigFileToPath(path("missing/folder.baseconfig").c_str()), ENOENT);

  RecordingUIHost host;
  host.panelAnswer = QString::fromStdString(path("missing/x.baseconfig"));
  // Alerts recorded so far are taken out first, so that the count below covers this export. Its
  // alert is queued, hence the drain before the second look.
  newAlerts();
  document()->exportConfigurationFile();
  DrainMainLoop();
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->messageText(), DocumentText_Deskel("exportFailed"));
}

TEST_F(ImportExportTest, TheExportAccessoryTellsWhetherPasswordsAreSavedAndItsChoiceIsWritten) {
  RecordingUIHost host;
  host.panelAnswer = QString::fromStdString(path("chosen.baseconfig"));
  QString onText;
  QString offText;
  bool offBold = false;
  // This runs while the save panel has the accessory view, before the document reads the box. The
  // click made here therefore decides what the file will contain.
  host.onAccessory = [&](QWidget* accessory) {
    auto* checkbox = accessory->findChild<QCheckBox*>("includeSecureSettings");
    auto* description = accessory->findChild<QLabel*>("includeSecureSettingsDescription");
    ASSERT_TRUE(checkbox && description);
    EXPECT_TRUE(checkbox->isChecked());
    onText = description->text();
    accessory->adjustSize();
    SaveScreenshot("export_accessory", RenderOnTransparency(accessory));
    checkbox->click();
    offText = description->text();
    offBold = description->font().bold();
  };
  document()->exportConfigurationFile();
  EXPECT_EQ(host.savePanelTitle, DocumentText_Deskel("ExportConfig"));
  EXPECT_EQ(host.savePanelName, "Dual Band.baseconfig");
  EXPECT_FALSE(onText.contains("%@"));
  // section("%@", 0, 0) is the text in front of the placeholder; for "Saved for %@ here" it would
  // be "Saved for ". The check thus holds whatever product name was filled in.
  EXPECT_TRUE(onText.startsWith(DocumentText_Deskel("SaveSecuritySettingsDescription").section("%@", 0, 0)));
  EXPECT_EQ(offText, DocumentText_Deskel("SaveSecuritySettingsNotEncrypted"));
  EXPECT_TRUE(offBold);
  bool encrypted = true;
  ASSERT_EQ(WBConfigImportExportSession::prepareConfigFileImportWithData(ReadBytes(path("chosen.baseconfig")),
                                                                         nullptr, &encrypted),
            0);
  EXPECT_FALSE(encrypted);  // the box was turned off
  // The view is deleted when the panel has returned, and the document's pointer to it must not be
  // left dangling.
  EXPECT_EQ(document()->includeSecureSettingsAccessoryView(), nullptr);
}

// ---- import: files that cannot be imported

TEST_F(ImportExportTest, AFileThatCannotBeImportedEndsWithTheAlertAndImportsNothing) {
  const std::string secure = exportFile("secure.baseconfig", true);
  // With the password in the keychain no prompt can take the place of the alert, so each file has
  // to fail for its own fault.
  storePassword(kOwnWAN, kDevicePassword);
  const std::string noPlist = path("text.baseconfig");
  WriteBytes(noPlist, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'});
  const std::string noHeader = exportFile("noheader.baseconfig", false);
  rewrite(noHeader, [](wb::Dictionary& file) {
    file.remove("VANTO-CONFIG");
    // The new name makes the file differ from the device. Without it an import that went through
    // by mistake would leave nothing for imported() to find.
    file.set("syNm", wb::MakeString("Imported Name"));
  });
  // Parses, but names no product: it does not open.
  const std::string noProduct = exportFile("noproduct.baseconfig", false);
  rewrite(noProduct, [](wb::Dictionary& file) {
    file.remove("syWV");
    file.set("syNm", wb::MakeString("Imported Name"));
  });
  const std::string cut = path("cut.baseconfig");
  std::vector<uint8_t> bytes = ReadBytes(secure);
  // Half of the file is no complete property list, so this one fails on reading, before any
  // password is tried.
  bytes.resize(bytes.size() / 2);
  WriteBytes(cut, bytes);
  for (const std::string& file : {noPlist, noHeader, noProduct, cut, path("absent.baseconfig")}) {
    SCOPED_TRACE(file);
    newAlerts();
    import(file);
    std::vector<WBAlert*> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->messageText(), DocumentText_Deskel("importFailed"));
    EXPECT_EQ(alerts[0]->informativeText(), DocumentText_Deskel("oldFormat"));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(imported());
  }
}

TEST_F(ImportExportTest, ATruncatedSecurePartCannotBeOpenedByAnyPasswordAndImportsNothing) {
  // The cipher carries no check of its own: a cut secure part reads as a
  // wrong password, so the prompt stays until the user cancels.
  const std::string file = exportFile("truncated.baseconfig", true);
  rewrite(file, [](wb::Dictionary& dict) {
    const wb::Data* part = dict.get("secureProperties")->asData();
    // Half of the secure part is cut, but the property list around it stays valid. The file
    // therefore gets past the first parse and fails when it is opened with a password.
    dict.set("secureProperties", wb::MakeData(part->bytes(), part->size() / 2));
    dict.set("syNm", wb::MakeString("Imported Name"));
  });
  storePassword(kOwnWAN, kDevicePassword);
  import(file);
  ASSERT_TRUE(answerPrompt(kDevicePassword));
  DrainMainLoop();
  // The second prompt is the proof that the right password was turned down: the stored one fails
  // and brings the first prompt, the same password typed there brings this one, and cancelling
  // ends the round.
  ASSERT_TRUE(answerPrompt(kDevicePassword, kAlertSecondButtonReturn));
  DrainMainLoop();
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(imported());
}

// ---- import: passwords and the keychain

TEST_F(ImportExportTest, AKeychainPasswordUnderTheRadioAddressOpensTheFileWithoutAPrompt) {
  const std::string file = exportFile("secure.baseconfig", true);
  wb::Ref<wb::Dictionary> parsed;
  ASSERT_EQ(WBConfigImportExportSession::prepareConfigFileImportWithData(ReadBytes(file), &parsed, nullptr), 0);
  const std::string radio = ConfigSession_MACAddressText(parsed->get("raMA"));
  ASSERT_FALSE(radio.empty());
  storePassword(radio.c_str(), kDevicePassword);  // under "raMA" only
  newAlerts();
  import(file);
  // No alert means neither a prompt nor an error: the look-up found nothing under "waMA", went on
  // to "raMA" and opened the file with that item.
  EXPECT_TRUE(newAlerts().empty());
  ASSERT_NE(sheet(), nullptr);
}

TEST_F(ImportExportTest, AStalePasswordLeadsToThePromptWhichRepeatsUntilThePasswordFits) {
  const std::string file = exportFile("secure.baseconfig", true);
  storePassword(kOwnWAN, "an-old-one");
  import(file);
  // The stored password fails and leads to this first prompt, a wrong answer leads to a second
  // one, and the right answer there opens the file. The drains in between let the queued prompts
  // go up.
  ASSERT_TRUE(answerPrompt("still-wrong"));
  DrainMainLoop();
  ASSERT_TRUE(answerPrompt(kDevicePassword));
  DrainMainLoop();
  ASSERT_NE(sheet(), nullptr);
  drainKeychain();
  // Prompted, the file's address is the document's own device: its item now holds the file's password.
  EXPECT_EQ(storedDevicePassword(kOwnWAN), kDevicePassword);
}

TEST_F(ImportExportTest, AnAbandonedPromptImportsNothingAndForgetsTheTypedPassword) {
  const std::string file = exportFile("secure.baseconfig", true);
  import(file);
  ASSERT_TRUE(answerPrompt("typed-then-cancelled", kAlertSecondButtonReturn));
  DrainMainLoop();
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(imported());
  // A cancelled prompt keeps the shared session, unlike a cancelled choice sheet, which ends it.
  // What must be gone is the password.
  ASSERT_TRUE(WBConfigImportExportSession::hasSharedInstance());
  EXPECT_TRUE(WBConfigImportExportSession::sharedInstance().password().empty());
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(ImportExportTest, APromptedImportStoresThePasswordOnlyWhereTheRulesAllow) {
  struct {
    const char* what;
    const char* fileWAN;        // the file's "waMA"
    bool dontAddToKeychain;
    const char* existing;       // an item under the file's address before
    const char* storedAfter;
  } cases[] = {
      {"own device", kOwnWAN, false, "an-old-one", kDevicePassword},
      {"another device without an item", "00:11:22:33:44:77", false, nullptr, kDevicePassword},
      {"another device's item is left alone", "00:11:22:33:44:77", false, "theirs", "theirs"},
      {"the user said not to", "00:11:22:33:44:78", true, nullptr, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = exportFile("secure.baseconfig", true);
    // Just "waMA" is changed, which makes the file look like that of another device, while the
    // password that opens it stays the same.
    rewrite(file, [&](wb::Dictionary& dict) { dict.set("waMA", wb::MakeString(c.fileWAN)); });
    wb::Preferences::Standard().setValue("dontAddToKeychain", c.dontAddToKeychain ? wb::Boolean::get(true).get() : nullptr);
    if (c.existing) storePassword(c.fileWAN, c.existing);
    import(file);
    if (std::string(c.existing ? c.existing : "") == kDevicePassword) {
      ASSERT_NE(sheet(), nullptr);
    } else {
      ASSERT_TRUE(answerPrompt(kDevicePassword));
      DrainMainLoop();
    }
    ASSERT_NE(sheet(), nullptr);
    // Cancelling ends the sheet and the shared session, so the next row starts afresh. The
    // password has been stored by then, before the choice was offered.
    sheet()->cancelPressed();
    DrainMainLoop();
    drainKeychain();
    EXPECT_EQ(storedDevicePassword(c.fileWAN), c.storedAfter);
  }
}

// ---- selective import

TEST_F(ImportExportTest, AFileWithoutListsImportsEverythingWithoutASheet) {
  setOriginal("DRes", wb::Dictionary::create());
  // With mode 0 the access list is not counted although the device still has one, and the
  // reservations are empty. All four counts are then 0, which is the case that skips the sheet.
  setOriginal("WiFi.radios.[0].bsAT", wb::MakeNumber(0));
  setOriginal("WiFi.radios.[1].bsAT", wb::MakeNumber(0));
  const std::string file = exportFile("plain.baseconfig", false);
  rewrite(file, [](wb::Dictionary& dict) { dict.set("syNm", wb::MakeString("Imported Name")); });
  newAlerts();
  import(file);
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_TRUE(changed("syNm"));
  EXPECT_FALSE(WBConfigImportExportSession::hasSharedInstance());
}

TEST_F(ImportExportTest, TheSheetOffersTheFilesListsAndOnlyTheChosenOnesArrive) {
  const std::string file = exportFile("plain.baseconfig", false);
  rewrite(file, [](wb::Dictionary& dict) { dict.set("syNm", wb::MakeString("Imported Name")); });
  // The device's own lists differ from the file's, so that an import shows.
  setOriginal("DRes", wb::Dictionary::create());
  setOriginal("tACL", wb::Dictionary::create());

  import(file);
  ASSERT_NE(sheet(), nullptr);
  std::vector<uint32_t> tags;
  for (const WBSelectiveImportChoice& choice : sheet()->checkboxes()) tags.push_back(choice.tag);
  // The rows come in the fixed order access control, port mappings, accounts, reservations, all
  // other. The file has no mappings or accounts to offer, which leaves these three.
  EXPECT_EQ(tags, (std::vector<uint32_t>{MXPCode("tACL"), MXPCode("DRes"), 0}));
  EXPECT_EQ(sheet()->checkboxes().back().name, DocumentText_Deskel("ImportAllOther"));
  SaveScreenshot("selective_import_sheet", RenderOnTransparency(sheet()->window()));
  // Just the reservations stay on, so the selection starts empty and gains that one list. The
  // changed name belongs to the other settings and must not arrive.
  setRows({{MXPCode("tACL"), false}, {0, false}});
  sheet()->okButton()->click();
  DrainMainLoop();
  EXPECT_TRUE(changed("DRes"));
  EXPECT_FALSE(changed("tACL"));
  EXPECT_FALSE(changed("syNm"));
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(WBConfigImportExportSession::hasSharedInstance());
}

TEST_F(ImportExportTest, AccessControlLeftOutUnderAllOtherTurnsItOffOnEveryRadio) {
  const std::string file = exportFile("plain.baseconfig", false);
  rewrite(file, [](wb::Dictionary& dict) { dict.set("syNm", wb::MakeString("Imported Name")); });
  setOriginal("tACL", wb::Dictionary::create());
  import(file);
  ASSERT_NE(sheet(), nullptr);
  // The other rows stay on, so the selection starts as the whole file and loses the access list.
  // Taking it out also sets the access mode to 0.
  setRows({{MXPCode("tACL"), false}});
  sheet()->okButton()->click();
  DrainMainLoop();
  EXPECT_TRUE(changed("syNm"));
  EXPECT_FALSE(changed("tACL"));
  for (const char* radio : {"WiFi.radios.[0].bsAT", "WiFi.radios.[1].bsAT"}) {
    // SetUp gave both radios mode 3, so a 0 proves that the import wrote it to each of them.
    // Starting from -1 keeps a failed read from passing as 0.
    int32_t mode = -1;
    EXPECT_EQ(BSGetPropertyInt(m_controller->bsRef(), radio, &mode), kMXPStatus_NoError);
    EXPECT_EQ(mode, 0) << radio;
  }
}

TEST_F(ImportExportTest, CancelImportsNothingAndEndsTheSharedObject) {
  const std::string file = exportFile("plain.baseconfig", false);
  rewrite(file, [](wb::Dictionary& dict) { dict.set("syNm", wb::MakeString("Imported Name")); });
  // The reservations are emptied after the export, so that together with the changed name an
  // import in spite of the cancel would be noticed.
  setOriginal("DRes", wb::Dictionary::create());
  import(file);
  ASSERT_NE(sheet(), nullptr);
  sheet()->cancelButton()->click();
  DrainMainLoop();
  EXPECT_FALSE(imported());
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_FALSE(WBConfigImportExportSession::hasSharedInstance());
}

TEST_F(ImportExportTest, ALegacyAccessListIntoATimedAccessDeviceImportsAsTimedAccessWithModeThree) {
  // A file of a device that keeps the legacy list: no "tACL" capability, access mode 1.
  BSRef legacy = nullptr;
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &legacy), kMXPStatus_NoError);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel("basestation_legacy", legacy->model, true, nullptr), kMXPStatus_NoError);
  legacy->model->SetReadSettingsDone();
  ASSERT_EQ(BSSynthesizeWiFiFromLegacyProperties(legacy), kMXPStatus_NoError);
  // The conversion is tried for mode 1 alone; with another mode the old list would be neither
  // converted nor offered.
  ASSERT_EQ(BSSetPropertyCF(legacy, "WiFi.radios.[0].bsAT", wb::MakeNumber(1).get()), kMXPStatus_NoError);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(BSCopyConfigFileData(legacy, false, &bytes), kMXPStatus_NoError);
  // The bytes have been copied out, so this second device is released before the import starts.
  // From here on just the file stands for it.
  BSRelease(legacy);
  const std::string file = path("legacy.baseconfig");
  WriteBytes(file, bytes);
  setOriginal("tACL", wb::Dictionary::create());

  import(file);
  ASSERT_NE(sheet(), nullptr);
  ASSERT_FALSE(sheet()->checkboxes().empty());
  // The row carries the newer code although the file was written with the older list, which shows
  // that the conversion ran before the choices were built.
  EXPECT_EQ(sheet()->checkboxes().front().tag, MXPCode("tACL"));
  // Without the other settings the selection is built from the chosen codes, so the mode checked
  // below arrives because it is taken along with the list.
  setRows({{0, false}});
  sheet()->okButton()->click();
  DrainMainLoop();
  ASSERT_TRUE(changed("tACL"));
  wb::ValuePtr acl;
  ASSERT_EQ(BSCopyPropertyCFByCode(m_controller->bsRef(), MXPCode("tACL"), &acl), kMXPStatus_NoError);
  const wb::Array* entries = acl->asDictionary()->get("entries")->asArray();
  ASSERT_EQ(entries->count(), 3u);  // the default rule and the two legacy records
  int32_t mode = -1;
  EXPECT_EQ(BSGetPropertyInt(m_controller->bsRef(), "WiFi.radios.[0].bsAT", &mode), kMXPStatus_NoError);
  // The file said 1. Finding 3 here shows that the converted mode went with the list, not the one
  // the file was written with.
  EXPECT_EQ(mode, 3);
}

// ---- the sheet's boxes

TEST(SelectiveImportSheet, TheFullConfigurationBoxFollowsTheRowsAndAllOffDisablesOK) {
  WBSelectiveImportController sheet({{"Access", "importAccessControl", MXPCode("tACL")},
                                     {"Reservations", "importDhcpReservations", MXPCode("DRes")},
                                     {"All other", "importAllOther", 0}});
  QCheckBox* full = sheet.checkboxFullDevice();
  EXPECT_EQ(full->checkState(), Qt::Checked);
  sheet.checkboxTable()->item(1, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(full->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(sheet.okButton()->isEnabled());
  sheet.checkboxTable()->item(0, 0)->setCheckState(Qt::Unchecked);
  sheet.checkboxTable()->item(2, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(full->checkState(), Qt::Unchecked);
  EXPECT_FALSE(sheet.okButton()->isEnabled());
  // A click on the box drives the rows instead of following them, and it has no partial state as
  // its outcome.
  full->click();  // from off: every row on, fully on
  EXPECT_EQ(full->checkState(), Qt::Checked);
  EXPECT_TRUE(sheet.rowState(0) && sheet.rowState(1) && sheet.rowState(2));
  EXPECT_TRUE(sheet.okButton()->isEnabled());
  full->click();  // from on: every row off
  EXPECT_FALSE(sheet.rowState(0) || sheet.rowState(1) || sheet.rowState(2));
  EXPECT_FALSE(sheet.okButton()->isEnabled());

  struct Recorder : WBSelectiveImportControllerDelegate {
    void selectiveImportEndedWithStatusResultDict(int32_t s, const WBSelectiveImportResult* r) override {
      status = s;
      // The result is copied, since the pointer is good for the call at most as far as a delegate
      // may assume. A call without a result leaves the earlier copy as it is.
      if (r) result = *r;
    }
    int32_t status = -1;
    WBSelectiveImportResult result;
  } recorder;
  sheet.setDelegate(&recorder);
  // The click above turned all rows off, so this leaves one on. The expected result follows from
  // that: tACL false, DRes true, and the row with the tag 0 reported under its key and not among
  // the codes.
  sheet.setRowState(1, true);
  sheet.okPressed();
  EXPECT_EQ(recorder.status, kSelectiveImportStatus_OK);
  EXPECT_FALSE(recorder.result.importFull);
  EXPECT_EQ(recorder.result.codes, (std::map<uint32_t, bool>{{MXPCode("tACL"), false}, {MXPCode("DRes"), true}}));
  EXPECT_EQ(recorder.result.keys, (std::map<std::string, bool>{{"importAllOther", false}}));
  sheet.cancelPressed();
  EXPECT_EQ(recorder.status, kSelectiveImportStatus_Cancelled);
}

TEST_F(ImportExportTest, TheNetworkPaneShowsTheImportedReservations) {
  // The pane's controller is registered before a document is opened, so that the document can find
  // it under "networkTab" below.
  WBNetworkViewController_Register();
  const std::string file = exportFile("plain.baseconfig", false);
  rewrite(file, [](wb::Dictionary& dict) {
    dict.set("DRes", NetworkFixture_Reservations({{"camera", "10.0.1.77"}, {"tv", "10.0.1.78"}}));
  });
  m_document.reset();
  WBNetworkViewController* network =
      dynamic_cast<WBNetworkViewController*>(document()->tabIdentifierToViewController("networkTab"));
  ASSERT_NE(network, nullptr);
  // The one reservation is the printer from SetUp. The file brings two others, so a count of 2
  // later cannot be the old list.
  ASSERT_EQ(network->networkModel()->reservationList().size(), 1);
  import(file);
  ASSERT_NE(sheet(), nullptr);
  sheet()->okButton()->click();
  // The panes load again once the refreshed settings arrive.
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return network->networkModel()->reservationList().size() == 2; }));
  // The model has the new list by now; this checks that the table on the pane was filled from it
  // too.
  EXPECT_EQ(network->ui().dhcpReservationsTable->rowCount(), 2);
}

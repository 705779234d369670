/*
 * Runs the wireless settings pane and its options sheet on top of one wireless model. Bindings
 * carry field edits into the model, and changes of the model come back through
 * observeValueForKeyPath, which refills the pop-ups, turns the stacked pages and moves the single
 * guest-network view to the page in use. The options sheet edits the live options object, with a
 * copy kept aside that sheetDidEnd either drops or puts back. Questions to the user do not block:
 * a handler starts an alert and returns, and the matching DidEnd method finishes the work from
 * state kept in members or on the alert.
 */
#include "document/panes/wb_wireless_view_controller.h"

#include "app/mainwindow/wb_document_services.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "app/uikit/value_transformers.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bsref_radios.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/model_values.h"
#include "document/panes/wb_binding.h"
#include "document/panes/wb_wireless_transformers.h"
#include "document/sheets/wb_radius_settings_view_controller.h"
#include "document/window/pane_registry.h"
#include "setup/controllers/wb_setup_controller.h"
#include "document/core/document_tabs.h"
#include "ui_WBWirelessOptionsSheet.h"
#include "ui_WBWirelessViewController.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <cmath>

WB_LOG_CATEGORY_DEFINE(wireless_pane, "wireless_pane", kLogLevelNotice, 0);

namespace {

constexpr char kDeskel[] = "WaveboxUtilityDeskel";
constexpr int kOptionsButtonGap = 14;
// Height of the options sheet before any resizing, taken from the first pane built. Layouts
// subtract hidden groups from this value instead of the current height, so repeated openings do
// not shrink the sheet further.
int s_optionsSheetFullHeight = 0;

QString _Settings(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  // A key without a string is shown as the key itself, so a gap in the table is visible instead of
  // blank.
  return text ? QString::fromStdString(text->str()) : QString::fromLatin1(key);
}

QString _Deskel(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, kDeskel);
  return text ? QString::fromStdString(text->str()) : QString::fromLatin1(key);
}

QString _Fill(const QString& format, std::initializer_list<LocFormatArgument> arguments) {
  const std::string utf8 = format.toStdString();
  wb::Ref<wb::String> text = LocString_FillFormat(utf8, arguments);
  // If filling fails, the unfilled format is returned, placeholders included.
  return text ? QString::fromStdString(text->str()) : format;
}

bool _OptionHeld() { return UIModifiers_Current().option; }

void _SetItems(QComboBox* popup, const WBMenuItems& items) {
  // Clearing and filling a combo box changes its current index and would signal each change. With
  // signals blocked, a binding on the selected tag does not take these passing values for a choice
  // of the user.
  const QSignalBlocker blocker(popup);
  popup->clear();
  for (const WBMenuItem& item : items) {
    if (item.isSeparator()) {
      popup->insertSeparator(popup->count());
    } else {
      // The tag is stored as qint64, the same type that _SelectTag searches for and _SelectedTag
      // reads back.
      popup->addItem(item.title, QVariant::fromValue<qint64>(item.tag));
    }
  }
}

void _SelectTag(QComboBox* popup, int64_t tag) {
  const QSignalBlocker blocker(popup);
  // findData gives -1 for a tag that is not in the menu, which leaves the pop-up with no selection
  // rather than a wrong one.
  popup->setCurrentIndex(popup->findData(QVariant::fromValue<qint64>(tag)));
}

int64_t _SelectedTag(const QComboBox* popup) {
  const QVariant data = popup->currentData();
  // 0 stands for "no row selected" as well as for a real tag of 0, so callers can't tell the two
  // apart.
  return data.isValid() ? data.toLongLong() : 0;
}

QString _ScanName(const wb::Dictionary* record) {
  const wb::String* name = WiFiUtils::scanInfoNetworkName(record);
  return name ? QString::fromStdString(name->str()) : QString();
}

const wb::Dictionary* _FirstRecord(const wb::Dictionary* group, const char* band) {
  const wb::Value* value = group ? group->get(band) : nullptr;
  const wb::Array* records = value ? value->asArray() : nullptr;
  // A missing group, a missing band, a value that is not an array and an empty array all give
  // null, so callers need a single test per band.
  if (!records || records->empty()) return nullptr;
  return records->items().front() ? records->items().front()->asDictionary() : nullptr;
}

}  // namespace

void WBWirelessViewController_Register() {
  // The transformers have to be in the registry before a pane is built, because bindControls looks
  // one up by name while it sets the initial visibility of the guest password rows.
  WBWirelessTransformers_Register();
  PaneRegistry_Register(kTabWireless, [] { return std::make_unique<WBWirelessViewController>(); });
}

// Stays 0 until the first pane has been constructed.
int WBWirelessViewController::optionsSheetFullHeight() { return s_optionsSheetFullHeight; }

WBWirelessViewController::WBWirelessViewController()
    : m_model(std::make_unique<WBWirelessModel>()),
      m_undoManager(std::make_unique<WBUndoManager>()),
      m_ui(std::make_unique<Ui::WBWirelessViewController>()),
      m_optionsUi(std::make_unique<Ui::WBWirelessOptionsSheet>()) {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s\n", __func__);
  m_model->setDelegate(this);
  // The query is a free function that captures nothing, so it does not refer to this pane and can
  // outlive it.
  WBMenuItems_SetOptionKeyQuery(_OptionHeld);
  const uint32_t kNew = kKeyValueObservingOption_New;
  const uint32_t kOldNew = kKeyValueObservingOption_Old | kKeyValueObservingOption_New;
  // These paths ask for the new value alone. The widgets do not exist yet at this point, so the
  // first display comes from awakeFromNib and later from dataModelDidLoadData.
  for (const char* path : {"self.dataModel.wirelessSecurityModes", "self.dataModel.guestWirelessSecurityModes",
                           "self.dataModel.shouldHideGuestNetworkControls", "self.dataModel.networkModes",
                           "self.dataModel.networkMode"}) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(path), kNew);
  }
  // The old value is needed here: the observer compares the old and new mode to tell a real change
  // from a repeated one, and to notice a move away from mode 1.
  KeyValue_AddObserver(this, this, QStringLiteral("self.dataModel.selectedWirelessSecurityMode"), kOldNew);
  KeyValue_AddObserver(this, this, QStringLiteral("self.dataModel.wirelessPasswordRememberInKeychain"), kOldNew);

  // Created without a parent; whoever places the pane in a window takes it over, and the
  // destructor deletes it if nobody did.
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  m_optionsSheet = new QDialog(m_view);
  m_optionsUi->setupUi(m_optionsSheet);
  // Must be read before resizeAdvancedOptionsSheetForContent first runs, since that changes the
  // height of this very view.
  if (s_optionsSheetFullHeight == 0) s_optionsSheetFullHeight = m_optionsUi->wirelessOptionsSheet_View->height();
  awakeFromNib();
}

WBWirelessViewController::~WBWirelessViewController() {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s\n", __func__);
  // cleanUpObservers returns at once if it has already run, and a load after that run adds the
  // region observer again. The call that follows takes off such a late observer, so nothing
  // reports to a destroyed pane.
  cleanUpObservers();
  KeyValue_RemoveAllObservations(this);
  // Cleared while the model is still alive, so the model can't call a delegate that is being torn
  // down.
  m_model->setDelegate(nullptr);
  // With a parent, the view belongs to that parent and deleting it here would be wrong; the
  // guarded pointer covers a view that is already gone.
  if (m_view && m_view->parent() == nullptr) delete m_view.data();
}

QWidget* WBWirelessViewController::view() const { return m_view; }
QWidget* WBWirelessViewController::guestNetworkView() const { return m_ui->guestNetworkView; }

QStackedWidget* WBWirelessViewController::securityTabView(int section) const {
  // Sections are numbered 0 for create, 1 for join and 2 for extend. Other numbers have no
  // security pages and give null, so callers with an unchecked section must test the result.
  switch (section) {
    case 0:
      return m_ui->createSecurityTabView;
    case 1:
      return m_ui->joinSecurityTabView;
    case 2:
      return m_ui->extendSecurityTabView;
    default:
      return nullptr;
  }
}

bool WBWirelessViewController::implements(WBSettingsViewController::Operation operation) const {
  return operation == WBSettingsViewController::Operation::CleanUpObservers;
}

bool WBWirelessViewController::implements(WBModelDelegate::Operation operation) const {
  return operation == WBModelDelegate::Operation::DidLoadData;
}

QWidget* WBWirelessViewController::paneWindow() const { return m_view ? m_view->window() : nullptr; }

QWidget* WBWirelessViewController::documentSheetWindow() const {
  auto* document = dynamic_cast<WBDocumentInterface*>(m_model->document());
  QWidget* window = document ? document->windowForSheet() : nullptr;
  // A model without a document, or a document that offers no window, falls back to the window the
  // pane sits in.
  return window ? window : paneWindow();
}

// --- Set-up ---

void WBWirelessViewController::awakeFromNib() {
  m_ui->guestNetworkView->hide();
  m_optionsSheet->hide();
  bindControls();
  wireActions();
  // The filter sees the press or key before the pop-up does, which leaves time to rebuild the menu
  // before it opens. Apart from the radio mode menu, a pop-up reacts only once
  // setupMenusWithItemsPopupButtonsAndSelectTag has filled it and put it on the observed list.
  for (QComboBox* popup : {m_ui->networkModePopupButton, m_ui->advancedWirelessSecurityPopupButton,
                           m_ui->joinWirelessSecurityPopupButton, m_ui->extendWirelessSecurityPopupButton,
                           m_ui->advanced_GuestNetworkSecurityPopup, m_optionsUi->radioModeMenu}) {
    popup->installEventFilter(this);
  }
  // Nothing has been loaded yet; these two calls bring the pages in line with the model's starting
  // values.
  showNetworkModeSection();
  showSecurityTabs();
}

void WBWirelessViewController::bindControls() {
  WBBindingOptions continuous;
  continuous.continuouslyUpdatesValue = true;
  WBWirelessModel* model = m_model.get();
  // The create, join and extend sections have separate name fields that share the one networkName
  // property, so a name entered in one section is still there after a switch of the network mode.
  WBBinding::bind(m_ui->advanced_CreateWirelessNetwork_WirelessNetworkNameTextField, "text", model, "networkName",
                  continuous);
  WBBinding::bind(m_ui->joinNetworkNameComboBox, "currentText", model, "networkName", continuous);
  WBBinding::bind(m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField, "currentText", model,
                  "networkName", continuous);
  // Six password fields stand on two model properties, one for the password and one for its
  // repetition, again shared by the three sections.
  for (QLineEdit* field : {m_ui->advancedWPAWirelessPassword, m_ui->advancedJoinWirelessPassword,
                           m_ui->advancedExtendWPAWirelessPassword}) {
    WBBinding::bind(field, "text", model, "wirelessPassword", continuous);
  }
  for (QLineEdit* field : {m_ui->advancedWPAVerifyWirelessPassword, m_ui->advancedJoinVerifyWirelessPassword,
                           m_ui->advancedExtendWPAVerifyWirelessPassword}) {
    WBBinding::bind(field, "text", model, "wirelessPasswordVerify", continuous);
  }
  for (QComboBox* popup : {m_ui->advancedWirelessSecurityPopupButton, m_ui->joinWirelessSecurityPopupButton,
                           m_ui->extendWirelessSecurityPopupButton}) {
    // Bound by tag and not by row, since separators and changing lists move the rows.
    WBBinding::bind(popup, kWBBinding_SelectedTag, model, "selectedWirelessSecurityMode");
  }
  WBBinding::bind(m_ui->networkModePopupButton, kWBBinding_SelectedTag, model, "networkMode");
  WBBinding::bind(m_ui->advanced_GuestNetworkEnableCheckbox, "checked", model, "enableGuestNetwork");
  WBBinding::bind(m_ui->advanced_GuestNetworkNameTextField, "text", model, "guestNetworkName", continuous);
  WBBinding::bind(m_ui->advanced_GuestNetworkSecurityPopup, kWBBinding_SelectedTag, model,
                  "selectedGuestWirelessSecurityMode");
  WBBinding::bind(m_ui->advanced_GuestNetworkPasswordTextField, "text", model, "guestNetworkPassword", continuous);
  WBBinding::bind(m_ui->advanced_GuestNetworkPasswordVerifyTextField, "text", model, "guestNetworkPasswordVerify",
                  continuous);
  for (QWidget* guestControl : std::initializer_list<QWidget*>{
           m_ui->advanced_GuestNetworkNameTextField, m_ui->advanced_GuestNetworkSecurityPopup,
           m_ui->advanced_GuestNetworkPasswordTextField, m_ui->advanced_GuestNetworkPasswordVerifyTextField}) {
    // The checkbox bound to the same property thus switches these four controls on and off without
    // code of its own.
    WBBinding::bind(guestControl, "enabled", model, "enableGuestNetwork");
  }
  // An open guest network has no password to type.
  auto showGuestPasswords = [this] {
    WBValueTransformerRef hidden = ValueTransformer_ForName(QStringLiteral("WBGuestWirelessSecurityHiddenTransformer"));
    // Mode 1 makes the transformer answer true and hides the four widgets; any other mode shows
    // them. If the transformer is not registered, they stay visible.
    const bool hide = hidden && hidden->transformedValue(QVariant::fromValue<qint64>(
                                                              m_model->selectedGuestWirelessSecurityMode())).toBool();
    for (QWidget* row : std::initializer_list<QWidget*>{
             m_ui->guestPasswordLabel, m_ui->advanced_GuestNetworkPasswordTextField, m_ui->guestVerifyLabel,
             m_ui->advanced_GuestNetworkPasswordVerifyTextField}) {
      row->setHidden(hide);
    }
  };
  connect(model, &WBWirelessModel::selectedGuestWirelessSecurityModeChanged, this, showGuestPasswords);
  // The connection reports later changes only, so the first state has to be set by hand.
  showGuestPasswords();
  // The main network's password fields get no validator here, because their rule depends on the
  // security mode; applyPasswordFormatter sets it whenever the mode changes or data is loaded.
  WVFormatterValidator::attach(m_ui->advanced_CreateWirelessNetwork_WirelessNetworkNameTextField,
                               std::make_shared<WBRadioNameFormatter>());
  WVFormatterValidator::attach(m_ui->advanced_GuestNetworkNameTextField, std::make_shared<WBGuestNetNameFormatter>());
  WVFormatterValidator::attach(m_ui->advanced_GuestNetworkPasswordTextField,
                               std::make_shared<WBGuestNetPasswordFormatter>());
  WVFormatterValidator::attach(m_ui->advanced_GuestNetworkPasswordVerifyTextField,
                               std::make_shared<WBGuestNetPasswordFormatter>());

  // The options sheet edits the options object, which a cancelled sheet replaces.
  WBBinding::bind(m_optionsUi->wirelessOptionsSheet_CreateHiddenNetworkCheckbox, "checked", model,
                  "wirelessOptions.closedNetwork");
  WBBinding::bind(m_optionsUi->wirelessOptionsSheet_5GHzNetworkNameEnabledCheckbox, "checked", model,
                  "wirelessOptions.networkName5GHzIsDifferent");
  WBBinding::bind(m_optionsUi->wirelessOptionsSheet_5GHzNetworkName, "text", model, "wirelessOptions.networkName5GHz",
                  continuous);
  // The name field is enabled by the same option that the checkbox above edits, so ticking the box
  // opens the field.
  WBBinding::bind(m_optionsUi->wirelessOptionsSheet_5GHzNetworkName, "enabled", model,
                  "wirelessOptions.networkName5GHzIsDifferent");
  WVFormatterValidator::attach(m_optionsUi->wirelessOptionsSheet_5GHzNetworkName,
                               std::make_shared<WBRadioNameFormatter>());
}

void WBWirelessViewController::wireActions() {
  // The actions below hang on clicked and activated, which Qt sends for user actions and not for
  // setChecked or setCurrentIndex. That is what lets this class update its controls from the model
  // without setting off its own handlers.
  connect(m_ui->wirelessOptionsButton, &QPushButton::clicked, this, [this] { wirelessOptionsButtonClicked(); });
  connect(m_ui->configureRadiusButton, &QPushButton::clicked, this, [this] { configureRadius(); });
  for (QCheckBox* checkbox : {m_ui->createRememberPasswordCheckbox, m_ui->joinRememberPasswordCheckbox,
                              m_ui->extendRememberPasswordCheckbox}) {
    connect(checkbox, &QCheckBox::clicked, this, [this, checkbox] { wirelessKeychainChecked(checkbox); });
  }
  // The three extend questions start from picking a row in the list.
  connect(m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField, &QComboBox::activated, this,
          [this](int) { comboBoxSelectionDidChange(); });
  connect(m_optionsUi->wirelessOptionsSheet_SaveButton, &QPushButton::clicked, this,
          [this] { saveWirelessOptionsSheet(); });
  connect(m_optionsUi->wirelessOptionsSheet_CancelButton, &QPushButton::clicked, this,
          [this] { cancelWirelessOptionsSheet(); });
  connect(m_optionsUi->radioModeMenu, &QComboBox::activated, this, [this](int) { radioModePopupSelected(); });
  connect(m_optionsUi->radioChannel24Menu, &QComboBox::activated, this, [this](int) {
    // A single radio in a 5 GHz mode shows its 5 GHz channels in the first pop-up.
    if (!m_model->dualRadio() && WBWirelessOptions::isFiveGigaherzRadioMode(m_model->wirelessOptions()->radioMode())) {
      fiveGHzChannelPopupSelected();
    } else {
      twoPt4GHzChannelPopupSelected();
    }
  });
  connect(m_optionsUi->radioChannel5Menu, &QComboBox::activated, this, [this](int) { fiveGHzChannelPopupSelected(); });
  connect(m_optionsUi->wirelessOptionsSheet_CountryPopup, &QComboBox::activated, this, [this](int index) {
    // The country pop-up is filled from regulatoryRegions() in order, so the row is the region
    // index. No row becomes kWBNotFound. After the first load, the change returns through the
    // region observer, which refreshes the channels.
    m_model->wirelessOptions()->setSelectedRegulatoryRegion(index < 0 ? kWBNotFound : index);
  });
}

bool WBWirelessViewController::eventFilter(QObject* watched, QEvent* event) {
  // A mouse press, Space and the Down key are the inputs treated as about to open a menu.
  const bool opens = event->type() == QEvent::MouseButtonPress ||
                     (event->type() == QEvent::KeyPress &&
                      (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                       static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down));
  if (opens) {
    if (watched == m_optionsUi->radioModeMenu) {
      radioModeMenuWillPopUp();
    } else if (m_observedPopups.contains(qobject_cast<QComboBox*>(watched))) {
      menuWillPopUp();
    }
  }
  // The event is passed on and not consumed, so the pop-up still opens, now with the rebuilt menu.
  return QObject::eventFilter(watched, event);
}

// --- Model changes ---

void WBWirelessViewController::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change,
                                                      void*) {
  WBWirelessModel* model = m_model.get();
  if (keyPath == QLatin1String("self.dataModel.wirelessSecurityModes")) {
    // The three sections' security pop-ups hold the same list and the same selection, so they are
    // refilled together, including those on pages not in view.
    setupMenusWithItemsPopupButtonsAndSelectTag(
        model->wirelessSecurityModes(),
        {m_ui->advancedWirelessSecurityPopupButton, m_ui->joinWirelessSecurityPopupButton,
         m_ui->extendWirelessSecurityPopupButton},
        model->selectedWirelessSecurityMode());
  } else if (keyPath == QLatin1String("self.dataModel.guestWirelessSecurityModes")) {
    setupMenusWithItemsPopupButtonsAndSelectTag(model->guestWirelessSecurityModes(),
                                                {m_ui->advanced_GuestNetworkSecurityPopup},
                                                model->selectedGuestWirelessSecurityMode());
  } else if (keyPath == QLatin1String("self.dataModel.networkModes")) {
    setupMenusWithItemsPopupButtonsAndSelectTag(model->networkModes(), {m_ui->networkModePopupButton},
                                                model->networkMode());
  } else if (keyPath == QLatin1String("self.dataModel.shouldHideGuestNetworkControls")) {
    // The changed value comes from the notification and the other two from the model; the branches
    // for the network mode and the security mode below follow the same pattern.
    hideGuestNetworkUINetworkModeSecMode(change.newValue.toBool(), model->networkMode(),
                                         model->selectedWirelessSecurityMode());
  } else if (keyPath == QLatin1String("self.dataModel.networkMode")) {
    showNetworkModeSection();
    hideGuestNetworkUINetworkModeSecMode(model->shouldHideGuestNetworkControls(), change.newValue.toLongLong(),
                                         model->selectedWirelessSecurityMode());
  } else if (keyPath == QLatin1String("self.dataModel.selectedWirelessSecurityMode")) {
    const int64_t mode = change.newValue.toLongLong();
    const int64_t old = change.oldValue.toLongLong();
    // The validator is exchanged first, so the page that appears next already checks input by the
    // rule of the new mode.
    applyPasswordFormatter(mode);
    showSecurityTabs();
    // Leaving mode 1 for a password mode turns remembering on: 1 to 5 does, 5 to 6 leaves the
    // setting as it was, and 1 to a RADIUS mode also leaves it alone.
    if (old == 1 && mode != 1 && !WBWirelessModel::isRadiusMode(mode)) model->setWirelessPasswordRememberInKeychain(true);
    // The RADIUS sheet opens by itself only on a real change to a RADIUS mode, after loading, and
    // while the settings are incomplete. Without the dataLoaded test, reading a stored RADIUS mode
    // would bring up a sheet nobody asked for.
    if (model->dataLoaded() && WBWirelessModel::isRadiusMode(mode) && mode != old && model->radiusSettings() &&
        !model->radiusSettings()->isValid()) {
      configureRadius();
    }
    // The guest view sits on the page of the current security tab, so it has to move along when
    // the mode selects another page.
    hideGuestNetworkUINetworkModeSecMode(model->shouldHideGuestNetworkControls(), model->networkMode(), mode);
  } else if (keyPath == QLatin1String("self.dataModel.wirelessPasswordRememberInKeychain")) {
    // Brings the three checkboxes together again after a click on one of them, or after an answer
    // to the removal alert, has changed the model.
    setRememberCheckboxes(change.newValue.toBool());
  } else if (keyPath == QLatin1String("self.dataModel.wirelessOptions.selectedRegulatoryRegion")) {
    updateChannelsBasedOnCurrentRadioModeAndRegulatoryRegion();
  }
}

void WBWirelessViewController::dataModelDidLoadData(WBDataModel*) {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s\n", __func__);
  // Shows the loaded state in full instead of relying on the observers, which report changes and
  // stay silent about values that were already equal.
  showNetworkModeSection();
  showSecurityTabs();
  applyPasswordFormatter(m_model->selectedWirelessSecurityMode());
  setRememberCheckboxes(m_model->wirelessPasswordRememberInKeychain());
  // Both combo boxes are bound to networkName. Their signals are off while they are refilled, as
  // clear() would otherwise send an empty text to the model before the loop reads networkName
  // back. Each one is released at the end of its own pass.
  m_ui->joinNetworkNameComboBox->blockSignals(true);
  m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField->blockSignals(true);
  for (QComboBox* combo : {m_ui->joinNetworkNameComboBox, m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField}) {
    combo->clear();
    combo->addItems(m_model->networkNames());
    combo->setCurrentText(m_model->networkName());
    combo->blockSignals(false);
  }
  hideGuestNetworkUINetworkModeSecMode(m_model->shouldHideGuestNetworkControls(), m_model->networkMode(),
                                       m_model->selectedWirelessSecurityMode());
  // Observed from the first load on, so the region set during that load does not write settings
  // back. The flag keeps later loads from adding a second observer, which would run the channel
  // update twice per change.
  if (!m_regionObserved) {
    m_regionObserved = true;
    KeyValue_AddObserver(this, this, QStringLiteral("self.dataModel.wirelessOptions.selectedRegulatoryRegion"),
                         kKeyValueObservingOption_New);
  }
}

void WBWirelessViewController::cleanUpObservers() {
  // May be called more than once: by the pane's owner through the CleanUpObservers operation, and
  // again by the destructor.
  if (m_observersRemoved) return;
  m_observersRemoved = true;
  KeyValue_RemoveAllObservations(this);
  m_regionObserved = false;
}

void WBWirelessViewController::showNetworkModeSection() {
  const int64_t index = m_model->selectedNetworkModeIndex();
  // An index outside the existing pages leaves the current page showing.
  if (index >= 0 && index < m_ui->networkModeTabView->count()) {
    m_ui->networkModeTabView->setCurrentIndex(static_cast<int>(index));
  }
}

void WBWirelessViewController::showSecurityTabs() {
  const int tab = static_cast<int>(WBWirelessModel::tabForSecMode(static_cast<int32_t>(m_model->selectedWirelessSecurityMode())));
  // The three stacks are turned together, hidden ones too, so a section that comes into view later
  // already shows the right page.
  for (int section = 0; section < 3; ++section) securityTabView(section)->setCurrentIndex(tab);
}

void WBWirelessViewController::setRememberCheckboxes(bool on) {
  for (QCheckBox* checkbox : {m_ui->createRememberPasswordCheckbox, m_ui->joinRememberPasswordCheckbox,
                              m_ui->extendRememberPasswordCheckbox}) {
    // setChecked does not send clicked, so wirelessKeychainChecked doesn't run and no removal
    // alert appears for a change that came from the model.
    checkbox->setChecked(on);
  }
}

// --- Menus ---

void WBWirelessViewController::setupMenusWithItemsPopupButtonsAndSelectTag(const WBMenuItems& items,
                                                                         const QList<QComboBox*>& popups, int64_t tag) {
  for (QComboBox* popup : popups) {
    // The selection must follow the filling, because a combo box picks its first row by itself
    // when items go into an empty one.
    _SetItems(popup, items);
    _SelectTag(popup, tag);
    // From here on the event filter rebuilds the lists before this pop-up opens. Refills happen
    // often, hence the test against adding it twice.
    if (!m_observedPopups.contains(popup)) m_observedPopups.append(popup);
  }
}

// Nothing is refilled here directly: lists that the model changes come back through
// observeValueForKeyPath, which fills the pop-ups.
void WBWirelessViewController::menuWillPopUp() { m_model->buildWirelessSecurity(); }

std::unique_ptr<WVFormatter> WBWirelessViewController::passwordFormatterForCurrentSecurityMode(int64_t mode) {
  // Modes 2 and 3 share one rule, 4 to 7 another, and 8 has its own. For the rest null is
  // returned, which tells applyPasswordFormatter to take the validator off.
  if (mode == 2 || mode == 3) return std::make_unique<WBWEPKeyFormatter>();
  if (mode >= 4 && mode <= 7) return std::make_unique<WBWPAFormatter>();
  if (mode == 8) return std::make_unique<WBTSNFormatter>();
  return nullptr;
}

void WBWirelessViewController::applyPasswordFormatter(int64_t mode) {
  for (QLineEdit* field : {m_ui->advancedWPAWirelessPassword, m_ui->advancedWPAVerifyWirelessPassword,
                           m_ui->advancedJoinWirelessPassword, m_ui->advancedJoinVerifyWirelessPassword,
                           m_ui->advancedExtendWPAWirelessPassword, m_ui->advancedExtendWPAVerifyWirelessPassword}) {
    // Made anew in each pass, since ownership goes to the field it is attached to; one formatter
    // is not shared among the six fields.
    std::unique_ptr<WVFormatter> formatter = passwordFormatterForCurrentSecurityMode(mode);
    if (formatter) {
      WVFormatterValidator::attach(field, std::shared_ptr<WVFormatter>(std::move(formatter)));
    } else {
      // Without this, the rule of the previous mode would go on rejecting input in a mode that has
      // none.
      field->setValidator(nullptr);
    }
  }
}

void WBWirelessViewController::hideGuestNetworkUINetworkModeSecMode(bool hide, int64_t networkMode,
                                                                    int64_t securityMode) {
  QWidget* guest = m_ui->guestNetworkView;
  if (!guest) return;
  // There is one guest view for all pages. It is first taken out of its present layout and parked,
  // hidden, under the pane's own view; the early returns below then leave it alive and out of
  // sight.
  if (QWidget* holder = guest->parentWidget(); holder && holder->layout()) holder->layout()->removeWidget(guest);
  guest->hide();
  guest->setParent(m_view);
  if (hide) return;
  // Guest controls belong to the create and extend modes; in other modes the view stays parked.
  if (networkMode != WBWirelessModel::kModeCreate && networkMode != WBWirelessModel::kModeExtend) return;
  // Section 0 is create and 2 is extend, as securityTabView numbers them.
  QStackedWidget* tabs = securityTabView(networkMode == WBWirelessModel::kModeCreate ? 0 : 2);
  if (!tabs) return;
  const int tab = static_cast<int>(WBWirelessModel::tabForSecMode(static_cast<int32_t>(securityMode)));
  // Keeps widget(tab) from returning null for a page the stack does not have.
  if (tabs->count() <= tab) return;
  QWidget* page = tabs->widget(tab);
  guest->setParent(page);
  if (page->layout()) page->layout()->addWidget(guest);
  // Changing the parent of a widget hides it in Qt, so it must be shown again explicitly.
  guest->show();
}

// --- Remember-password checkbox ---

void WBWirelessViewController::wirelessKeychainChecked(QWidget* widget) {
  auto* checkbox = qobject_cast<QCheckBox*>(widget);
  if (!checkbox) return;
  // The box has already flipped when clicked arrives, so "not checked" means the user has just
  // switched it off. The question is skipped once a removal has been confirmed in this pane, and
  // while Option is held.
  if (!checkbox->isChecked() && !m_keychainRemovalConfirmed && !UIModifiers_Current().option) {
    m_pendingKeychainCheckbox = checkbox;
    auto* alert = new WBAlert(paneWindow());
    alert->setMessageText(_Deskel("KeychainRemoveAreYouSure"));
    alert->setInformativeText(_Deskel("KeychainRemoveExplain"));
    alert->addButtonWithTitle(_Deskel("DontRemove"));
    alert->addButtonWithTitle(_Deskel("Remove"));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        paneWindow(), SheetDidEnd::make(this, &WBWirelessViewController::keychainSheetDidEnd), nullptr);
    // The model is still unchanged here; keychainSheetDidEnd writes it or sets the box back,
    // depending on the answer.
    return;
  }
  m_model->setWirelessPasswordRememberInKeychain(checkbox->isChecked());
}

void WBWirelessViewController::keychainSheetDidEnd(QWidget*, int returnCode, void*) {
  // "Remove" is the second button added, so it answers with the second return code. Swapping the
  // two buttons above would reverse the meaning of this test.
  if (returnCode == kAlertSecondButtonReturn) {
    m_model->setWirelessPasswordRememberInKeychain(false);
    // Holds for the rest of this pane's life, so switching the box on and off again asks no second
    // time.
    m_keychainRemovalConfirmed = true;
  } else if (auto* checkbox = qobject_cast<QCheckBox*>(m_pendingKeychainCheckbox.data())) {
    // The model still says "remember", so no notification will correct the box the user unticked;
    // it is ticked again by hand.
    checkbox->setChecked(true);
  }
  m_pendingKeychainCheckbox = nullptr;
}

// --- Wireless Options sheet ---

void WBWirelessViewController::wirelessOptionsButtonClicked() {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s\n", __func__);
  // Comes before the copy and the snapshot, so edits it writes into the model count as the state
  // before the sheet and a Cancel does not lose them.
  if (auto* document = dynamic_cast<WBDocumentInterface*>(m_model->document())) document->saveSubviewEdits();
  WBWirelessOptions* options = m_model->wirelessOptions();
  // The copy waits with the model for a Cancel; a Save lets it go.
  delete m_optionsUndoCopy.data();
  m_optionsUndoCopy = options->copy(m_model.get());
  if (m_optionsUndoCopy) {
    // A Cancel runs this action, which makes the copy the model's live options. The pointer is
    // then cleared, as the next opening would otherwise delete options that are in use.
    m_undoManager->registerUndoWithTarget(m_model.get(), [this] {
      if (m_optionsUndoCopy) restoreDataModel(m_optionsUndoCopy);
      m_optionsUndoCopy = nullptr;
    });
  }
  options->setModelChanged(false);
  // Paired with the one snapshotPop in sheetDidEnd; a path that ends the sheet without reaching
  // that method would leave a snapshot on the stack.
  if (m_model->setupController()) m_model->setupController()->snapshotPush();
  updateRadioChannelsMenus();
  // If the current mode is missing from the ordinary list, the full list is loaded, so that the
  // pop-up has a row to select for it.
  populateRadioModeMenu(!options->radioModes().contains(options->radioMode()));
  {
    const QSignalBlocker blocker(m_optionsUi->wirelessOptionsSheet_CountryPopup);
    m_optionsUi->wirelessOptionsSheet_CountryPopup->clear();
    m_optionsUi->wirelessOptionsSheet_CountryPopup->addItems(options->regulatoryRegions());
    const int64_t region = options->selectedRegulatoryRegion();
    // An index outside the list, such as kWBNotFound, shows no country instead of a wrong one.
    m_optionsUi->wirelessOptionsSheet_CountryPopup->setCurrentIndex(
        region >= 0 && region < options->regulatoryRegions().size() ? static_cast<int>(region) : -1);
  }
  // Runs last before the sheet appears, as the options decide which groups show and therefore how
  // tall it is.
  resizeAdvancedOptionsSheetForContent();
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), m_optionsSheet, SheetDidEnd::make(this, &WBWirelessViewController::sheetDidEnd), nullptr);
}

void WBWirelessViewController::saveWirelessOptionsSheet() {
  // Code 1 means Save and 0 means Cancel. The buttons just end the sheet; storing or restoring is
  // done in sheetDidEnd, where both paths meet.
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_optionsSheet, 1);
}

void WBWirelessViewController::cancelWirelessOptionsSheet() {
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_optionsSheet, 0);
}

void WBWirelessViewController::sheetDidEnd(QWidget*, int returnCode, void*) {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  m_optionsSheet->hide();
  // Held in a local shared pointer, so the controller stays alive until its snapshot has been
  // popped, whatever the steps in between change in the model.
  std::shared_ptr<WBSetupController> controller = m_model->setupController();
  if (returnCode == 1) {
    // The registered action works on the copy, so the actions are dropped before the copy is
    // deleted.
    m_undoManager->removeAllActions();
    delete m_optionsUndoCopy.data();
    m_model->setModelChanged(true);
    if (controller) controller->snapshotPop(false);
    // Runs after the snapshot has been settled, so the security lists are rebuilt from the options
    // just saved.
    m_model->buildWirelessSecurityAfterWirelessOptions();
    return;
  }
  // Undoing puts the copy back through restoreDataModel. The removal that follows clears what is
  // left, so the next opening starts with an empty undo manager.
  m_undoManager->undo();
  m_undoManager->removeAllActions();
  if (controller) controller->snapshotPop(true);
}

void WBWirelessViewController::restoreDataModel(WBWirelessOptions* options) {
  const bool loaded = options->dataLoaded();
  // The flag is off while the model takes over the object and then gets its earlier value back, so
  // anything that checks it in the meantime sees options still being loaded.
  options->setDataLoaded(false);
  m_model->setWirelessOptions(options);
  options->setDataLoaded(loaded);
}

void WBWirelessViewController::resizeAdvancedOptionsSheetForContent() {
  Ui::WBWirelessOptionsSheet& ui = *m_optionsUi;
  WBWirelessOptions* options = m_model->wirelessOptions();
  // Starts from the full height each time. With a full height of 400 and a hidden channels group
  // 60 high, the sheet becomes 340; with both groups shown it stays at 400.
  int height = s_optionsSheetFullHeight;
  QWidget* last = ui.wirelessOptionsSheet_CreateHiddenNetworkCheckbox;
  ui.wirelessOptionsSheet_RadioModeView->setVisible(options->showRadioMode());
  ui.wirelessOptionsSheet_ChannelsView->setVisible(options->showChannels());
  for (QWidget* group : {ui.wirelessOptionsSheet_RadioModeView, ui.wirelessOptionsSheet_ChannelsView}) {
    // isHidden reports the flag set just above even while the sheet itself is not on screen;
    // isVisible would be false for both groups at this point.
    if (group->isHidden()) {
      height -= group->height();
      continue;
    }
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A checkbox at y 20 with
    // height 20 has bottom 39, so the next group starts at 40, directly below it.
    group->move(group->x(), last->geometry().bottom() + 1);
    last = group;
  }
  for (QWidget* button : {static_cast<QWidget*>(ui.wirelessOptionsSheet_SaveButton),
                          static_cast<QWidget*>(ui.wirelessOptionsSheet_CancelButton)}) {
    // The buttons follow the last group that is shown, or the checkbox if both groups are hidden.
    button->move(button->x(), last->geometry().bottom() + 1 + kOptionsButtonGap);
  }
  QWidget* content = ui.wirelessOptionsSheet_View;
  content->setGeometry(content->x(), content->y(), content->width(), height);
  m_optionsSheet->resize(content->width(), height);
}

// --- Radio mode and channels ---

void WBWirelessViewController::populateRadioModeMenu(bool all) {
  QComboBox* popup = m_optionsUi->radioModeMenu;
  WBWirelessOptions* options = m_model->wirelessOptions();
  const QSignalBlocker blocker(popup);
  popup->clear();
  bool automaticNamed = false;
  for (qint64 mode : all ? options->allRadioModes() : options->radioModes()) {
    // The key uses the decimal number: mode 0x50006 looks up "bs8M.327686". A mode without a
    // string appears under its key.
    const std::string key = "bs8M." + std::to_string(mode);
    QString title = _Settings(key.c_str());
    // On a dual-radio device the first of these two modes met in the list gets the "automatic"
    // wording around its name. The flag stops the second from getting it too when both are listed.
    if (m_model->dualRadio() && !automaticNamed && (mode == 0x50006 || mode == 0xa0006)) {
      automaticNamed = true;
      title = _Fill(_Deskel("AutomaticRadioMode"), {title.toStdString()});
    }
    popup->addItem(title, QVariant::fromValue<qint64>(mode));
  }
  popup->setCurrentIndex(popup->findData(QVariant::fromValue<qint64>(options->radioMode())));
}

void WBWirelessViewController::radioModeMenuWillPopUp() {
  // Holding Option while opening loads the full list. It stays loaded until the options sheet is
  // opened again, as nothing in between goes back to the short one.
  if (UIModifiers_Current().option) populateRadioModeMenu(true);
}

void WBWirelessViewController::radioModePopupSelected() {
  // The mode is stored first, because the channel update that follows reads it back from the
  // options.
  m_model->wirelessOptions()->setRadioMode(static_cast<int>(_SelectedTag(m_optionsUi->radioModeMenu)));
  updateChannelsBasedOnCurrentRadioModeAndRegulatoryRegion();
}

void WBWirelessViewController::updateChannelsBasedOnCurrentRadioModeAndRegulatoryRegion() {
  WBWirelessOptions* options = m_model->wirelessOptions();
  // A region index of "not found" names no region: nothing is written until one is picked.
  const int64_t region = options->selectedRegulatoryRegion();
  // The region is an index into the controller's list of possible values, so it is checked against
  // that list's size before use. Index 2 in a list of 2 writes nothing.
  if (region != kWBNotFound && region >= 0 && m_model->setupController()) {
    wb::Ref<wb::Array> regions =
        m_model->setupController()->possibleValuesForSettingKeyAndMetadataKey("syRe", nullptr, false);
    if (regions && region < static_cast<int64_t>(regions->items().size())) {
      m_model->setValueForBSSetting('syRe', ModelValue_ToVariant(regions->items()[static_cast<size_t>(region)].get()));
    }
  }
  // The order matters: region and mode go into the settings first, then the channel lists are
  // refreshed for them, and only then are the menus filled from those lists.
  m_model->setValueForSettingKey("bs8M", static_cast<qint64>(options->radioMode()));
  m_model->refreshChannelsForCurrentRadioMode();
  updateRadioChannelsMenus();
}

void WBWirelessViewController::populateChannelMenu(QComboBox* popup, const QStringList& channels, bool off,
                                                   bool automatic, int channel) {
  // Filling the menu must not look like a choice of the user, as in _SetItems.
  const QSignalBlocker blocker(popup);
  popup->clear();
  for (const QString& text : channels) {
    const int value = text.toInt();
    // Off gets a separator before it and Automatic one after it, to set both apart from the
    // numbers. A list of Automatic, 1, 6, Off becomes Automatic, separator, 1, 6, separator, Off.
    if (value == kWBChannelOff) {
      popup->insertSeparator(popup->count());
      popup->addItem(_Settings("bsRC.3000"), kWBChannelOff);
    } else if (value == kWBChannelAutomatic) {
      popup->addItem(_Settings("bsRC.1000"), kWBChannelAutomatic);
      popup->insertSeparator(popup->count());
    } else {
      wb::Ref<wb::String> number = LocString_FromInteger(value);
      // Falls back to the text from the list if the number can't be formatted.
      popup->addItem(number ? QString::fromStdString(number->str()) : text, value);
    }
  }
  if (off) {
    const int index = popup->findData(kWBChannelOff);
    popup->setCurrentIndex(index);
    // A band can be off while its list has no Off row. No row is selected then, and the
    // placeholder shows the Off text instead.
    if (index < 0) popup->setPlaceholderText(_Settings("bsRC.3000"));
  } else {
    // Off was handled first, so it wins over Automatic. A channel that is not in the list leaves
    // the pop-up without a selection.
    popup->setCurrentIndex(popup->findData(automatic ? kWBChannelAutomatic : channel));
  }
}

void WBWirelessViewController::updateRadioChannelsMenus() {
  WBWirelessOptions* options = m_model->wirelessOptions();
  Ui::WBWirelessOptionsSheet& ui = *m_optionsUi;
  // With two radios each band has its own pop-up. With one radio the second is hidden, and the
  // first serves whichever band the radio mode selects.
  if (m_model->dualRadio()) {
    populateChannelMenu(ui.radioChannel24Menu, options->twoPointFourGigaherzChannels(),
                        options->twoPointFourGigaherzChannelOff(), options->twoPointFourGigaherzChannelAuto(),
                        options->twoPointFourGigaherzChannel());
    populateChannelMenu(ui.radioChannel5Menu, options->fiveGigaherzChannels(), options->fiveGigaherzChannelOff(),
                        options->fiveGigaherzChannelAuto(), options->fiveGigaherzChannel());
    ui.radioChannel5Menu->show();
    ui.radioChannel5Label->show();
    return;
  }
  ui.radioChannel5Menu->hide();
  ui.radioChannel5Label->hide();
  if (WBWirelessOptions::isFiveGigaherzRadioMode(options->radioMode())) {
    populateChannelMenu(ui.radioChannel24Menu, options->fiveGigaherzChannels(), options->fiveGigaherzChannelOff(),
                        options->fiveGigaherzChannelAuto(), options->fiveGigaherzChannel());
  } else {
    populateChannelMenu(ui.radioChannel24Menu, options->twoPointFourGigaherzChannels(),
                        options->twoPointFourGigaherzChannelOff(), options->twoPointFourGigaherzChannelAuto(),
                        options->twoPointFourGigaherzChannel());
  }
  changeLabelAndAdjustOriginWithString(ui.radioChannel24Label, _Deskel("RadioChannelLabel"));
  // A tag of 0 comes back when the pop-up has no current row; the first row is selected then,
  // provided there is one.
  if (_SelectedTag(ui.radioChannel24Menu) == 0 && ui.radioChannel24Menu->count() > 0) {
    const QSignalBlocker blocker(ui.radioChannel24Menu);
    ui.radioChannel24Menu->setCurrentIndex(0);
    const int64_t tag = _SelectedTag(ui.radioChannel24Menu);
    if (tag == kWBChannelAutomatic) {
      options->setTwoPointFourGigaherzChannelAuto(true);
    } else {
      options->setTwoPointFourGigaherzChannel(static_cast<int>(tag));
    }
  }
}

void WBWirelessViewController::changeLabelAndAdjustOriginWithString(QLabel* label, const QString& text) {
  const QRect before = label->geometry();
  label->setText(text);
  label->adjustSize();
  // Keeps the right edge in place, next to the pop-up, in left-to-right layouts. A label at x 20
  // with width 80 ends at 99; if the new text is 60 wide, it moves to 99 + 1 - 60 = 40 and still
  // ends at 99. In right-to-left layouts the left edge stays.
  if (label->layoutDirection() == Qt::LeftToRight) label->move(before.right() + 1 - label->width(), before.y());
}

void WBWirelessViewController::twoPt4GHzChannelPopupSelected() {
  const int tag = static_cast<int>(_SelectedTag(m_optionsUi->radioChannel24Menu));
  // A channel or Automatic is applied at once. Off waits for an answer: the pop-up already shows
  // it, but the options do not change before channelOffSheetDidEnd.
  if (tag != kWBChannelOff) {
    applyChannelTag(false, tag);
    return;
  }
  auto* alert = new WBAlert(m_optionsSheet);
  alert->setMessageText(_Settings("bsRC.Off.title.24"));
  alert->setInformativeText(_Settings("bsRC.Off.description.24"));
  alert->addButtonWithTitle(_Settings("bsRC.Off.turnOff"));
  alert->addButtonWithTitle(_Deskel("kCancel"));
  // Both bands end in the same handler, which reads the band from this property of the alert.
  alert->setProperty("fiveGigaherz", false);
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_optionsSheet, SheetDidEnd::make(this, &WBWirelessViewController::channelOffSheetDidEnd), nullptr);
}

void WBWirelessViewController::fiveGHzChannelPopupSelected() {
  const bool single = !m_model->dualRadio();
  // With a single radio the 5 GHz channels are in the first pop-up, the same rule by which
  // updateRadioChannelsMenus fills it.
  QComboBox* popup = single ? m_optionsUi->radioChannel24Menu : m_optionsUi->radioChannel5Menu;
  const int tag = static_cast<int>(_SelectedTag(popup));
  if (tag != kWBChannelOff) {
    applyChannelTag(true, tag);
    return;
  }
  auto* alert = new WBAlert(m_optionsSheet);
  alert->setMessageText(_Settings("bsRC.Off.title.5"));
  alert->setInformativeText(_Settings("bsRC.Off.description.5"));
  alert->addButtonWithTitle(_Settings("bsRC.Off.turnOff"));
  alert->addButtonWithTitle(_Deskel("kCancel"));
  alert->setProperty("fiveGigaherz", true);
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_optionsSheet, SheetDidEnd::make(this, &WBWirelessViewController::channelOffSheetDidEnd), nullptr);
}

void WBWirelessViewController::channelOffSheetDidEnd(QWidget* sheet, int returnCode, void*) {
  const bool five = sheet && sheet->property("fiveGigaherz").toBool();
  if (returnCode == kAlertFirstButtonReturn) {
    applyChannelTag(five, kWBChannelOff);
  } else {
    // The options still hold the old channel, so filling the menus again takes the pop-up back
    // from Off to what it showed before.
    updateRadioChannelsMenus();
  }
}

void WBWirelessViewController::applyChannelTag(bool five, int tag) {
  WBWirelessOptions* options = m_model->wirelessOptions();
  // Read before the writes below, as the dual-radio part needs to know whether this call changed
  // the state.
  const bool wasOff = five ? options->fiveGigaherzChannelOff() : options->twoPointFourGigaherzChannelOff();
  // Turning a band off leaves its Automatic flag as it was.
  if (tag != kWBChannelOff) {
    five ? options->setFiveGigaherzChannelAuto(tag == kWBChannelAutomatic)
         : options->setTwoPointFourGigaherzChannelAuto(tag == kWBChannelAutomatic);
  }
  const bool off = tag == kWBChannelOff;
  five ? options->setFiveGigaherzChannelOff(off) : options->setTwoPointFourGigaherzChannelOff(off);
  const bool automatic = five ? options->fiveGigaherzChannelAuto() : options->twoPointFourGigaherzChannelAuto();
  // Automatic is not a channel number, so it isn't stored as one; the model loads the channel
  // instead. Tag 6 sets automatic false, off false and channel 6, while tag Off changes nothing
  // but the off flag.
  if (automatic && !off) {
    m_model->loadDataForKeyPath(five ? QStringLiteral("self.wirelessOptions.fiveGigaherzChannel")
                                     : QStringLiteral("self.wirelessOptions.twoPointFourGigaherzChannel"));
  } else if (!off) {
    five ? options->setFiveGigaherzChannel(tag) : options->setTwoPointFourGigaherzChannel(tag);
  }
  // The rest balances the two bands against each other and has no meaning with a single radio.
  if (!m_model->dualRadio()) return;
  const bool otherOff = five ? options->twoPointFourGigaherzChannelOff() : options->fiveGigaherzChannelOff();
  const QStringList& list = five ? options->fiveGigaherzChannels() : options->twoPointFourGigaherzChannels();
  if (off && !wasOff && otherOff) {
    // Both bands are never off together.
    five ? options->setTwoPointFourGigaherzChannelOff(false) : options->setFiveGigaherzChannelOff(false);
    // The other band has just been switched on again, so its pop-up must stop showing Off.
    updateRadioChannelsMenus();
  } else if (wasOff && !off && !list.contains(QString::number(kWBChannelOff))) {
    // Such a menu showed Off as placeholder text without a row for it; it is filled again now that
    // the band has a channel.
    updateRadioChannelsMenus();
  }
}

// --- Extending another network ---

void WBWirelessViewController::comboBoxSelectionDidChange() {
  const QString name = m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField->currentText();
  if (name.isEmpty()) return;
  const wb::Dictionary* record = m_model->scanRecordForNetworkName(name);
  bool enabled = false;
  // The first question appears only if the scan record tells whether extending is enabled and the
  // answer is no. Without a record, or without that information, the method goes straight on to
  // the check for related networks.
  if (record && WiFiUtils::scanInfoIsDWDSCapableIsDWDSEnabled(record, &enabled) && !enabled) {
    auto* alert = new WBAlert(paneWindow());
    alert->setMessageText(_Fill(_Settings("ExtendingANonExtensibleEnabledNetwork.Specific"), {name.toStdString()}));
    alert->setInformativeText(_Settings("AreYouSureExtend"));
    alert->addButtonWithTitle(_Settings("AlsoExtendConfirm"));
    alert->addButtonWithTitle(_Settings("AlsoExtendCancel"));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        paneWindow(), SheetDidEnd::make(this, &WBWirelessViewController::extendNonExtensibleSheetDidEnd), nullptr);
    return;
  }
  checkAndAskToExtendOtherNetworks();
}

void WBWirelessViewController::extendNonExtensibleSheetDidEnd(QWidget*, int returnCode, void*) {
  // Declining ends the chain here; the name that was picked stays in the field.
  if (returnCode == kAlertFirstButtonReturn) checkAndAskToExtendOtherNetworks();
}

void WBWirelessViewController::checkAndAskToExtendOtherNetworks() {
  if (!m_model->supportsExtendGuestNetwork()) return;
  // Read again instead of being passed along, since this method is also reached after an alert has
  // been answered.
  const QString name = m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField->currentText();
  if (name.isEmpty()) return;
  const wb::Dictionary* group = BSSettings_FindNetworkGroupForSSID(m_model->groupedNetworks().get(),
                                                                   wb::MakeString(name.toStdString()).get());
  if (!group) return;
  QStringList others;
  for (const char* band : {kBSScanBand_24GHz, kBSScanBand_5GHz, kBSScanBand_Guest}) {
    const wb::Value* value = group->get(band);
    const wb::Array* records = value ? value->asArray() : nullptr;
    for (const wb::ValuePtr& entry : records ? records->items() : std::span<const wb::ValuePtr>()) {
      const QString other = _ScanName(entry ? entry->asDictionary() : nullptr);
      // Collects each name other than the chosen one once. If "Home" is chosen and the group also
      // has "Home 5G" and "Home Guest", two names remain; if all bands are called "Home", none do.
      if (!other.isEmpty() && other != name && !others.contains(other)) others.append(other);
    }
  }
  QString information;
  if (others.size() == 1) {
    information = _Fill(_Settings("AlsoExtend1Prompt"), {others[0].toStdString()});
  } else if (others.size() == 2) {
    information = _Fill(_Settings("AlsoExtend2Prompt"), {others[0].toStdString(), others[1].toStdString()});
  } else {
    // There are texts for one or two further names; with none, or with more than two, no question
    // is asked.
    return;
  }
  // The group belongs to the model's scan data, which may be replaced while the alert is up, so a
  // reference is kept until the answer arrives.
  m_pendingExtendGroup = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(group));
  auto* alert = new WBAlert(paneWindow());
  alert->setMessageText(_Fill(_Settings("AlsoExtendPrompt"), {name.toStdString()}));
  alert->setInformativeText(information);
  alert->addButtonWithTitle(_Settings("AlsoExtendConfirm"));
  alert->addButtonWithTitle(_Settings("AlsoExtendCancel"));
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), SheetDidEnd::make(this, &WBWirelessViewController::confirmExtendAllSheetDidEnd), nullptr);
}

void WBWirelessViewController::confirmExtendAllSheetDidEnd(QWidget*, int returnCode, void*) {
  // Moved out before the answer is looked at, so the pending group is released on a refusal too.
  wb::Ref<wb::Dictionary> group = std::move(m_pendingExtendGroup);
  if (returnCode != kAlertFirstButtonReturn || !group) return;
  if (const wb::Dictionary* guest = _FirstRecord(group.get(), kBSScanBand_Guest)) {
    m_model->setEnableGuestNetwork(true);
    m_model->setGuestNetworkName(_ScanName(guest));
    // 1 is the mode without security; it stands if the call below does not set another.
    int mode = 1;
    WiFiUtils::networkIsSecureSecModeIsEnterprise(guest, &mode, nullptr);
    m_model->setSelectedGuestWirelessSecurityMode(mode);
  }
  if (const wb::Dictionary* five = _FirstRecord(group.get(), kBSScanBand_5GHz)) {
    m_model->wirelessOptions()->setNetworkName5GHzIsDifferent(true);
    m_model->wirelessOptions()->setNetworkName5GHz(_ScanName(five));
  }
  // A band with no record leaves its settings alone. This one can replace the picked name:
  // choosing "Home 5G" in a group whose 2.4 GHz network is "Home" ends with "Home" as the network
  // name.
  if (const wb::Dictionary* main = _FirstRecord(group.get(), kBSScanBand_24GHz)) {
    m_model->setNetworkName(_ScanName(main));
  }
}

// --- RADIUS and focus ---

void WBWirelessViewController::configureRadius() {
  WB_LOG(wireless_pane, kLogLevelTrace, "%s\n", __func__);
  if (!m_model->radiusSettings()) return;
  // One RADIUS sheet at a time: a second request finds the one that is up.
  auto* up = qobject_cast<WBRadiusSettingsViewController*>(m_radiusSheet.data());
  if (up && up->isUp()) return;
  // The array holds a pointer to the model's own settings object, not a copy of it.
  m_model->setRadiusSettingsArray({QVariant::fromValue<QObject*>(m_model->radiusSettings())});
  try {
    // Starting the sheet may throw. The error is then logged, m_radiusSheet keeps its former
    // value, and the pane goes on working.
    auto* sheet = WBSheetViewController::begin<WBRadiusSettingsViewController>(m_model.get(), m_model->document());
    sheet->setHostingWindow(documentSheetWindow());
    m_radiusSheet = sheet;
  } catch (const std::exception& error) {
    WB_LOG(wireless_pane, kLogLevelError, "### RADIUS sheet not shown: %s\n", error.what());
  }
}

QWidget* WBWirelessViewController::controlForSetting(const QString& setting) const {
  const int64_t section = m_model->selectedNetworkModeIndex();
  if (setting == QLatin1String("raNm")) {
    if (section == 0) return m_ui->advanced_CreateWirelessNetwork_WirelessNetworkNameTextField;
    if (section == 2) return m_ui->advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField;
    // In the join section, and with the network off, there is no target for this setting; callers
    // must expect null.
    return nullptr;
  }
  if (setting == QLatin1String("bsSK")) {
    // The password fields are on security page 1, so on another page there would be nothing
    // visible to focus.
    if (m_model->selectedSecurityTab() != 1) return nullptr;
    if (section == 0) return m_ui->advancedWPAWirelessPassword;
    if (section == 1) return m_ui->advancedJoinWirelessPassword;
    if (section == 2) return m_ui->advancedExtendWPAWirelessPassword;
    return nullptr;
  }
  if (setting == QLatin1String("bsSM")) return m_ui->advancedWirelessSecurityPopupButton;
  if (setting == QLatin1String("bsGP")) return m_ui->advanced_GuestNetworkPasswordTextField;
  if (setting == QLatin1String("bsGN")) return m_ui->advanced_GuestNetworkNameTextField;
  return nullptr;
}

void WBWirelessViewController::focusOnControlForSetting(const QString& setting) {
  static const QStringList kRadiusSettings = {"raI1", "raSe", "raAu", "raI2", "raS2", "raU2"};
  // These settings are edited on the RADIUS sheet and not in the pane, so the sheet is opened
  // first. If one is already up, configureRadius leaves it alone and the focus goes to that one;
  // if none could be shown, nothing is focused.
  if (kRadiusSettings.contains(setting)) {
    configureRadius();
    if (auto* sheet = qobject_cast<WBRadiusSettingsViewController*>(m_radiusSheet.data())) {
      sheet->focusOnControlForSetting(setting);
    }
    return;
  }
  QWidget* control = controlForSetting(setting);
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
}

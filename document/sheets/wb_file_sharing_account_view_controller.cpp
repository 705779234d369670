/*
 * Runs a sheet that edits one account entry through bindings instead of copying values in and out.
 * The base class asks for the form's view, and makeViewFromForm builds the widgets that
 * viewDidLoad then fills and binds to properties of the data model. Typed text goes into the
 * entry, and enableSaveButton is worked out from the entry, not from the widgets.
 */
#include "document/sheets/wb_file_sharing_account_view_controller.h"

#include "document/formatters/formatter_validator.h"
#include "document/panes/wb_binding.h"
#include "document/records/wb_file_sharing_account.h"
#include "ui_WBFileSharingAccountViewController.h"

#include <QPushButton>

namespace {
constexpr uint64_t kAccountNameLimit = 27;
}  // namespace

// The same 27 is passed for both limits, so the byte limit is reached first with non-ASCII names:
// 13 two-byte letters take 26 bytes and fit, 14 take 28 and do not.
WBFileSharingAccountNameFormatter::WBFileSharingAccountNameFormatter()
    : WBUTF8Formatter(kAccountNameLimit, kAccountNameLimit) {
  setCharacterSet(UTF8Formatter::vfpSet());
}

WBFileSharingAccountViewController::WBFileSharingAccountViewController(QObject* container, const QString& keyPath,
                                                                       int index, QObject* document,
                                                                       WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(container, keyPath, index, document, delegate) {}

WBFileSharingAccountViewController::WBFileSharingAccountViewController(WBArrayController* arrayController,
                                                                       QObject* container, const QString& keyPath,
                                                                       int index, QObject* document,
                                                                       WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(arrayController, container, keyPath, index, document, delegate) {}

// Defined here, where the generated form class is complete: the header only forward-declares it,
// and the unique_ptr needs the full type to delete it.
WBFileSharingAccountViewController::~WBFileSharingAccountViewController() = default;

std::unique_ptr<WBSubproperty> WBFileSharingAccountViewController::createNewSubproperty() {
  return std::make_unique<WBFileSharingAccount>();
}

// Null when there is no data model or it is of another type, so callers test the result.
WBFileSharingAccount* WBFileSharingAccountViewController::account() const {
  return qobject_cast<WBFileSharingAccount*>(dataModel());
}

// Reads only the three properties named in the header's class info. A new condition here needs its
// key path added there too, or the button would not follow it.
bool WBFileSharingAccountViewController::enableSaveButton() const {
  const WBFileSharingAccount* entry = account();
  if (!entry) return false;
  return !entry->accountName().isEmpty() && !entry->accountPassword().isEmpty() &&
         !entry->verifyPassword().isEmpty() && entry->accountPassword() == entry->verifyPassword();
}

// Must succeed before viewDidLoad or ui() is used, since both dereference m_ui. The view is
// returned without a parent.
QWidget* WBFileSharingAccountViewController::makeViewFromForm(const QString& name) {
  if (name != nibName()) return nullptr;
  m_ui = std::make_unique<Ui::WBFileSharingAccountViewController>();
  auto* view = new QWidget;
  m_ui->setupUi(view);
  return view;
}

void WBFileSharingAccountViewController::viewDidLoad() {
  WVFormatterValidator::attach(m_ui->nameField, std::make_shared<WBFileSharingAccountNameFormatter>());
  // The items go in before currentIndex is bound: an empty combo box selects index 0 when it gets
  // its first item, which could otherwise disturb the bound access value.
  if (const WBFileSharingAccount* entry = account()) {
    m_ui->accessPopup->addItems(entry->fileSharingAccessValues());
  }
  const WBBindingOptions live{QString(), true};
  WBBinding::bind(m_ui->nameField, "text", this, QStringLiteral("self.dataModel.accountName"), live);
  WBBinding::bind(m_ui->passwordField, "text", this, QStringLiteral("self.dataModel.accountPassword"), live);
  WBBinding::bind(m_ui->verifyField, "text", this, QStringLiteral("self.dataModel.verifyPassword"), live);
  WBBinding::bind(m_ui->accessPopup, "currentIndex", this, QStringLiteral("self.dataModel.fileSharingAccess"));
  WBBinding::bind(m_ui->okButton, "enabled", this, QStringLiteral("enableSaveButton"));
}

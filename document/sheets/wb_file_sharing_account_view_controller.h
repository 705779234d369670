#pragma once
// WBFileSharingAccountViewController: the sheet that adds or edits one
// file-sharing account of the Disks pane (form
// resources/ui/WBFileSharingAccountViewController.ui): its name, password
// with confirmation, and access level. Save is enabled only when the name,
// the password and the confirmation are all filled in and the two
// passwords match; the entry itself is then always valid. Put it up with
// WBSheetViewController::begin<WBFileSharingAccountViewController>(...).
//
// WBFileSharingAccountNameFormatter: the account name field's formatter, at
// most 27 characters and 27 bytes of UTF-8 of the file-sharing name
// characters (no control characters, ":" or "/").
//
// Main thread only.
#include "app/uikit/custom_controls.h"  // WBArrayController, for the copy-editing form
#include "document/formatters/field_formatters.h"
#include "document/sheets/wb_sheet_view_controller.h"

#include <QDialog>

#include <memory>

class WBFileSharingAccount;
namespace Ui {
class WBFileSharingAccountViewController;
}

class WBFileSharingAccountNameFormatter : public WBUTF8Formatter {
 public:
  WBFileSharingAccountNameFormatter();
};

class WBFileSharingAccountViewController : public WBSheetViewController {
  Q_OBJECT
  Q_CLASSINFO("keyPathsForValuesAffectingEnableSaveButton",
              "self.dataModel.accountName,self.dataModel.accountPassword,self.dataModel.verifyPassword")
  Q_PROPERTY(bool enableSaveButton READ enableSaveButton)

 public:
  // In place: the account at `index` of the container's list at `keyPath`
  // (its count to add one); on a copy: arranged object `index` of the controller.
  WBFileSharingAccountViewController(QObject* container, const QString& keyPath, int index,
                                     QObject* document = nullptr, WBSheetViewControllerDelegate* delegate = nullptr);
  WBFileSharingAccountViewController(WBArrayController* arrayController, QObject* container, const QString& keyPath,
                                     int index, QObject* document = nullptr,
                                     WBSheetViewControllerDelegate* delegate = nullptr);
  ~WBFileSharingAccountViewController() override;

  QString nibName() const override { return QStringLiteral("WBFileSharingAccountViewController"); }
  std::unique_ptr<WBSubproperty> createNewSubproperty() override;
  bool valid() const override { return true; }
  bool enableSaveButton() const;

  WBFileSharingAccount* account() const;
  Ui::WBFileSharingAccountViewController& ui() const { return *m_ui; }

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;

 private:
  std::unique_ptr<Ui::WBFileSharingAccountViewController> m_ui;
};

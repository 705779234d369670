#pragma once
// WBFLNKUserInfoViewController: the sheet that adds or edits one
// remote-access user of the general model. OK signs the account in, on a
// thread of its own, through the online-account framework; the sheet stays
// up with every field disabled until the answer is back, then either ends
// (the entry keeps the token bag and takes the account's own name) or stays
// open with the failure's message and marks. An existing user is edited on
// a copy whose password starts empty, so that it is typed again.
// Form: resources/ui/WBFLNKUserInfoViewController.ui. Main thread only.
#include "app/uikit/custom_controls.h"  // complete types for the sheet base's guarded pointers
#include "document/sheets/wb_sheet_view_controller.h"

#include <QDialog>

#include <QVariantMap>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class WBFLNKUserInfo;
class WBGeneralModel;
class WhiteSpinner;
namespace Ui {
class WBFLNKUserInfoViewController;
}

class WBFLNKUserInfoViewController final : public WBSheetViewController {
  Q_OBJECT
 public:
  // A new user appended to the list at `keyPath` ("flnkUsers") of `model`.
  WBFLNKUserInfoViewController(WBGeneralModel* model, const QString& keyPath, int index, QObject* document,
                               WBSheetViewControllerDelegate* delegate = nullptr);
  // A copy of the users controller's arranged object at `index`.
  WBFLNKUserInfoViewController(WBArrayController* users, WBGeneralModel* model, const QString& keyPath, int index,
                               QObject* document, WBSheetViewControllerDelegate* delegate = nullptr);
  ~WBFLNKUserInfoViewController() override;

  QString nibName() const override { return QStringLiteral("WBFLNKUserInfoViewController"); }
  std::unique_ptr<WBSubproperty> createNewSubproperty() override;
  bool valid() const override;
  // Starts the sign-in once the base's checks pass; always false: the
  // sheet ends when the sign-in succeeds.
  bool preflightFinishSheet() override;

  // Starts a sign-in; with `endSheet` a success ends the sheet with OK.
  void signInEndingSheet(bool endSheet);
  // The sign-in's result, on the main thread.
  void signInCompletedWithResult(const QVariantMap& result);

  WBFLNKUserInfo* entry() const;
  bool isSigningIn() const { return m_signingIn; }

  // Outlets.
  QLineEdit* vantoIDField() const;
  QLineEdit* passwordField() const;
  QLabel* vantoIDNotVerifiedImage() const;
  QLabel* passwordNotVerifiedImage() const;
  QLabel* alertImage() const;
  QLabel* statusLabel() const;
  WhiteSpinner* spinner() const;
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;

 private:
  void hideMarks();
  void setControlsEnabled(bool enabled);

  std::unique_ptr<Ui::WBFLNKUserInfoViewController> m_ui;
  bool m_endTheSheet = false;
  bool m_signingIn = false;
  bool m_signedIn = false;
  bool m_editsExisting = false;
};

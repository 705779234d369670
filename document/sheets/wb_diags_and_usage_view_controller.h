#pragma once
// WBDiagsAndUsageViewController: the sheet that shows the anonymous
// diagnostics and usage statistics the base station collected (the general
// model's two-level tree) and lets the user switch sending them on or off.
// The switch is an edit like any other: it reaches the device with the
// document's next update; Cancel puts back the choice the sheet opened with.
// Its help link opens the program's own privacy page. Form:
// resources/ui/WBDiagsAndUsageViewController.ui. Main thread only.
#include "document/models/key_value_observing.h"
#include "app/uikit/custom_controls.h"  // complete types for the sheet base's guarded pointers
#include "document/sheets/wb_sheet_view_controller.h"

#include <QDialog>

#include <QString>
#include <QVariantMap>

#include <memory>

class QCheckBox;
class QStandardItemModel;
class QTreeView;
class HyperlinkTextField;
class WBGeneralModel;
namespace Ui {
class WBDiagsAndUsageViewController;
}

// The privacy page of the program's help, and its anchor.
inline constexpr char kDiagsAndUsage_HelpPage[] = "help/diagnostics-and-privacy.html";
inline constexpr char kDiagsAndUsage_PrivacyAnchor[] = "privacy";

class WBDiagsAndUsageViewController final : public WBSheetViewController, public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(bool settingChanged READ settingChanged NOTIFY settingChangedChanged)
 public:
  // Over the document's general model, which is both the edited and the container model.
  WBDiagsAndUsageViewController(WBGeneralModel* model, QObject* document, WBSheetViewControllerDelegate* delegate);
  ~WBDiagsAndUsageViewController() override;

  QString nibName() const override { return QStringLiteral("WBDiagsAndUsageViewController"); }
  bool valid() const override { return true; }
  // OK ends the sheet without checks.
  bool preflightFinishSheet() override { return true; }

  // The opt-in differs from the one the sheet opened with.
  bool settingChanged() const;
  // Sets the model's opt-in when it differs.
  using WBSheetViewController::restoreDataModel;
  void restoreDataModel(bool previous);
  void showDiagsAndUsageHelp();

  // The height of a row of the outline: a statistics value as high as its
  // text needs wrapped at `width`; any other row 17 points.
  static int rowHeight(const QVariantMap& node, bool isLeaf, const QFont& font, int width);

  QCheckBox* sendDataButton() const;
  QTreeView* dataOutlineView() const;
  HyperlinkTextField* urlTextField() const;

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void settingChangedChanged();

 protected:
  QWidget* makeViewFromForm(const QString& nibName) override;
  void viewDidLoad() override;
  WBDataModel* loadDataForIndex(const QList<QObject*>* list, int index) override;

 private:
  void reloadOutline();

  QPointer<WBGeneralModel> m_model;
  std::unique_ptr<Ui::WBDiagsAndUsageViewController> m_ui;
  QStandardItemModel* m_tree = nullptr;  // child of the view
  bool m_previousSettingValue = false;
};

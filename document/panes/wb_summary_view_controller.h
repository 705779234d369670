#pragma once
// WBSummaryViewController: the Summary tab of a base station's document. It
// shows the model name, serial number, firmware version, hardware addresses
// and channels, the problems the device reports (a menu per problem to
// ignore it, show the setting that fixes it or open more information) and
// the wireless clients as an outline, and starts firmware updates: the
// newest version with its button, any offered version or a file through
// the version field's menu (Alt-click). Form:
// resources/ui/WBSummaryViewController.ui. Main thread only.
#include "document/models/wb_settings_view_controller.h"
#include "document/models/wb_summary_model.h"
#include "document/panes/mousy_table_view.h"
#include "document/sheets/wb_firmware_update_task_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class QWidget;
class QWidgetAction;
class WBDocument;
class WBProblemTableModel;
namespace Ui {
class WBSummaryViewController;
}

// Problem menu item tags.
inline constexpr int kSummaryProblemMenuTag_Ignore = 9101;
inline constexpr int kSummaryProblemMenuTag_Fix = 9103;
inline constexpr int kSummaryProblemMenuTag_MoreInfo = 9104;
inline constexpr int kSummaryProblemMenuTag_Problem = 9106;

// What the topology view offers for the WAN-link and broadband problems.
class WBProblemMoreInfoPresenter {
 public:
  virtual ~WBProblemMoreInfoPresenter() = default;
  virtual void startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary* record, uint32_t code) = 0;
};

class WBSummaryViewController : public QObject,
                                public WBSettingsViewController,
                                public WBModelDelegate,
                                public MousyTableViewDelegate,
                                public WBFirmwareUpdateTarget {
  Q_OBJECT
 public:
  WBSummaryViewController();
  ~WBSummaryViewController() override;

  // --- WBSettingsViewController ---
  WBDataModel* dataModel() const override { return m_dataModel.get(); }
  void setDataModel(WBDataModel*) override {}  // the model is never replaced
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Summary"); }

  // --- WBModelDelegate ---
  using WBSettingsViewController::implements;
  bool implements(WBModelDelegate::Operation operation) const override;
  void dataModelDidLoadData(WBDataModel* model) override;

  // --- Problems ---
  void showProblemMenuForEvent(QMouseEvent* event) override;
  void toggleIgnore();
  void fixProblem();
  void showMoreInfo();

  // --- Firmware ---
  // Switches the field between the firmware version and its source version.
  void versionClicked();
  // The field's action.
  void versionFieldAction(const QVariant&) { versionClicked(); }
  void menuWillHighlightItem(QAction* item);
  // From the button (index 0) or a menu item (the last highlighted one).
  void updateFirmwareButtonClicked(QObject* sender);
  // An open panel for one ".basebinary" file.
  void updateFirmwareOtherButtonClicked();
  void updateFirmwareByIndex(int64_t index) override;
  void updateFirmwareByURL(const QString& path) override;

  WBSummaryModel* summaryModel() const { return m_dataModel.get(); }
  int64_t selectedFWIndex() const { return m_selectedFWIndex; }
  // The task last started (tests follow it); null when none lives.
  std::shared_ptr<WBFirmwareUpdateTaskController> lastTask() const { return m_lastTask.lock(); }
  // The confirmation last put up, while it is up.
  ConfirmFirmwareUpdateViewController* lastConfirmation() const { return m_lastConfirmation; }

  // --- Outlets ---
  Ui::WBSummaryViewController* ui() const { return m_ui.get(); }
  QPushButton* versionButton() const;
  QMenu* problemMenu() const { return m_problemMenu; }
  QAction* problemMenuItem(int tag) const;
  QWidget* dynamicView() const;
  QWidget* statusView() const;
  QWidget* clientView() const;
  MousyTableView* statusTable() const;
  QTreeView* clientTable() const;
  QLabel* problemTitle() const { return m_problemTitle; }
  QLabel* problemDescriptionText() const { return m_problemDescriptionText; }

 private:
  void awakeFromNib();
  void populateFirmwareMenu();
  void showProblems();
  void showClients();
  WBDocument* document() const;
  QWidget* windowForSheet() const;
  // The problem item 9106 carries, or null.
  WBProblemCode* carriedProblem() const;

  std::unique_ptr<WBSummaryModel> m_dataModel;
  std::unique_ptr<Ui::WBSummaryViewController> m_ui;
  QPointer<QWidget> m_view;  // owned until the document takes it into its tab
  QMenu* m_problemMenu = nullptr;  // a child of the view
  QWidget* m_problemDescriptionView = nullptr;
  QLabel* m_problemTitle = nullptr;
  QLabel* m_problemDescriptionText = nullptr;
  QWidgetAction* m_problemItem = nullptr;
  WBProblemTableModel* m_problemTable = nullptr;  // a child of the controller
  QStandardItemModel* m_clientTree = nullptr;      // a child of the controller
  QPointer<WBProblemCode> m_menuProblem;
  int64_t m_selectedFWIndex = -1;
  int m_fullVersionWidth = 0;
  std::weak_ptr<WBFirmwareUpdateTaskController> m_lastTask;
  QPointer<ConfirmFirmwareUpdateViewController> m_lastConfirmation;
};

// Registers the pane for the Summary tab.
void WBSummaryViewController_Register();

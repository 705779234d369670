#pragma once
// WBAccessControlViewController: the timed access sheet. It edits the timed
// access control list of a base station (WBAccessControlModel, which it
// owns): the entries table, and for the selected entry its name, MAC
// address, explanation and rules. The Network pane makes it, hands its
// model the document's base model, setup controller and flat settings,
// loads the model, sets hostingWindow and begins window() as a sheet on
// that window; Done ends the sheet with 0 (the pane then saves the model),
// Cancel, Escape and the close box with 1 (the pane puts its copy of the
// entries back). Done is enabled only while every entry is valid.
// Form: resources/ui/WBAccessControlViewControllerFancy.ui. Main thread only.
#include "document/models/key_value_observing.h"
#include "document/models/wb_settings_view_controller.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;
class QWidget;
class WBAccessControlEntry;
class WBAccessControlModel;
class WBArrayController;
class WBWirelessAccessTime;

namespace Ui {
class WBAccessControlViewControllerFancy;
}

inline constexpr int kAccessControlSheetReturn_Done = 0;
inline constexpr int kAccessControlSheetReturn_Cancel = 1;

class WBAccessControlViewController : public QObject, public WBSettingsViewController, public KeyValueObserving {
  Q_OBJECT
  // The entry the entries table selects (null: none), for the form's bindings.
  Q_PROPERTY(QObject* selectedEntry READ selectedEntryObject NOTIFY selectedEntryChanged)

 public:
  // Makes its own model and builds the view and its window at once, so the
  // controls exist before the opener configures the model.
  WBAccessControlViewController();
  ~WBAccessControlViewController() override;

  // WBSettingsViewController. The model is its own: setDataModel keeps it.
  WBDataModel* dataModel() const override;
  void setDataModel(WBDataModel* model) override;
  QWidget* view() const override;
  QString title() const override { return QStringLiteral("Access Control"); }
  WBAccessControlModel* accessControlModel() const { return m_model.get(); }

  // The window the sheet is; the opener begins it on hostingWindow.
  QDialog* window() const { return m_window; }
  QWidget* hostingWindow() const { return m_hostingWindow; }
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }

  // Done: a field whose formatter refuses its text keeps the sheet up; the
  // edits go to the entries; a valid list ends the sheet with 0, an invalid
  // one shows its problem.
  void finishSheet();
  // Cancel: ends the sheet with 1 at once.
  void cancelSheet();
  void displayErrors(const wb::Array* errors);

  // The table's actions: a new entry (no address, no name, every day all
  // day) appended and selected; the selected entry removed; a rule added to
  // or the selected rule removed from the selected entry.
  void addEntry();
  void removeEntry();
  void addAccessTime();
  void removeAccessTime();
  // Selects the entry at `row` (-1: none).
  void selectEntry(int row);

  WBAccessControlEntry* selectedEntry() const { return m_selectedEntry; }
  QObject* selectedEntryObject() const;
  WBArrayController* accessControlEntriesArrayController() const { return m_entriesController.get(); }
  WBArrayController* wirelessAccessTimesArrayController() const { return m_timesController.get(); }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void selectedEntryChanged();

 private:
  void endSheet(int returnCode);
  void refreshEntries();
  void refreshAccessTimes();
  void refreshSelectionControls();
  void refreshDoneButton();
  QWidget* makeAccessTimeRow(WBWirelessAccessTime* time, int row);

  std::unique_ptr<Ui::WBAccessControlViewControllerFancy> m_ui;
  std::unique_ptr<WBAccessControlModel> m_model;
  std::unique_ptr<WBArrayController> m_entriesController;
  std::unique_ptr<WBArrayController> m_timesController;
  QPointer<QDialog> m_window;
  QPointer<QWidget> m_view;
  QPointer<QWidget> m_hostingWindow;
  QPointer<WBAccessControlEntry> m_selectedEntry;
  std::unique_ptr<QObject> m_entryWatch;  // the context of the table rows' connections
  bool m_refreshing = false;
};

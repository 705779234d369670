#pragma once
// WBSelectiveImportController: the sheet on which the user chooses which
// parts of an opened configuration file to import (access control, port
// mappings, accounts, DHCP reservations, all other settings), one checkbox
// row per part, with a full-configuration checkbox that shows whether all,
// some or none of the rows are on. OK hands the choices to its delegate,
// Cancel ends with nothing. The document builds the rows and applies the
// answer. Form: resources/ui/WBSelectiveImport.ui. Main thread only.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
namespace Ui {
class WBSelectiveImport;
}

// One row: its title, the key of its answer when it has no code, and the
// four-character code of the setting it imports (0 for none).
struct WBSelectiveImportChoice {
  QString name;
  std::string key;
  uint32_t tag = 0;
};

// The answer of OK: whether the full-configuration box is fully on, and each
// row's box, by its code, or by its key for a row without one.
struct WBSelectiveImportResult {
  bool importFull = false;
  std::map<uint32_t, bool> codes;
  std::map<std::string, bool> keys;
};

inline constexpr int32_t kSelectiveImportStatus_OK = 0;
inline constexpr int32_t kSelectiveImportStatus_Cancelled = 1;
inline constexpr int32_t kSelectiveImportStatus_NothingToChoose = 2;  // import everything; sent by the document

class WBSelectiveImportControllerDelegate {
 public:
  virtual ~WBSelectiveImportControllerDelegate() = default;
  // `result` only with kSelectiveImportStatus_OK.
  virtual void selectiveImportEndedWithStatusResultDict(int32_t status, const WBSelectiveImportResult* result) = 0;
};

class WBSelectiveImportController : public QObject {
  Q_OBJECT
 public:
  // Every row starts on.
  explicit WBSelectiveImportController(std::vector<WBSelectiveImportChoice> choices);
  ~WBSelectiveImportController() override;

  void setDelegate(WBSelectiveImportControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  QWidget* hostingWindow() const { return m_hostingWindow; }
  const std::vector<WBSelectiveImportChoice>& checkboxes() const { return m_checkboxes; }

  // Puts the sheet up on the hosting window; nothing without one.
  void runSheet();
  void endSheet();
  void okPressed();
  void cancelPressed();
  // After a row or the full-configuration box changed (`sender`).
  void checkboxChangedState(QObject* sender);

  // Table data: a row's box.
  int numberOfRows() const { return static_cast<int>(m_state.size()); }
  bool rowState(int row) const { return row >= 0 && row < numberOfRows() && m_state[row]; }
  void setRowState(int row, bool on);

  QDialog* window() const { return m_window; }
  QLabel* promptLabel() const;
  QLabel* warningLabel() const;
  QCheckBox* checkboxFullDevice() const;
  QTableWidget* checkboxTable() const;
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;
  QLabel* icon() const;

 private:
  void reloadTable();
  void sheetDidEnd(QWidget* sheet, int returnCode, void* context);

  std::unique_ptr<Ui::WBSelectiveImport> m_ui;
  QPointer<QDialog> m_window;  // owned
  QPointer<QWidget> m_hostingWindow;
  WBSelectiveImportControllerDelegate* m_delegate = nullptr;
  std::vector<WBSelectiveImportChoice> m_checkboxes;
  std::vector<bool> m_state;
  bool m_okPressed = false;
  bool m_reloading = false;
};

#pragma once
// EquivalentNetworkPasswordViewController: the read-only sheet that lists
// the passwords a user may have to type elsewhere and their equivalent
// forms: the Wi-Fi password with its WPA pre-shared key (also for a
// differently named 5 GHz network), WEP keys as text and as hexadecimal
// digits, the guest network's password and key, the base station password,
// the shared-disk password and the speaker password. It computes nothing:
// every value is read, once, when it is built, from the pane models of the
// document's "baseModel" by key path. It is made only by the Base Station
// pane's show-passwords command, after that command's checks: nothing else
// shows these values. Form: resources/ui/EquivalentNetworkPasswordViewController.ui.
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QWidget;
namespace Ui {
class EquivalentNetworkPasswordViewController;
}

// One line of the list: a bold title, its value, or the introductory prompt;
// `separatorBefore` marks the guest network's first title after other rows.
struct EquivalentNetworkPasswordRow {
  enum class Kind { Prompt, Title, Value };
  Kind kind;
  QString text;
  bool separatorBefore = false;
};

// The rows for the models of `baseModel` (none without one).
std::vector<EquivalentNetworkPasswordRow> EquivalentNetworkPasswords_Rows(const QObject* baseModel);

class EquivalentNetworkPasswordViewController final : public QObject {
  Q_OBJECT
 public:
  // Builds the form and its rows from the document's base model (`document`
  // has the "baseModel" property; null or none: an empty list).
  explicit EquivalentNetworkPasswordViewController(QObject* document);
  ~EquivalentNetworkPasswordViewController() override;

  // A bold (not selectable) or regular (selectable) label of the text, sized to fit.
  static QLabel* makeLabelWithStringValue(const QString& text, bool bold, QWidget* parent);

  // Puts the sheet window up on `hostingWindow`.
  void beginSheet();
  // Done: the hosting window ends the sheet.
  void doneButtonClicked();

  QWidget* hostingWindow() const { return m_hostingWindow; }
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  QDialog* sheetWindow() const { return m_sheetWindow; }
  QLabel* descriptionTextLabel() const;
  QLabel* iconImageView() const;
  // The labels and separators of the rows, top to bottom.
  QWidget* rowsView() const;

 private:
  void layOutRows(const std::vector<EquivalentNetworkPasswordRow>& rows);

  std::unique_ptr<Ui::EquivalentNetworkPasswordViewController> m_ui;
  QPointer<QDialog> m_sheetWindow;  // owned
  QPointer<QWidget> m_hostingWindow;  // not owned
};

#pragma once
// The window that asks for an accessory's setup code: a prompt, three fields
// for the code's groups of 3, 2 and 3 digits, OK and Cancel. It knows nothing
// of the accessory: the finished code ("123-45-678") goes to the OK closure,
// a cancel to the cancel closure, and closing the window is theirs to do.
// Form: resources/ui/SetupCodeWindowController.ui (outlets promptLabel,
// segmentOneTextField, segmentTwoTextField, segmentThreeTextField, OKButton,
// cancelButton). Texts from the "SetupRecommendations" table. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class SetupCodeWindowController;
}

class SetupCodeWindowController : public QWidget {
  Q_OBJECT
 public:
  using OKBlock = std::function<void(const QString& code)>;
  using CancelBlock = std::function<void()>;

  // The form is built; its texts and rules are set on first showWindow().
  explicit SetupCodeWindowController(QWidget* parent = nullptr);
  ~SetupCodeWindowController() override;

  bool isRetry() const { return m_isRetry; }
  void setIsRetry(bool retry) { m_isRetry = retry; }
  const OKBlock& okBlock() const { return m_okBlock; }
  void setOkBlock(OKBlock block) { m_okBlock = std::move(block); }
  const CancelBlock& cancelBlock() const { return m_cancelBlock; }
  void setCancelBlock(CancelBlock block) { m_cancelBlock = std::move(block); }

  // Loads the window once (windowDidLoad), then shows it and gives the
  // first field the focus.
  void showWindow();
  void windowDidLoad();

  QLabel* promptLabel() const;
  QLineEdit* segmentOneTextField() const;
  QLineEdit* segmentTwoTextField() const;
  QLineEdit* segmentThreeTextField() const;
  QPushButton* OKButton() const;
  QPushButton* cancelButton() const;

  void okButtonWasPressed();
  void cancelButtonWasPressed();
  void segmentOneDidChange();
  void segmentTwoDidChange();
  void segmentThreeDidChange();
  // The ASCII digits of `text`, cut to `maxLength`.
  static QString formatStringThatShouldHaveMaxLength(const QString& text, int maxLength);
  void updateOKButton();

 private:
  // Keeps the field's digits up to `maxLength`; true when it is then full.
  static bool keepDigits(QLineEdit* field, int maxLength);

  std::unique_ptr<Ui::SetupCodeWindowController> m_ui;
  bool m_isRetry = false;
  bool m_loaded = false;
  OKBlock m_okBlock;
  CancelBlock m_cancelBlock;
};

// The code's group lengths.
inline constexpr int kSetupCodeSegmentOneLength = 3;
inline constexpr int kSetupCodeSegmentTwoLength = 2;
inline constexpr int kSetupCodeSegmentThreeLength = 3;

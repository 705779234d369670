#pragma once
// ProblemInfoViewController: the hover of a problem row, the problem's
// title above its description (form "ProblemInfoViewController"); the view
// loads with the controller. Main thread only.
#include <QObject>
#include <QString>

#include <memory>

class QLabel;
class QWidget;
namespace Ui {
class ProblemInfoViewController;
}

class ProblemInfoViewController : public QObject {
  Q_OBJECT
 public:
  explicit ProblemInfoViewController(QObject* parent = nullptr);
  ~ProblemInfoViewController() override;
  // The view, owned by the controller until a window takes it.
  QWidget* view() const { return m_view; }
  QLabel* titleTextField() const;
  QLabel* descriptionTextField() const;
  // Both texts; the description's height follows its text.
  void setTitleAndDescription(const QString& title, const QString& description);

 private:
  std::unique_ptr<Ui::ProblemInfoViewController> m_ui;
  QWidget* m_view;
};

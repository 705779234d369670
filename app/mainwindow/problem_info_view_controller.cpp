/*
 * Builds a title and description view from a form and sizes the description label to its text. The
 * constructor sets up the labels; setTitleAndDescription then fills and measures them, so it needs
 * the view still alive. Ownership follows the view's parent.
 */
#include "app/mainwindow/problem_info_view_controller.h"

#include "app/uikit/toolkit_categories.h"
#include "ui_ProblemInfoViewController.h"

#include <QPointer>

ProblemInfoViewController::ProblemInfoViewController(QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::ProblemInfoViewController>()), m_view(new QWidget) {
  m_ui->setupUi(m_view);
  // Plain text keeps markup characters in a title or description from being read as rich text.
  m_ui->titleTextField->setTextFormat(Qt::PlainText);
  m_ui->descriptionTextField->setTextFormat(Qt::PlainText);
  // The view may outlive the controller in its window, never the other way round.
  connect(m_view, &QObject::destroyed, this, [this] { m_view = nullptr; });
}

ProblemInfoViewController::~ProblemInfoViewController() {
  // A parent widget deletes its children, so only a view without one is deleted here; m_view is
  // null when the view went first.
  if (m_view && !m_view->parentWidget()) delete m_view;
}

QLabel* ProblemInfoViewController::titleTextField() const { return m_ui->titleTextField; }
QLabel* ProblemInfoViewController::descriptionTextField() const { return m_ui->descriptionTextField; }

void ProblemInfoViewController::setTitleAndDescription(const QString& title, const QString& description) {
  m_ui->titleTextField->setText(title);
  m_ui->descriptionTextField->setText(description);
  QLabel* text = m_ui->descriptionTextField;
  const int needed = static_cast<int>(
      std::ceil(NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(description, static_cast<float>(text->width()),
                                                                          3.4028235e38f, &text->font())
                    .height()));
  // A signed change with 16 as the smallest height: a label 20 high whose text needs 48 gives 28,
  // and one whose text needs 10 gives -4.
  const int grow = std::max(needed, 16) - text->height();
  text->resize(text->width(), text->height() + grow);
  m_view->resize(m_view->width(), m_view->height() + grow);
  m_view->setFixedSize(m_view->size());
}

#pragma once
// The forms of the summary popover's hover windows (resources/ui), loaded
// by name: the six client hovers, "WBNetworkInfoHover" and its "_SDB" form,
// "WBDeviceInfoHover" and its "_SDB" form, and "WBConnectionInfoHover". A
// form's value fields are labels named after the values they show. Main
// thread only.
#include <QPointer>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;

// A new widget built from the form (the caller owns it), or null with a log
// line for a name that is no hover form.
QWidget* WBInfoHoverForm_Load(const QString& name);

// Sets the text of the form's label named `field`; a form without it is left as it is.
void WBInfoHoverForm_SetText(QWidget* form, const char* field, const QString& text);
// The text of that label; null when the form has none.
QString WBInfoHoverForm_Text(const QWidget* form, const char* field);

// A hover's view controller that only holds texts its form shows, each in
// the label named after it. Main thread only.
class WBInfoHoverFormController {
 public:
  explicit WBInfoHoverFormController(QString nibName) : m_nibName(std::move(nibName)) {}
  virtual ~WBInfoHoverFormController();
  WBInfoHoverFormController(const WBInfoHoverFormController&) = delete;
  WBInfoHoverFormController& operator=(const WBInfoHoverFormController&) = delete;

  const QString& nibName() const { return m_nibName; }
  // The form, loaded and filled on first use; owned here until a window
  // takes it; null for an unknown form.
  QWidget* view();

 protected:
  // A null text leaves the form's own text.
  QString text(const char* field) const;
  void setText(const char* field, const QString& text);

 private:
  QString m_nibName;
  std::vector<std::pair<std::string, QString>> m_texts;
  QPointer<QWidget> m_view;
};

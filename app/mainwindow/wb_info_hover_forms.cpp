/*
 * Builds hover forms by name from a fixed table and reads or writes their labels by object name.
 * WBInfoHoverFormController keeps its texts apart from the widget: they can be set before the form
 * exists, view() fills them in when it builds the form, and later changes go straight to the
 * labels as well.
 */
#include "app/mainwindow/wb_info_hover_forms.h"

#include "app/mainwindow/wb_info_table_view.h"
#include "ui_WBConnectedClientInfoViewController.h"
#include "ui_WBConnectedClientInfoViewController_IP.h"
#include "ui_WBConnectedClientInfoViewController_MAC.h"
#include "ui_WBConnectedGuestInfoViewController.h"
#include "ui_WBConnectedGuestInfoViewController_IP.h"
#include "ui_WBConnectedGuestInfoViewController_MAC.h"
#include "ui_WBConnectionInfoHover.h"
#include "ui_WBDeviceInfoHover.h"
#include "ui_WBDeviceInfoHover_SDB.h"
#include "ui_WBNetworkInfoHover.h"
#include "ui_WBNetworkInfoHover_SDB.h"

#include <QLabel>

#include <algorithm>

namespace {

template <class Form>
void _Build(QWidget* widget) {
  // The form object holds only pointers; the widgets it creates are children of `widget` and
  // outlive it.
  Form form;
  form.setupUi(widget);
}

struct HoverForm {
  const char* name;
  void (*build)(QWidget*);
};

// A name must match an entry exactly, including case, and a new form needs its generated header
// included above as well as a row here.
constexpr HoverForm kHoverForms[] = {
    {"WBConnectedClientInfoViewController", &_Build<Ui::WBConnectedClientInfoViewController>},
    {"WBConnectedClientInfoViewController_IP", &_Build<Ui::WBConnectedClientInfoViewController_IP>},
    {"WBConnectedClientInfoViewController_MAC",
     &_Build<Ui::WBConnectedClientInfoViewController_MAC>},
    {"WBConnectedGuestInfoViewController", &_Build<Ui::WBConnectedGuestInfoViewController>},
    {"WBConnectedGuestInfoViewController_IP", &_Build<Ui::WBConnectedGuestInfoViewController_IP>},
    {"WBConnectedGuestInfoViewController_MAC", &_Build<Ui::WBConnectedGuestInfoViewController_MAC>},
    {"WBConnectionInfoHover", &_Build<Ui::WBConnectionInfoHover>},
    {"WBDeviceInfoHover", &_Build<Ui::WBDeviceInfoHover>},
    {"WBDeviceInfoHover_SDB", &_Build<Ui::WBDeviceInfoHover_SDB>},
    {"WBNetworkInfoHover", &_Build<Ui::WBNetworkInfoHover>},
    {"WBNetworkInfoHover_SDB", &_Build<Ui::WBNetworkInfoHover_SDB>},
};

}  // namespace

QWidget* WBInfoHoverForm_Load(const QString& name) {
  for (const HoverForm& form : kHoverForms) {
    if (name != QLatin1String(form.name)) continue;
    auto* widget = new QWidget;
    form.build(widget);
    return widget;
  }
  WB_LOG(controller_smallsummary, kLogLevelNotice, "### no hover form named %s\n",
         name.toUtf8().constData());
  return nullptr;
}

void WBInfoHoverForm_SetText(QWidget* form, const char* field, const QString& text) {
  // Both a null form and a missing label are accepted, so one set of texts can serve forms that
  // show only some of them.
  auto* label = form ? form->findChild<QLabel*>(QLatin1String(field)) : nullptr;
  if (!label) return;
  // Device texts are shown as they stand, never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString WBInfoHoverForm_Text(const QWidget* form, const char* field) {
  const auto* label = form ? form->findChild<QLabel*>(QLatin1String(field)) : nullptr;
  return label ? label->text() : QString();
}

WBInfoHoverFormController::~WBInfoHoverFormController() {
  // Deletes the form only while it has no parent. Once a hover window has taken it, the window
  // deletes it, and the QPointer turns null by itself.
  if (m_view && !m_view->parentWidget()) delete m_view.data();
}

QWidget* WBInfoHoverFormController::view() {
  // Also true after a window has destroyed the form: the next call builds a new one and fills it
  // from m_texts. An unknown name stays null and is looked up again on each call.
  if (!m_view) {
    m_view = WBInfoHoverForm_Load(m_nibName);
    for (const auto& [field, text] : m_texts) {
      if (!text.isNull()) WBInfoHoverForm_SetText(m_view, field.c_str(), text);
    }
  }
  return m_view;
}

QString WBInfoHoverFormController::text(const char* field) const {
  for (const auto& [name, text] : m_texts) {
    if (name == field) return text;
  }
  return QString();
}

void WBInfoHoverFormController::setText(const char* field, const QString& text) {
  auto found = std::find_if(m_texts.begin(), m_texts.end(),
                            [&](const auto& entry) { return entry.first == field; });
  // Each field has one entry, so a repeated set replaces the text and does not add a second.
  if (found == m_texts.end()) {
    m_texts.emplace_back(field, text);
  } else {
    found->second = text;
  }
  // A null text is stored but not written, so the label of a form already built keeps what it
  // shows.
  if (m_view && !text.isNull()) WBInfoHoverForm_SetText(m_view, field, text);
}

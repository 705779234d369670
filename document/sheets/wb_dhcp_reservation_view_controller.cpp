/*
 * Ties the reservation form to one record and decides when that record may be saved.
 * makeViewFromForm builds the controls, and viewDidLoad then binds them to the data model, so
 * edits flow into the record and its changes bring a new answer from valid, which enables Save. A
 * sheet made over an array controller also compares addresses with the other rows. The address
 * field doubles as its own prefix editor, and each focus-in sets its fixed part afresh from the
 * record.
 */
#include "document/sheets/wb_dhcp_reservation_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/field_editors.h"
#include "core/log/log.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/models/key_value_coding.h"
#include "document/panes/wb_binding.h"
#include "document/sheets/network_sheet_support.h"
#include "ui_WBDHCPReservationViewController.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

WB_LOG_CATEGORY_DEFINE(dhcp_reservation_sheet, "dhcp_reservation_sheet", kLogLevelNotice, 0);

namespace {
// nibName hands this name out and makeViewFromForm accepts no other, so both must use the same
// constant.
constexpr char kFormName[] = "WBDHCPReservationViewController";
}

WBDHCPReservationViewController::WBDHCPReservationViewController(QObject* container, const QString& keyPath, int index,
                                                                 QObject* document,
                                                                 WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(container, keyPath, index, document, delegate) {}

// The controller goes to the base and is also kept here as a weak pointer, because valid reads its
// rows.
WBDHCPReservationViewController::WBDHCPReservationViewController(WBArrayController* arrayController,
                                                                 QObject* container, const QString& keyPath,
                                                                 int index, QObject* document,
                                                                 WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(arrayController, container, keyPath, index, document, delegate),
      m_reservations(arrayController) {}

WBDHCPReservationViewController::~WBDHCPReservationViewController() {
  WB_LOG(dhcp_reservation_sheet, kLogLevelTrace, "%s\n", __func__);
  // The binding and the filter both lead back to this object, so they end here, while m_ui and the
  // overrides of valid and eventFilter still exist. Without a form there is nothing to undo.
  if (m_ui) {
    WBBinding::unbind(m_ui->saveButton, "enabled");
    m_ui->ipAddressField->removeEventFilter(this);
  }
}

QString WBDHCPReservationViewController::nibName() const { return QString::fromLatin1(kFormName); }

std::unique_ptr<WBSubproperty> WBDHCPReservationViewController::createNewSubproperty() {
  return std::make_unique<WBDHCPReservation>();
}

// Null when there is no data model or it is of another type, so callers check the result.
WBDHCPReservation* WBDHCPReservationViewController::reservation() const {
  return qobject_cast<WBDHCPReservation*>(dataModel());
}

bool WBDHCPReservationViewController::valid() const {
  WBDHCPReservation* record = reservation();
  if (record == nullptr || !record->isValid()) return false;
  // A sheet made in place (the pane's add) compares with no other entry.
  if (!m_reservations) return true;
  const QVariantList& arranged = m_reservations->arrangedObjects();
  for (qsizetype i = 0; i < arranged.size(); ++i) {
    // The row being edited still holds the original of the copy, so comparing with it would refuse
    // an unchanged address. The edited index must therefore count in arrangedObjects order.
    if (i == editedIndex()) continue;
    QObject* other = KeyValue_ObjectOfValue(arranged.at(i));
    if (other && other->property("ipAddress").toString() == record->ipAddress()) return false;
  }
  return true;
}

WBLPrefixFieldEditor* WBDHCPReservationViewController::prefixFieldEditor() const {
  return m_ui ? m_ui->ipAddressField : nullptr;
}

QWidget* WBDHCPReservationViewController::windowWillReturnFieldEditor(QObject* object) {
  if (!m_ui || object != m_ui->ipAddressField || reservation() == nullptr) return nullptr;
  const QString networkPart = IPv4Text_NetworkPart(reservation()->ipAddress());
  m_ui->ipAddressField->setPrefixString(networkPart);
  return networkPart.isEmpty() ? nullptr : m_ui->ipAddressField;
}

// These accessors go straight through m_ui, so they may be called only once the form is built.
QLineEdit* WBDHCPReservationViewController::descriptionField() const { return m_ui->descriptionField; }
QComboBox* WBDHCPReservationViewController::reserveByPopUp() const { return m_ui->reserveByPopUp; }
QLineEdit* WBDHCPReservationViewController::clientIDField() const { return m_ui->clientIDField; }
QLineEdit* WBDHCPReservationViewController::macAddressField() const { return m_ui->macAddressField; }
QLineEdit* WBDHCPReservationViewController::ipAddressField() const { return m_ui->ipAddressField; }
QPushButton* WBDHCPReservationViewController::saveButton() const { return m_ui->saveButton; }
QPushButton* WBDHCPReservationViewController::cancelButton() const { return m_ui->cancelButton; }

// The view has no parent and passes to the caller. m_ui only points at the controls inside it, and
// the formatters are attached after setupUi because the fields do not exist earlier.
QWidget* WBDHCPReservationViewController::makeViewFromForm(const QString& name) {
  if (name != QLatin1String(kFormName)) return nullptr;
  auto* view = new QWidget;
  m_ui = std::make_unique<Ui::WBDHCPReservationViewController>();
  m_ui->setupUi(view);
  WVFormatter_AttachNamedFormatters(view);
  return view;
}

void WBDHCPReservationViewController::viewDidLoad() {
  WBDHCPReservation* record = reservation();
  if (!record) return;
  // The bindings below name transformers, so these are registered first.
  NetworkSheets_RegisterTransformers();
  // Editing the address begins with the network part fixed, as the window's
  // field editor would have it.
  m_ui->ipAddressField->installEventFilter(this);
  WVFormatterValidator::attach(m_ui->clientIDField, std::make_shared<WBDHCPClientIDFormatter>());

  // The choices must be in place before currentIndex is bound, since an empty combo box has no row
  // to select.
  m_ui->reserveByPopUp->clear();
  m_ui->reserveByPopUp->addItems(record->reservationTypeValues());
  NetworkSheets_Bind(m_ui->descriptionField, "text", this, QStringLiteral("self.dataModel.description"));
  NetworkSheets_Bind(m_ui->reserveByPopUp, "currentIndex", this, QStringLiteral("self.dataModel.reservationType"),
                     QStringLiteral("WBDHCPReservationTypeToIndexTransformer"));
  NetworkSheets_Bind(m_ui->clientIDField, "text", this, QStringLiteral("self.dataModel.clientID"));
  NetworkSheets_Bind(m_ui->macAddressField, "text", this, QStringLiteral("self.dataModel.macAddress"));
  NetworkSheets_Bind(m_ui->ipAddressField, "text", this, QStringLiteral("self.dataModel.ipAddress"));
  // The reversed transformer enables this field for index 0, by client identifier, and disables it
  // for index 1, by MAC address.
  NetworkSheets_Bind(m_ui->clientIDField, "enabled", this, QStringLiteral("self.dataModel.reservationType"),
                     QStringLiteral("WBDHCPReservationTypeToIndexReversedTransformer"));
  connect(record, &WBDHCPReservation::reservationTypeChanged, this,
          &WBDHCPReservationViewController::reservationTypeDidChange);
  // The signal reports only changes, so the MAC field's first state is set by a direct call.
  reservationTypeDidChange();

  m_ui->saveButton->setEnabled(false);
  // The binding follows the key paths listed in the class's keyPathsForValuesAffectingValid. A
  // further property that valid comes to depend on has to be added there, or Save keeps its old
  // state when it changes.
  WBBinding::bind(m_ui->saveButton, "enabled", this, QStringLiteral("self.valid"));
  connect(m_ui->saveButton, &QPushButton::clicked, this, &WBSheetViewController::finishSheet);
}

// Switches only the field's enabled state; an address already entered stays in the record.
void WBDHCPReservationViewController::reservationTypeDidChange() {
  WBDHCPReservation* record = reservation();
  if (!record || !m_ui) return;
  m_ui->macAddressField->setEnabled(record->reservationType() == WBDHCPReservation::kTypeMACAddress);
}

bool WBDHCPReservationViewController::eventFilter(QObject* watched, QEvent* event) {
  if (m_ui && watched == m_ui->ipAddressField && event->type() == QEvent::FocusIn) {
    // Null also covers a missing reservation, where the prefix was left untouched, so it is
    // cleared here. The event then goes on to the base class and is not consumed.
    if (!windowWillReturnFieldEditor(watched)) m_ui->ipAddressField->setPrefixString(QString());
  }
  return WBSheetViewController::eventFilter(watched, event);
}

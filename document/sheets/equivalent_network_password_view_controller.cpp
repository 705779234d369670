/*
 * Gathers the passwords of a base station's networks, disks and speakers into a flat list of rows
 * and shows them in a sheet. EquivalentNetworkPasswords_Rows reads the document's base model by
 * key paths and builds the rows without touching a widget; the constructor passes them to
 * layOutRows, which turns them into labels. The model is read once, at construction, so later
 * edits do not appear. Construction does not show the sheet: beginSheet does, and it remembers the
 * hosting window that doneButtonClicked needs to end it.
 */
#include "document/sheets/equivalent_network_password_view_controller.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/models/key_value_coding.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_window.h"
#include "ui_EquivalentNetworkPasswordViewController.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(network_passwords, "network_passwords", kLogLevelNotice, 0);

namespace {

using Row = EquivalentNetworkPasswordRow;
// Vertical space between groups of rows, also used on both sides of a separator line.
constexpr int kRowGap = 16;
constexpr int kSideMargin = 1;

// A value that is there: a text that is not empty, or any other value.
bool _Exists(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  // An empty text can be a valid variant that is not null, so it needs its own test. A number 0 or
  // a false counts as there.
  if (value.typeId() == QMetaType::QString) return !value.toString().isEmpty();
  return true;
}

QString _Deskel(const char* key) { return SheetDocument_DeskelText(key); }

QString _Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}

// Fills the network's name into the localized title. A name that is missing goes in as empty text.
QString _ForName(const char* key, const QVariant& name) {
  const wb::Ref<wb::String> format = LocString_FromTable(key, "WaveboxUtilityDeskel");
  const std::string text = name.toString().toStdString();
  return QString::fromStdString(LocString_FillFormat(format->view(), {text})->str());
}

class RowList {
 public:
  // Borrows the vector, which must outlive this object.
  explicit RowList(std::vector<Row>* rows) : m_rows(rows) {}
  void prompt() { m_rows->push_back({Row::Kind::Prompt, _Deskel("EquivNetPassPrompt")}); }
  // A pair only when both its title and its value exist.
  void pair(const QString& title, const QVariant& value, bool separatorBefore = false) {
    if (title.isEmpty() || !_Exists(value)) return;
    // The line is dropped at the top of the list and directly under the prompt, where there is no
    // group to divide. A pair that was skipped above does not pass its separator on to the next
    // one.
    const bool separated = separatorBefore && !m_rows->empty() && m_rows->back().kind != Row::Kind::Prompt;
    m_rows->push_back({Row::Kind::Title, title, separated});
    m_rows->push_back({Row::Kind::Value, value.toString()});
  }

 private:
  std::vector<Row>* m_rows;
};

}  // namespace

// Decides which passwords apply and in what order they appear. A null model gives an empty list,
// and a path without a value reads as 0, false or empty text in the conversions below.
std::vector<Row> EquivalentNetworkPasswords_Rows(const QObject* baseModel) {
  std::vector<Row> rows;
  if (!baseModel) return rows;
  auto value = [baseModel](const char* path) { return KeyValue_ValueForKeyPath(baseModel, QString::fromLatin1(path)); };
  RowList list(&rows);

  const QVariant networkName = value("wireless.networkName");
  const int networkMode = value("wireless.networkMode").toInt();
  // Modes 1 and 3 skip the main network's rows alone; the guest, base station, disk and speaker
  // parts below still run.
  if (networkMode != 1 && networkMode != 3) {
    const int security = value("wireless.selectedWirelessSecurityMode").toInt();
    // The prompt depends on the security mode and not on the pairs that follow, so it can stand
    // even when none of the network's values exist.
    if (security >= 2 && security <= 8) list.prompt();
    if (security >= 4 && security <= 7) {
      list.pair(_ForName("wpaPasswordFor", networkName), value("wireless.wirelessPassword"));
      list.pair(_ForName("wpaPSKFor", networkName), value("wireless.wirelessPSKCrypt"));
      // A WPA key is derived from the network name as well as the password. A 5 GHz network with
      // its own name therefore gets a second key row, but no second password row.
      if (value("wireless.wirelessOptions.networkName5GHzIsDifferent").toBool()) {
        list.pair(_ForName("wpaPSKFor", value("wireless.wirelessOptions.networkName5GHz")),
                  value("wireless.wirelessPSKCrypt5GHz"));
      }
    } else if (security == 2 || security == 3) {
      list.pair(_ForName("ASCIIEquivFor", networkName), value("wireless.wirelessPSKCryptWEPASCII"));
      list.pair(_ForName("hexEquivFor", networkName), value("wireless.wirelessPSKCryptWEPHex"));
    } else if (security == 8 && _Exists(value("wireless.wirelessPSKCrypt"))) {
      // Both rows depend on the stored key: in mode 8 without it, the password is left out too.
      list.pair(_ForName("wpaASCIIWEPKeyFor", networkName), value("wireless.wirelessPassword"));
      list.pair(_ForName("hexEquivFor", networkName), value("wireless.wirelessPSKCrypt"));
    }
  }

  // Independent of networkMode. Guest security mode 1 lists nothing, while a missing mode reads as
  // 0 and passes.
  if (value("wireless.enableGuestNetwork").toBool() && value("wireless.selectedGuestWirelessSecurityMode").toInt() != 1) {
    const QVariant guestName = value("wireless.guestNetworkName");
    // The separator is asked for on the first guest pair only; the key below belongs to the same
    // group.
    list.pair(_ForName("wpaPasswordFor", guestName), value("wireless.guestNetworkPassword"), true);
    list.pair(_ForName("wpaPSKFor", guestName), value("wireless.guestNetworkPSKCrypt"));
  }

  const QVariant basePassword = value("general.baseStationPassword");
  list.pair(_Deskel("baseStationPassword"), basePassword);

  if (value("disks.enableFileSharing").toBool()) {
    // Method 1 shows the disks' own password. Method 2 shows the base station password a second
    // time, under the disk title. Other methods add no row.
    const int method = value("disks.diskSecurityMethod").toInt();
    if (method == 1) list.pair(_Settings("diskPassword"), value("disks.diskPassword"));
    if (method == 2) list.pair(_Settings("diskPassword"), basePassword);
  }

  // The verify field decides whether the row appears, but the text shown comes from the password
  // field itself.
  if (value("sonacast.enableSonacast").toBool() && !value("sonacast.sonacastSpeakerPasswordVerify").toString().isEmpty()) {
    list.pair(_Deskel("sonacastPassword"), value("sonacast.sonacastSpeakerPassword"));
  }
  return rows;
}

EquivalentNetworkPasswordViewController::EquivalentNetworkPasswordViewController(QObject* document)
    : m_ui(std::make_unique<Ui::EquivalentNetworkPasswordViewController>()) {
  WB_LOG(network_passwords, kLogLevelTrace, "%s\n", __func__);
  // The window's own cancel callback leads to the same method as the Done button, so both ways out
  // end the sheet alike.
  auto* window = new SheetWindow([this]() { doneButtonClicked(); });
  m_sheetWindow = window;
  m_ui->setupUi(window);
  m_ui->iconImageView->setPixmap(SheetDocument_ApplicationIcon(m_ui->iconImageView->maximumSize()));
  connect(m_ui->doneButton, &QPushButton::clicked, this, [this]() { doneButtonClicked(); });
  // Without a document or a base model the sheet is still built, with no rows in it.
  QObject* baseModel = document ? KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(document, "baseModel")) : nullptr;
  if (!baseModel) WB_LOG(network_passwords, kLogLevelError, "### network passwords: the document has no models\n");
  layOutRows(EquivalentNetworkPasswords_Rows(baseModel));
}

// deleteLater leaves the window valid until control returns to the event loop, so the controller
// may be destroyed from within one of that window's handlers.
EquivalentNetworkPasswordViewController::~EquivalentNetworkPasswordViewController() {
  if (m_sheetWindow) {
    m_sheetWindow->hide();
    m_sheetWindow->deleteLater();
  }
}

QLabel* EquivalentNetworkPasswordViewController::makeLabelWithStringValue(const QString& text, bool bold,
                                                                          QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // QLabel otherwise guesses the format from the text, and a password such as <b>x</b> would be
  // drawn as a bold x with its tags gone.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  } else {
    // Values can be selected for copying; the bold titles cannot.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  label->adjustSize();
  return label;
}

void EquivalentNetworkPasswordViewController::layOutRows(const std::vector<EquivalentNetworkPasswordRow>& rows) {
  // A widget holds one layout, so this can be called just once for a given rowsView.
  auto* layout = new QVBoxLayout(m_ui->rowsView);
  layout->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  layout->setSpacing(0);
  // Remembers whether the previous row was the prompt, since the row after it needs a gap whatever
  // its kind.
  bool afterPrompt = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // A separated row gets 16 above the line and 16 below it in place of the single gap.
    if (row.separatorBefore) {
      auto* line = new QFrame(m_ui->rowsView);
      line->setObjectName(QStringLiteral("separator"));
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      layout->addSpacing(kRowGap);
      layout->addWidget(line);
      layout->addSpacing(kRowGap);
    } else if (i > 0 && (afterPrompt || row.kind == Row::Kind::Title)) {
      // Separates groups while a value stays close under its title. For prompt, title, value,
      // title, value the gaps come before the rows at index 1 and 3.
      layout->addSpacing(kRowGap);
    }
    // The prompt is regular text, yet not for copying.
    QLabel* label = makeLabelWithStringValue(row.text, row.kind == Row::Kind::Title, m_ui->rowsView);
    if (row.kind == Row::Kind::Prompt) label->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(label);
    afterPrompt = row.kind == Row::Kind::Prompt;
  }
}

// Keeps the host it chose, because the sheet must be ended on the window it was begun on. A host
// set earlier is used again as long as it still exists.
void EquivalentNetworkPasswordViewController::beginSheet() {
  QWidget* host = m_hostingWindow ? m_hostingWindow.data() : SheetDocument_DefaultHostingWindow();
  m_hostingWindow = host;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(host, m_sheetWindow);
}

// With no hosting window, because it was destroyed or the sheet was not begun, there is no sheet
// to end and the window is just hidden. The controller itself stays alive.
void EquivalentNetworkPasswordViewController::doneButtonClicked() {
  if (m_hostingWindow && m_sheetWindow) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, m_sheetWindow);
  } else if (m_sheetWindow) {
    m_sheetWindow->hide();
  }
}

QLabel* EquivalentNetworkPasswordViewController::descriptionTextLabel() const { return m_ui->descriptionTextLabel; }
QLabel* EquivalentNetworkPasswordViewController::iconImageView() const { return m_ui->iconImageView; }
QWidget* EquivalentNetworkPasswordViewController::rowsView() const { return m_ui->rowsView; }

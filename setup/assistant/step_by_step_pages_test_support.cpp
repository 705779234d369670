/*
 * Lets a test run a step page without the real assistant. Fixture functions build the records a
 * page reads, ShowPage makes and loads the page, and RecordingAssistantParent stands in for the
 * dialogue: it stores what the page asks for in public fields and also lays the views out in a
 * real widget, so that the same run can be asserted on and captured as a picture. Pages hold a
 * plain pointer to that parent, so they must be destroyed before it. The fixture class sets up the
 * formatters, device services and string table that pages rely on, before any page is made.
 */
#include "setup/assistant/step_by_step_pages_test_support.h"

#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "core/values/values_test_support.h"
#include "device/bsref/bs_device_services.h"
#include "document/formatters/formatter_validator.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "setup/assistant/step_by_step_page_table.h"

#include <QVBoxLayout>

#include <algorithm>

namespace step_pages_test {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

namespace {

constexpr int kWidth = 560;

}  // namespace

Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items) {
  auto array = wb::Array::create();
  for (const auto& item : items) array->append(item);
  return array;
}

// Product, firmware and radio MAC appear both at the top level and in the nested "txt" record. The
// product differs in type between them: 120 is a number at the top and the text "120" in "txt".
Ref<Dictionary> BrowseRecord(const std::string& name, const std::string& radioMAC, int product,
                             const std::string& firmware) {
  auto txt = Dict({{"syWV", MakeString(std::to_string(product))},
                   {"raMA", MakeString(radioMAC)},
                   {"syVs", MakeString(firmware)}});
  return Dict({{"name", MakeString(name)},
               {"raMA", MakeString(radioMAC)},
               {"syWV", wb::MakeNumber(product)},
               {"syVs", MakeString(firmware)},
               {"txt", txt}});
}

Ref<Dictionary> NetworkRecord(const std::string& name, const std::string& bssid) {
  return Dict({{"SSID_STR", MakeString(name)}, {"BSSID", MakeString(bssid)}});
}

// Product and firmware come from the default arguments, 120 and "7.9.1".
Ref<Dictionary> Target() { return BrowseRecord("Wavebox Hub 0a0b0c", "02:81:00:0a:0b:0c"); }

std::string Golden(const Dictionary* answer) { return wb::testing::Describe(answer); }

// The topology and special labels are children of m_content, which works because m_content is
// declared before them and is therefore initialized first.
RecordingAssistantParent::RecordingAssistantParent()
    : m_statusLabel(new QLabel(this)),
      m_content(new QWidget(this)),
      m_topoView(new QLabel(m_content)),
      m_specialView(new QLabel(m_content)),
      m_rightButton(new QPushButton(this)) {
  m_statusLabel->setWordWrap(true);
  // Plain text keeps a name that looks like markup from being rendered as rich text.
  m_statusLabel->setTextFormat(Qt::PlainText);
  m_statusLabel->setGeometry(20, 10, kWidth - 40, 48);
  m_topoView->setObjectName(QStringLiteral("topology"));
  m_topoView->setAlignment(Qt::AlignCenter);
  m_topoView->setFrameShape(QFrame::Box);
  m_topoView->setTextFormat(Qt::PlainText);
  m_topoView->resize(kWidth, 90);
  // Hidden until place() is given this view, as is the special view below.
  m_topoView->hide();
  m_specialView->setObjectName(QStringLiteral("special"));
  m_specialView->setWordWrap(true);
  m_specialView->setTextFormat(Qt::PlainText);
  m_specialView->setAlignment(Qt::AlignCenter);
  m_specialView->resize(kWidth, 120);
  m_specialView->hide();
  m_content->move(0, 64);
  resize(kWidth, 400);
}

RecordingAssistantParent::~RecordingAssistantParent() = default;

// Stacks the views from the top of the content area and moves the button and the window's lower
// edge to suit. Views 90 and 120 high go to y 0 and 90; the content becomes 210 high and the
// button lands at 64 + 210 + 12 = 286.
void RecordingAssistantParent::place(const std::vector<QWidget*>& views) {
  for (const QPointer<QWidget>& old : m_shown) {
    // Only views absent from the new list are hidden. The guarded pointer is null for a view that
    // died with its page.
    if (old && std::find(views.begin(), views.end(), old.data()) == views.end()) old->hide();
  }
  m_shown.clear();
  int y = 0;
  for (QWidget* view : views) {
    if (!view) continue;
    // Moving a widget to another parent hides it, so show() has to come after this.
    view->setParent(m_content);
    view->move(0, y);
    view->show();
    y += view->height();
    m_shown.append(view);
  }
  // An empty or short list still leaves the content 90 high.
  m_content->resize(kWidth, std::max(y, 90));
  m_rightButton->move(kWidth - m_rightButton->width() - 20,
                      m_content->y() + m_content->height() + 12);
  resize(kWidth, m_rightButton->y() + m_rightButton->height() + 12);
}

void RecordingAssistantParent::displayViewListAndResizeOwningWindowWithAnimation(
    const std::vector<QWidget*>& views, bool resize, bool animate) {
  // Goes through the variant with options, so layoutOptions is recorded for this call too.
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
      views, kAssistantLayout_StackFromTop, resize, animate);
}

void RecordingAssistantParent::displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
    const std::vector<QWidget*>& views, int32_t options, bool, bool) {
  // The resize and animation flags are ignored: place() always resizes, and at once.
  layoutOptions = options;
  place(views);
}

void RecordingAssistantParent::setRightNavigationButtonEnableHide(const QString& titleKey, bool enable,
                                                                  bool hide) {
  // Counts every call, even one that changes nothing, so a test can tell a repeated update from
  // none.
  ++rightButtonCalls;
  rightTitle = titleKey.toStdString();
  rightEnabled = enable;
  rightHidden = hide;
  // The button shows the key itself, not its localized title.
  m_rightButton->setText(QString::fromStdString(rightTitle));
  m_rightButton->adjustSize();
  m_rightButton->setEnabled(enable);
  m_rightButton->setVisible(!hide);
}

void RecordingAssistantParent::setStatusString(const QString& text) {
  status = text;
  m_statusLabel->setText(text);
}

void RecordingAssistantParent::displayWaitingForWANUI() {
  ++waitingForWAN;
  m_specialView->setText(QStringLiteral("[plug the WAN cable into the new device]"));
  // Replaces the page's views. The swap display uses the same label, so shownViews() reports
  // "special" for both and the counters tell them apart.
  place({m_specialView});
}

// Both records are ignored; only the status text and the number of calls are kept.
void RecordingAssistantParent::displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
    const Dictionary*, const Dictionary*, const QString& statusString) {
  ++swapCalls;
  swapStatus = statusString;
  m_specialView->setText(QStringLiteral("[swap at the modem] ") + statusString);
  place({m_specialView});
}

void RecordingAssistantParent::modifyTopoUIWithTargetProductID(
    uint32_t targetProductID, int32_t targetDeviceKind, const wb::String* targetNameText,
    const wb::String* targetWifiNameText, uint32_t sourceProductID, int32_t sourceDeviceKind,
    const wb::String* sourceNameText, const wb::String* sourceWiFiNameText,
    const wb::String* connectionTypeText) {
  auto text = [](const wb::String* value) {
    return value ? QString::fromStdString(value->str()) : QString();
  };
  const QString targetName = text(targetNameText), targetWifiName = text(targetWifiNameText),
                sourceName = text(sourceNameText), sourceWiFiName = text(sourceWiFiNameText),
                connectionType = text(connectionTypeText);
  // Filled by position, so the order has to match the fields of TopologyCall.
  topology.push_back({targetProductID, targetDeviceKind, targetName, targetWifiName,
                      sourceProductID, sourceDeviceKind, sourceName, sourceWiFiName,
                      connectionType});
  // With a source product the picture reads "Old (Home)  <- Ethernet -  New"; with only a network
  // name it reads "New  - WiFi -  (Home)"; with neither it is the target name alone.
  QString picture = targetName;
  if (sourceProductID) {
    // The four texts go into a single arg() call, which substitutes in one pass, so a name
    // containing "%1" is not expanded again.
    picture = QStringLiteral("%1 (%2)  <- %3 -  %4")
                  .arg(sourceName, sourceWiFiName, connectionType, targetName);
  } else if (!sourceWiFiName.isEmpty()) {
    picture += QStringLiteral("  - %1 -  (%2)").arg(connectionType, sourceWiFiName);
  }
  m_topoView->setText(picture);
}

std::vector<std::string> RecordingAssistantParent::shownViews() const {
  std::vector<std::string> names;
  // A destroyed view keeps its place in the list as "<gone>", so the positions of the others still
  // hold.
  for (const QPointer<QWidget>& view : m_shown)
    names.push_back(view ? view->objectName().toStdString() : "<gone>");
  return names;
}

void RecordingAssistantParent::screenshot(const char* name) {
  SaveScreenshot(QString::fromUtf8(name), grab().toImage());
}

std::unique_ptr<StepByStepNSViewController> ShowPage(RecordingAssistantParent* parent, int32_t step,
                                                     const Dictionary* params) {
  std::unique_ptr<StepByStepNSViewController> page = StepByStepPageTable_CreatePage(step);
  if (!page) return page;
  // Parent and parameters come before loadView(), because loading runs awakeFromNib(), which lays
  // the page out through the parent.
  page->setParentController(parent);
  page->setInParamDict(params);
  page->loadView();
  return page;
}

void StepPagesTest::SetUp() {
  BSDeviceServices_Register();
  WVFormatter_RegisterAssistantFormatters();
  LocString_SetCurrentTable("SetupRecommendations");
}

void StepPagesTest::TearDown() {
  // Drops an attacher a test may have installed, so it does not carry over into the next test. The
  // registrations made in SetUp() are not undone.
  AssistantFieldFormatters_SetAttacher(nullptr);
  LocString_ClearCurrentTable();
}

Ref<Dictionary> StepPagesTest::Params(
    int32_t step, std::initializer_list<std::pair<const char*, wb::ValuePtr>> more) {
  Ref<Dictionary> params = Dict(more);
  // Set after `more`, so the step, mode and target given here win over entries with the same keys;
  // a test that wants another target sets it on the result.
  params->set(kSBSKey_Step, wb::MakeNumber(step));
  params->set(kSBSKey_Mode, wb::MakeNumber(kSBSMode_StepByStep));
  params->set(kSBSKey_TargetBase, Target());
  return params;
}

std::unique_ptr<StepByStepNSViewController> StepPagesTest::show(int32_t step,
                                                                const Dictionary* params) {
  auto page = ShowPage(&parent, step, params);
  // The expectation records a failure but does not stop the test, so the page answered can still
  // be null.
  EXPECT_TRUE(page && page->isViewLoaded());
  return page;
}

}  // namespace step_pages_test

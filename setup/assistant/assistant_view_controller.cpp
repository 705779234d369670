/*
 * Drives the assistant window: it turns button presses into answers for an AssistantUIController
 * and shows the pages and progress views that go with them. The constructor builds the form and
 * then the controller, with this view as its delegate; the target setters come next, and
 * autoGuessViewDidLoad hands over the targets and starts the work. A button's title key decides
 * its action and shortcut, and the handlers pick the answer from the controller's state and
 * m_currentUIConfigStep. Content changes swap views in one box, and the height difference goes to
 * the window, where layoutForHeight places box and buttons from stored margins.
 */
#include "setup/assistant/assistant_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "engines/stepbystep/sbs_setup_options.h"
#include "setup/assistant/assistant_controller_fronts.h"
#include "setup/assistant/assistant_host_wifi.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/assistant_window_geometry.h"
#include "setup/assistant/net_topo_mini_static.h"
#include "setup/assistant/password_window_controller.h"
#include "setup/assistant/step_by_step_page_table.h"
#include "setup/controllers/assistant_texts.h"
#include "ui_AssistantNSViewController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>
#include <cmath>

WB_LOG_CATEGORY_DEFINE(assistant_window, "assistant_window", kLogLevelNotice, 0);

using Navigation = AssistantNSViewController::Navigation;

namespace {

constexpr int kWindowAnimationMs = 200;
constexpr int kButtonTitlePadding = 28;  // the bezel on both sides of a button's title

}  // namespace

QString AssistantWindow_Text(const char* key) {
  return QString::fromStdString(AssistantText_Localized(key));
}

// A failed lookup gives the key itself, so a missing entry shows up as readable text and not as an
// empty label.
QString AssistantWindow_TextFromTable(const char* key, const char* table) {
  wb::Ref<wb::String> text = LocString_FromTable(key, table);
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

AssistantNSViewController::AssistantNSViewController(Services services, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::AssistantNSViewController>()),
      m_services(std::move(services)),
      m_offstage(nullptr) {
  m_ui->setupUi(this);
  // Hidden parent for content views that are not on show. They stay alive and owned by this view
  // while parked here, so a page can be brought back without being rebuilt.
  m_offstage = new QWidget(this);
  m_offstage->hide();
  // The margins are read from the untouched form, before any view or button moves, because later
  // layout works only from them. With a form 400 high and a box from 60 to 340 counted from the
  // bottom, both margins are 60.
  const BottomLeftFrame box = AssistantGeometry::frameOf(m_ui->mainContentBox);
  m_boxBottomMargin = box.y;
  m_boxTopMargin = height() - box.maxY();
  m_buttonBottomMargin = AssistantGeometry::frameOf(m_ui->rightNavButton).y;
  m_laidOutHeight = height();
  // The content box starts empty: its views come and go as pages are shown.
  moveOffstage(m_ui->mainProgressView);
  moveOffstage(m_ui->topoContainerView);
  m_ui->mainProgressSuccess->hide();
  m_ui->mainProgressText->setText(QString());
  // Each button appears once the assistant gives it a title.
  for (QPushButton* button : {m_ui->leftNavButton, m_ui->middleNavButton, m_ui->rightNavButton}) button->hide();
  // Mirrors each button about the middle of the form. In a form 500 wide, a button 100 wide at x
  // 20 goes to 500 - 20 - 100 = 380, which leaves the same 20 at the other side.
  if (UILayout_IsRightToLeft()) {
    setLayoutDirection(Qt::RightToLeft);
    for (QPushButton* button : {m_ui->leftNavButton, m_ui->middleNavButton, m_ui->rightNavButton}) {
      button->move(width() - button->x() - button->width(), button->y());
    }
  }
  // The QPointer turns a notification delivered after the view is gone into a no-op, and the
  // destructor removes the observer with the token kept here.
  m_assetsObserver = wb::NotificationCenter::Default().addObserver(
      kAssistantUIAssetsRefreshNotification, nullptr, MainThreadExecutor(),
      [self = QPointer<AssistantNSViewController>(this)](const wb::Notification& note) {
        if (self) self->uiAssetsUpdated(note);
      });
  connect(m_ui->leftNavButton, &QPushButton::clicked, this, [this] { pressed(Slot::Left); });
  connect(m_ui->middleNavButton, &QPushButton::clicked, this, [this] { pressed(Slot::Middle); });
  connect(m_ui->rightNavButton, &QPushButton::clicked, this, [this] { pressed(Slot::Right); });
  // Runs last because it passes this view to the fronts and the controller, which may then use the
  // form, the margins and the buttons.
  awakeFromNib();
}

// The controller is released in the body, while the form and the other members still exist, and
// only after its delegate is cleared, so its own teardown cannot report to a view that is half
// destroyed.
AssistantNSViewController::~AssistantNSViewController() {
  wb::NotificationCenter::Default().removeObserver(m_assetsObserver);
  // The animation acts on the window, which may outlive this view when the view is embedded in it.
  if (m_windowAnimation) m_windowAnimation->stop();
  if (m_assistantUIController) m_assistantUIController->setDelegate(nullptr);
  // The machine's fronts still name this view as their questions' delegate.
  m_assistantUIController.reset();
  m_droppedController.reset();
  m_currentStepByStepController.reset();
  m_savedLayout.reset();
  LocString_ClearCurrentTable();
}

// The constructor already calls this; the flag makes a further call harmless, where it would
// otherwise replace the running controller and resize the topology view again.
void AssistantNSViewController::awakeFromNib() {
  if (m_awake) return;
  m_awake = true;
  QWidget* topo = m_ui->topoContainerView;
  if (NetTopoMiniStaticNSView* picture = NetTopoMiniStaticNSView_New(topo)) {
    // The picture's view takes the place of the form's empty one.
    picture->widget()->setGeometry(m_ui->topoView->geometry());
    m_ui->topoView->hide();
    m_topoView = picture;
  }
  m_savedLayout.reset();
  topo->resize(topo->width(), topo->height() + 3);
  AssistantHostNetwork* network = m_services.network;
  // A network supplied by the services is only borrowed. Without one, the view creates its own and
  // keeps it in m_hostWiFi, since the controller gets just a raw pointer.
  if (!network) {
    m_hostWiFi = std::make_unique<AssistantHostWiFi>();
    network = m_hostWiFi.get();
  }
  std::unique_ptr<AssistantEngineFronts> fronts =
      m_services.fronts ? m_services.fronts(this) : std::make_unique<AssistantControllerFronts>(this);
  m_assistantUIController = std::make_unique<AssistantUIController>(std::move(fronts), network);
  m_assistantUIController->setDelegate(this);
  if (m_hostWiFi) {
    // Only the view's own Wi-Fi object gets this hook. The result can arrive after the view has
    // gone or after dropAssistantController has emptied the pointer, so both are checked.
    m_hostWiFi->setJoinCompletion([self = QPointer<AssistantNSViewController>(this)](MXPStatus status) {
      if (self && self->m_assistantUIController) self->m_assistantUIController->restoreNetworkDone(status);
    });
  }
  // Makes this the current string table for later lookups; the destructor clears it again.
  LocString_SetCurrentTable(kAssistantStringTable);
}

// This setter and the next two only store their value. The controller receives all three in
// autoGuessViewDidLoad, so they have to be called before it.
void AssistantNSViewController::setTargetBrowseRecord(const wb::Dictionary* record) {
  m_targetBrowseRecord = AssistantWindow_CopyDictionary(record);
}

// Builds a string of its own from the caller's text; null clears the stored address.
void AssistantNSViewController::setTargetMACAddress(const wb::String* address) {
  m_targetMACAddress = address ? wb::MakeString(address->str()) : nullptr;
}

void AssistantNSViewController::setTargetScanRecord(const wb::Dictionary* record) {
  m_targetScanRecord = AssistantWindow_CopyDictionary(record);
}

// Puts the window in its waiting state first, with empty top text and the outer buttons disabled,
// then passes the targets before starting, since the guess works from them. A failed start is only
// logged, and the buttons stay disabled.
void AssistantNSViewController::autoGuessViewDidLoad() {
  setAssistantTopTextRelayoutWindowContent(QString(), false);
  m_ui->leftNavButton->setEnabled(false);
  m_ui->rightNavButton->setEnabled(false);
  if (!m_assistantUIController) return;
  m_assistantUIController->setTargetMACAddress(m_targetMACAddress);
  m_assistantUIController->setTargetScanRecord(m_targetScanRecord);
  m_assistantUIController->setTargetBrowseRecord(m_targetBrowseRecord);
  const MXPStatus status = m_assistantUIController->startAutoGuess();
  if (status != 0) WB_LOG(assistant_window, kLogLevelNotice, "### assistant start: %#m\n", status);
}

QPushButton* AssistantNSViewController::leftNavButton() const { return m_ui->leftNavButton; }
QPushButton* AssistantNSViewController::middleNavButton() const { return m_ui->middleNavButton; }
QPushButton* AssistantNSViewController::rightNavButton() const { return m_ui->rightNavButton; }
HyperlinkTextField* AssistantNSViewController::topTextField() const { return m_ui->autoGuessSuggestionText; }
QWidget* AssistantNSViewController::mainContentBox() const { return m_ui->mainContentBox; }
QWidget* AssistantNSViewController::mainProgressView() const { return m_ui->mainProgressView; }
QLabel* AssistantNSViewController::mainProgressText() const { return m_ui->mainProgressText; }
QProgressBar* AssistantNSViewController::mainProgressIndicator() const { return m_ui->mainProgressIndicator; }
QLabel* AssistantNSViewController::mainProgressSuccess() const { return m_ui->mainProgressSuccess; }
QWidget* AssistantNSViewController::topoContainerView() const { return m_ui->topoContainerView; }
QWidget* AssistantNSViewController::sharedTopoView() { return m_ui->topoContainerView; }

// The list holds weak pointers, so views destroyed since they were shown are left out and the
// result can be shorter than the list last displayed.
std::vector<QWidget*> AssistantNSViewController::subviewTrackingList() const {
  std::vector<QWidget*> views;
  for (const QPointer<QWidget>& view : m_subviewTrackingList) {
    if (view) views.push_back(view);
  }
  return views;
}

// Judged from the stored scan record, so the answer follows setTargetScanRecord even after the
// controller has been started.
bool AssistantNSViewController::targetIsAccessory() const {
  return AssistantWindow_IsAccessoryKind(WiFiUtils::scanInfoDeviceKind(m_targetScanRecord.get()));
}

// --- Navigation buttons ---

namespace {

// One row of a slot's table. Rows are tried in order and a null key matches everything, so it has
// to come last.
struct ButtonRule {
  const char* key;  // null: any other key
  Navigation action;
  int key_equivalent;  // Qt key, 0 for none
};

// The same key can reach its action in different ways: "kBack" has its own row on the left, but in
// the middle it falls through to the catch-all. A new title key that needs another action must get
// a row above the null one, or it silently takes the default.
const ButtonRule kLeftRules[] = {{"kBack", Navigation::Back, 0},
                                 {"kCancel", Navigation::Cancel, Qt::Key_Escape},
                                 {nullptr, Navigation::OtherOptions, 0}};
const ButtonRule kMiddleRules[] = {{"kCancel", Navigation::Cancel, Qt::Key_Escape}, {nullptr, Navigation::Back, 0}};
// Return belongs to the right button whatever its title, so it triggers the forward action on each
// page where that button is enabled and visible.
const ButtonRule kRightRules[] = {{"kSetupNetwork", Navigation::Setup, Qt::Key_Return},
                                  {"kDone", Navigation::Done, Qt::Key_Return},
                                  {nullptr, Navigation::Continue, Qt::Key_Return}};

template <size_t N>
const ButtonRule& _RuleFor(const ButtonRule (&rules)[N], const QString& key) {
  for (const ButtonRule& rule : rules) {
    if (!rule.key || key == QLatin1String(rule.key)) return rule;
  }
  // Not reached while each table ends in a null key; it gives the function a value on every path.
  return rules[N - 1];
}

}  // namespace

void AssistantNSViewController::setLeftNavigationButtonEnableHide(const QString& titleKey, bool enable,
                                                                  bool hide) {
  setNavigationButton(Slot::Left, titleKey, enable, hide);
}

void AssistantNSViewController::setMiddleNavigationButtonEnableHide(const QString& titleKey, bool enable,
                                                                    bool hide) {
  setNavigationButton(Slot::Middle, titleKey, enable, hide);
}

void AssistantNSViewController::setRightNavigationButtonEnableHide(const QString& titleKey, bool enable,
                                                                   bool hide) {
  setNavigationButton(Slot::Right, titleKey, enable, hide);
}

// Title, action and shortcut change together here, so they cannot drift apart. They are stored
// even when the button is to be hidden; hiding or disabling it is what keeps it from being used.
void AssistantNSViewController::setNavigationButton(Slot slot, const QString& titleKey, bool enable, bool hide) {
  QPushButton* button = slot == Slot::Left ? m_ui->leftNavButton
                        : slot == Slot::Middle ? m_ui->middleNavButton
                                               : m_ui->rightNavButton;
  const ButtonRule& rule = slot == Slot::Left     ? _RuleFor(kLeftRules, titleKey)
                           : slot == Slot::Middle ? _RuleFor(kMiddleRules, titleKey)
                                                  : _RuleFor(kRightRules, titleKey);
  // The slot's number is the index. navigationOf, keyEquivalentOf and keyPressEvent rely on left
  // being 0, middle 1 and right 2.
  ButtonState& state = m_buttons[static_cast<int>(slot)];
  state.action = rule.action;
  state.key = rule.key_equivalent ? QKeySequence(rule.key_equivalent) : QKeySequence();
  button->setText(AssistantWindow_Text(titleKey.toUtf8().constData()));

  // The left button keeps its leading edge, the others their trailing edge.
  const bool rightToLeft = UILayout_PreferredWritingDirection() == 1;
  // The title's own width (the style's size hint would impose its wider minimum).
  const int fit = button->fontMetrics().horizontalAdvance(button->text()) + kButtonTitlePadding;
  // A title 90 pixels wide asks for 90 + 28 = 118; the minimum applies only when it is larger than
  // that.
  const int width = std::max<int>(kAssistantMinimumButtonWidth, fit);
  const QRect old = button->geometry();
  // The left slot keeps its left edge in left-to-right text and its right edge in right-to-left;
  // the other two do the reverse. A right button at x 380 and 100 wide that grows to 118 moves to
  // 380 + 100 - 118 = 362, so its right edge stays at 480.
  const bool keepLeftEdge = (slot == Slot::Left) != rightToLeft;
  const int x = keepLeftEdge ? old.x() : old.x() + old.width() - width;
  button->setGeometry(x, old.y(), width, old.height());
  // The middle button sits flush against the right one, so it must follow when that one changes
  // width. With the right button at 362 and a middle one 90 wide, the middle goes to 272. Titling
  // the middle button afterwards keeps the touching edge, so the two can be set in either order.
  if (slot == Slot::Right) {
    QPushButton* middle = m_ui->middleNavButton;
    const int middleX = rightToLeft ? button->x() + button->width() : button->x() - middle->width();
    middle->move(middleX, middle->y());
  }
  button->setEnabled(enable);
  button->setVisible(!hide);
}

std::optional<Navigation> AssistantNSViewController::navigationOf(const QPushButton* button) const {
  if (button == m_ui->leftNavButton) return m_buttons[0].action;
  if (button == m_ui->middleNavButton) return m_buttons[1].action;
  if (button == m_ui->rightNavButton) return m_buttons[2].action;
  return std::nullopt;
}

QKeySequence AssistantNSViewController::keyEquivalentOf(const QPushButton* button) const {
  if (button == m_ui->leftNavButton) return m_buttons[0].key;
  if (button == m_ui->middleNavButton) return m_buttons[1].key;
  if (button == m_ui->rightNavButton) return m_buttons[2].key;
  return QKeySequence();
}

void AssistantNSViewController::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter counts as Return, which is the key the rules name.
  const int key = event->key() == Qt::Key_Enter ? int(Qt::Key_Return) : event->key();
  QPushButton* const buttons[] = {m_ui->leftNavButton, m_ui->middleNavButton, m_ui->rightNavButton};
  for (int index = 0; index < 3; ++index) {
    const QKeySequence& equivalent = m_buttons[index].key;
    QPushButton* button = buttons[index];
    // Only the key is compared, not its modifiers. The first usable button from the left wins, so
    // if left and middle both hold Escape, the left one is clicked. isHidden looks at the button's
    // own flag, which differs from visibility when a parent is not shown.
    if (!equivalent.isEmpty() && equivalent[0].key() == key && button->isEnabled() && !button->isHidden()) {
      // A real click runs the same path as the mouse, through the clicked signal to pressed.
      button->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void AssistantNSViewController::pressed(Slot slot) {
  // A copy, because a handler can lead to the button being given a new title and action while this
  // call is still running.
  const std::optional<Navigation> action = m_buttons[static_cast<int>(slot)].action;
  if (!action) return;
  switch (*action) {
    case Navigation::OtherOptions: return handleOtherOptionsButton();
    case Navigation::Back: return handleBackButton();
    case Navigation::Setup: return handleSetupButton();
    case Navigation::Continue: return handleContinueButton();
    case Navigation::Done: return handleDoneButton();
    case Navigation::Cancel: return handleCancelButton();
  }
}

// --- Button actions ---

void AssistantNSViewController::handleOtherOptionsButton() {
  if (!m_assistantUIController) return;
  const MXPStatus status = m_assistantUIController->startStepByStepFromAutoGuessRecommendation();
  if (status != 0) WB_LOG(assistant_window, kLogLevelNotice, "### other options: %#m\n", status);
}

void AssistantNSViewController::handleBackButton() {
  // The raw pointer stays usable if a callback drops the controller during the call, because
  // dropAssistantController leaves the deletion to a later pass of the main loop.
  AssistantUIController* machine = m_assistantUIController.get();
  if (!machine) return;
  // Going back is reported as a cancelled prompt, through the call that fits the state. In other
  // states the press does nothing.
  switch (machine->state()) {
    case kAssistantUIState_StepByStep:
      return machine->presentUIForStepByStepNextStepResultWithOptions(kMXPStatus_PromptCancelled, nullptr);
    case kAssistantUIState_ConfigPrompt:
      return machine->showUIConfigPromptResultWithOptions(kMXPStatus_PromptCancelled, nullptr);
    case kAssistantUIState_Verifying:
      return machine->presentUIForConnectionVerificationResultWithOptions(kMXPStatus_PromptCancelled, nullptr);
    default:
      return;
  }
}

void AssistantNSViewController::handleSetupButton() {
  AssistantUIController* machine = m_assistantUIController.get();
  if (!machine) return;
  // Null when no page is current; the answer is then passed on as null.
  const wb::Dictionary* answer = m_currentStepByStepController ? m_currentStepByStepController->outResultsDict() : nullptr;
  switch (machine->state()) {
    case kAssistantUIState_ConfigPrompt: {
      if (m_currentUIConfigStep == kAssistantConfigStep_GuestNetwork) {
        wb::Ref<wb::Dictionary> options;
        // The options are taken from the page's answer before the page is released, and the answer
        // is not used after that. Finding nothing to set counts as success; any other failure goes
        // to the controller as it is.
        MXPStatus status = SBSEngine_CopyGuestNetworkSetupOptions(answer, &options);
        if (status == kMXPStatus_NotFound) status = 0;  // nothing to set
        m_currentStepByStepController.reset();
        machine->showUIConfigPromptResultWithOptions(status, options.get());
      }
      presentSetupProgressView();
      m_currentUIConfigStep = 0;
      return;
    }
    case kAssistantUIState_StepByStep:
      return machine->presentUIForStepByStepNextStepResultWithOptions(0, answer);
    case kAssistantUIState_RecommendationShown: {
      const MXPStatus status = machine->startSetupFromAutoGuessRecommendation(answer);
      // The recommendation page stays up on failure, with the error in the top text, so the user
      // can press again or choose something else.
      if (status != 0) {
        WB_LOG(assistant_window, kLogLevelNotice, "### setup from the recommendation: %#m\n", status);
        setAssistantTopTextRelayoutWindowContent(AssistantWindow_Text("kSetup_SetupRecommendationErrorGeneric"), true);
      }
      return;
    }
    default:
      return;
  }
}

void AssistantNSViewController::handleContinueButton() {
  AssistantUIController* machine = m_assistantUIController.get();
  if (!machine) return;
  switch (machine->state()) {
    case kAssistantUIState_StepByStep:
      // Disabled before the answer is handed over, so a second press cannot answer the same
      // question while the step is being worked on. The next setNavigationButton call for each
      // button decides whether it is enabled again.
      m_ui->rightNavButton->setEnabled(false);
      m_ui->middleNavButton->setEnabled(false);
      return machine->presentUIForStepByStepNextStepResultWithOptions(
          0, m_currentStepByStepController ? m_currentStepByStepController->outResultsDict() : nullptr);
    case kAssistantUIState_ConfigPrompt:
      // Diagnostics is the step whose settings are collected here; the reference keeps them alive
      // for the length of the call.
      if (m_currentUIConfigStep == kAssistantConfigStep_Diagnostics) {
        wb::Ref<wb::Dictionary> settings = diagnosticsPageSettings();
        machine->showUIConfigPromptResultWithOptions(0, settings.get());
      }
      presentSetupProgressView();
      m_currentUIConfigStep = 0;
      return;
    case kAssistantUIState_Verifying:
      // The step tells which question Continue answers. The two plug or reset steps answer that
      // the problem was not handled, PPPoE sends the settings typed on its page, and the cabling
      // step answers with the held status and keeps its page instead of showing progress.
      switch (m_currentUIConfigStep) {
        case kAssistantConfigStep_PlugInEthernet:
        case kAssistantConfigStep_ResetBroadband:
          machine->presentUIForConnectionVerificationResultWithOptions(kMXPStatus_NotHandled, nullptr);
          presentSetupProgressView();
          break;
        case kAssistantConfigStep_PPPoE: {
          wb::Ref<wb::Dictionary> settings = pppoePageSettings();
          machine->presentUIForConnectionVerificationResultWithOptions(0, settings.get());
          presentSetupProgressView();
          break;
        }
        case kAssistantConfigStep_SwapCabling:
          machine->presentUIForConnectionVerificationResultWithOptions(kAssistantStatus_Held, nullptr);
          break;
        default:
          break;
      }
      m_currentUIConfigStep = 0;
      return;
    default:
      return;
  }
}

void AssistantNSViewController::handleDoneButton() {
  if (!m_assistantUIController) return;
  const MXPStatus status = m_assistantUIController->doneWithAssistant(false);
  // A held status means the end is not reported from here; any other result, success or failure,
  // is passed on at once.
  if (status != kAssistantStatus_Held) doneWithAssistantResult(status);
}

void AssistantNSViewController::handleCancelButton() {
  // All three buttons go dead before anything else, so no further press can reach the controller
  // while it is being cancelled.
  m_ui->leftNavButton->setEnabled(false);
  m_ui->middleNavButton->setEnabled(false);
  m_ui->rightNavButton->setEnabled(false);
  if (!m_assistantUIController) return;
  // Both calls are made whatever the first one returns. The cancelled result is reported here only
  // if neither is held; one held status is enough to leave the report out.
  const MXPStatus cancelled = m_assistantUIController->cancelCurrentAssistantState(true);
  const MXPStatus done = m_assistantUIController->doneWithAssistant(false);
  if (cancelled != kAssistantStatus_Held && done != kAssistantStatus_Held) doneWithAssistantResult(kMXPStatus_Cancelled);
}

// --- Question hooks ---

void AssistantNSViewController::showUIConfigPromptPreHook() {
  // Saves the texts that a question may overwrite. Empty ones are not stored, so the later restore
  // leaves that label alone instead of blanking it.
  const QString top = m_ui->autoGuessSuggestionText->text();
  const QString progress = m_ui->mainProgressText->text();
  if (!top.isEmpty()) m_storedUIState[kStoredAutoGuessSuggestionText] = top;
  if (!progress.isEmpty()) m_storedUIState[kStoredMainProgressText] = progress;
}

void AssistantNSViewController::showUIConfigPromptPostHook() {
  // Restoring the top text goes through setStatusString, because its height affects the window;
  // the progress text is simply set. Clearing the store keeps a later call from bringing back old
  // texts.
  if (!m_storedUIState.empty()) {
    auto top = m_storedUIState.find(kStoredAutoGuessSuggestionText);
    if (top != m_storedUIState.end()) setStatusString(top->second);
    auto progress = m_storedUIState.find(kStoredMainProgressText);
    if (progress != m_storedUIState.end()) m_ui->mainProgressText->setText(progress->second);
    m_storedUIState.clear();
  }
  m_currentUIConfigStep = 0;
}

// --- Top text ---

void AssistantNSViewController::setStatusString(const QString& text) {
  setAssistantTopTextRelayoutWindowContent(text, false);
}

void AssistantNSViewController::setStatusStringWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
    const QString& address, const QString& linkText, const QString& format, bool relayout) {
  setAssistantTopTextWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(address, linkText, format,
                                                                                        relayout);
}

void AssistantNSViewController::setAssistantTopTextRelayoutWindowContent(const QString& text, bool animate) {
  HyperlinkTextField* field = m_ui->autoGuessSuggestionText;
  // Plain text shows characters such as < literally. It is set on every call because the hyperlink
  // version writes to the same field.
  field->setTextFormat(Qt::PlainText);
  field->setText(text);
  // The field must have its new height before the relayout, which measures the gap from the
  // field's bottom edge.
  RomanOnlyTextField::sizeToFitVerticallyMaintainingTop(field, true);
  relayoutWindowContentForTopTextDisplayAndAnimate(animate);
}

void AssistantNSViewController::setAssistantTopTextWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
    const QString& address, const QString& linkText, const QString& format, bool animate) {
  HyperlinkTextField* field = m_ui->autoGuessSuggestionText;
  field->substituteHyperlinkWithURLDescriptionInFormatString(address, linkText, format);
  RomanOnlyTextField::sizeToFitVerticallyMaintainingTop(field, true);
  relayoutWindowContentForTopTextDisplayAndAnimate(animate);
}

void AssistantNSViewController::relayoutWindowContentForTopTextDisplayAndAnimate(bool animate) {
  // A resize still under way would give positions from the middle of the animation, so it is
  // brought to its end before anything is measured.
  finishWindowAnimation();
  const BottomLeftFrame text = AssistantGeometry::frameOf(m_ui->autoGuessSuggestionText);
  const BottomLeftFrame box = AssistantGeometry::frameOf(m_ui->mainContentBox);
  // Measured from the bottom, this is the space between the text's lower edge and the top of the
  // box. If the text grows by 16, the gap falls 16 short, and both the top margin and the window
  // gain 16, so the box keeps its height. A gap of exactly zero is left as it is.
  const double gap = text.y - box.maxY();
  if (gap == 0 || gap == kAssistantTopTextGap) return;
  const double difference = kAssistantTopTextGap - gap;
  // The box keeps its size and its distance from the bottom: the window grows above it.
  m_boxTopMargin += difference;
  resizeOwningWindowBy(difference, animate);
}

// --- Content layout ---

void AssistantNSViewController::displayViewListAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views,
                                                                                  bool resize, bool animate) {
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(views, kAssistantLayout_StackFromTop, resize,
                                                                 animate);
}

void AssistantNSViewController::displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
    const std::vector<QWidget*>& views, int32_t options, bool resize, bool animate) {
  replaceSubviewsInViewNewSubviewsLayoutOptionsAndResizeOwningWindowWithAnimation(m_ui->mainContentBox, views,
                                                                                  options, resize, animate);
}

void AssistantNSViewController::replaceSubviewsInViewNewSubviewsLayoutOptionsAndResizeOwningWindowWithAnimation(
    QWidget* container, const std::vector<QWidget*>& views, int32_t options, bool resize, bool animate) {
  // These requests are refused whole: the views already on show stay and the window keeps its
  // size. Centring takes a single view.
  if (!container || views.empty()) return;
  if ((options & kAssistantLayout_CentreOne) && views.size() > 1) return;
  finishWindowAnimation();
  const double containerHeight = container->height();
  double position = 0;
  if (options & kAssistantLayout_CentreOne) {
    const double viewHeight = views.front()->height();
    // A view 121 high in a container of 300 starts at floor(179 / 2) = 89 from the bottom. One
    // that is taller than the container starts at 0.
    position = containerHeight > viewHeight ? std::floor((containerHeight - viewHeight) / 2) : 0;
  } else if (options & kAssistantLayout_StackFromTop) {
    position = containerHeight;
  }
  auto tracked = [this](const QWidget* view) {
    return std::any_of(m_subviewTrackingList.begin(), m_subviewTrackingList.end(),
                       [view](const QPointer<QWidget>& kept) { return kept == view; });
  };
  // Parks the views that are not wanted any more. Those in both lists keep their parent, which
  // avoids hiding and showing them again.
  for (const QPointer<QWidget>& view : m_subviewTrackingList) {
    if (view && std::find(views.begin(), views.end(), view.data()) == views.end()) moveOffstage(view);
  }
  // Views stacked from the top keep their distance from the box's top as the
  // window resizes; views stacked from the bottom keep theirs from the bottom.
  const bool keepsBottom = !(options & kAssistantLayout_StackFromTop);
  // Positions count from the bottom. In a container of 300, views of 80 and 120 stacked from the
  // top land at 220 and 100; stacked from the bottom they land at 0 and 80. The total is 200
  // either way.
  double total = 0;
  for (QWidget* view : views) {
    if (!view) continue;
    const double height = view->height();
    total += height;
    if (options & kAssistantLayout_StackFromTop) position -= height;
    if (!tracked(view) || view->parentWidget() != container) view->setParent(container);
    // layoutForHeight reads this mark on each later resize, so it is renewed every time a view is
    // placed.
    view->setProperty(kAssistantKeepsBottomDistance, keepsBottom);
    AssistantGeometry::setOrigin(view, 0, position);
    // Needed even for a view that was visible before, because setParent hides a widget.
    view->show();
    if (!(options & kAssistantLayout_StackFromTop)) position += height;
  }
  // Replaced only now, since the parking pass and the tracked check need the previous list.
  m_subviewTrackingList.assign(views.begin(), views.end());
  if (resize) {
    // The change can be negative. With a container of 300, a total of 200 and a minimum no greater
    // than that, the window shrinks by 100. This comes last because the positions above were
    // worked out for the old container height.
    const double minimum =
        (options & kAssistantLayout_SmallMinimum) ? kAssistantLayout_SmallMinimumHeight : kAssistantLayout_MinimumHeight;
    resizeOwningWindowBy(std::max(total, minimum) - containerHeight, animate);
  }
}

void AssistantNSViewController::moveOffstage(QWidget* view) {
  // A view that is already parked is left alone.
  if (!view || view->parentWidget() == m_offstage) return;
  view->hide();
  view->setParent(m_offstage);
}

void AssistantNSViewController::resizeOwningWindowBy(double heightDelta, bool animate) {
  // Without a height change no layout runs from here, and no animation is created.
  if (heightDelta == 0) return;
  QWidget* window = this->window();
  const QRect target = AssistantGeometry::windowFrameResizedKeepingTop(window->geometry(), heightDelta);
  // Only a visible window is animated. On this path the contents are laid out from resizeEvent as
  // the view's height changes, and the animation deletes itself once it stops.
  if (animate && window->isVisible()) {
    auto* animation = new QPropertyAnimation(window, "geometry", this);
    animation->setDuration(kWindowAnimationMs);
    animation->setStartValue(window->geometry());
    animation->setEndValue(target);
    m_windowAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  window->setGeometry(target);
  // An embedded view is made to fill the window right away, and the layout is called directly,
  // because Qt holds back the resize event of a hidden widget and callers may measure straight
  // afterwards.
  if (window != this) setGeometry(0, 0, window->width(), window->height());
  layoutForHeight(height());
}

void AssistantNSViewController::finishWindowAnimation() {
  if (!m_windowAnimation) return;
  QPropertyAnimation* animation = m_windowAnimation;
  // Jumping to the full duration applies the final geometry and stops the animation, so callers
  // can measure as if the resize had been immediate.
  animation->setCurrentTime(animation->duration());
  QWidget* window = this->window();
  if (window != this) setGeometry(0, 0, window->width(), window->height());
  layoutForHeight(height());
}

void AssistantNSViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutForHeight(height());
}

void AssistantNSViewController::layoutForHeight(int height) {
  // The height alone is not enough to skip the work: a new top margin has to move the box even
  // when the height is the same.
  if (height == m_laidOutHeight && m_ui->mainContentBox->y() == int(std::lround(m_boxTopMargin))) return;
  m_laidOutHeight = height;
  QWidget* box = m_ui->mainContentBox;
  const int oldBoxHeight = box->height();
  // A height of 400 with margins of 60 and 60 gives a box of 280; at 450 it is 330. The lower
  // limit keeps a very small window from giving a negative height.
  const int boxHeight = std::max(0, int(std::lround(height - m_boxTopMargin - m_boxBottomMargin)));
  box->setGeometry(box->x(), int(std::lround(m_boxTopMargin)), box->width(), boxHeight);
  const int grown = boxHeight - oldBoxHeight;
  if (grown != 0) {
    // Qt counts y from the top, so views stacked from the top stay put by themselves. The marked
    // ones move by the growth: when the box goes from 280 to 330, they go 50 down and keep their
    // distance from the bottom.
    for (QObject* child : box->children()) {
      auto* view = qobject_cast<QWidget*>(child);
      if (view && view->property(kAssistantKeepsBottomDistance).toBool()) view->move(view->x(), view->y() + grown);
    }
  }
  for (QPushButton* button : {m_ui->leftNavButton, m_ui->middleNavButton, m_ui->rightNavButton}) {
    // Turns the bottom margin into a y from the top: at height 450, with a margin of 20 and a
    // button 32 high, it is 398.
    button->move(button->x(), int(std::lround(height - m_buttonBottomMargin - button->height())));
  }
}

// --- Progress views ---

void AssistantNSViewController::showProgressViewWithTopology(bool withTopology, bool resize, bool animate) {
  if (withTopology) {
    displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
        {m_ui->topoContainerView, m_ui->mainProgressView}, kAssistantLayout_StackFromTop, resize, animate);
  } else {
    // Without the topology picture there is less to show, so the smaller minimum height applies.
    displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
        {m_ui->mainProgressView}, kAssistantLayout_StackFromTop | kAssistantLayout_SmallMinimum, resize, animate);
  }
}

void AssistantNSViewController::presentMainProgressView() {
  // An accessory gets neither a usable left button nor the topology picture, and its middle button
  // is left as it was. For other targets Cancel stays usable during the work. The right button is
  // visible but disabled in both cases.
  const bool accessory = targetIsAccessory();
  if (accessory) {
    setLeftNavigationButtonEnableHide("kOtherOptions", false, true);
  } else {
    setMiddleNavigationButtonEnableHide("kCancel", true, false);
  }
  setRightNavigationButtonEnableHide("kSetupNetwork", false, false);
  showProgressViewWithTopology(!accessory, true, false);
  m_ui->mainProgressIndicator->show();
  m_ui->mainProgressText->show();
  m_ui->mainProgressSuccess->hide();
}

void AssistantNSViewController::presentSetupProgressView() {
  setLeftNavigationButtonEnableHide("kOtherOptions", false, true);
  // Hidden and disabled, so Escape has no effect through this button either, although the shortcut
  // is still stored.
  setMiddleNavigationButtonEnableHide("kCancel", false, true);
  setRightNavigationButtonEnableHide("kDone", false, false);
  m_ui->mainProgressIndicator->show();
  m_ui->mainProgressText->show();
  // The kind comes from the base station the controller holds as unconfigured, not from the stored
  // scan record that presentMainProgressView goes by.
  const wb::Dictionary* unconfigured = AssistantWindow_UnconfiguredBaseStation(m_assistantUIController.get());
  const bool accessory = AssistantWindow_IsAccessoryKind(WiFiUtils::scanInfoDeviceKind(unconfigured));
  showProgressViewWithTopology(!accessory, true, true);
}

void AssistantNSViewController::showSuccessUI() { m_ui->mainProgressSuccess->show(); }

void AssistantNSViewController::changeStepByStepControllerForStep(int32_t step) {
  // The assignment releases the previous page even when no new one can be made. The current page
  // is then null, and the handlers answer without page results.
  m_currentStepByStepController = StepByStepPageTable_CreatePage(step);
  if (!m_currentStepByStepController) {
    WB_LOG(assistant_window, kLogLevelNotice, "### no page for step %d\n", step);
    return;
  }
  m_currentStepByStepController->setParentController(this);
}

void AssistantNSViewController::dropAssistantController() {
  if (!m_assistantUIController) return;
  // Cleared first, so the controller cannot call this view while it waits to be deleted.
  m_assistantUIController->setDelegate(nullptr);
  // The machine is often in its own callback here: it goes at the end of this pass of the main loop.
  m_droppedController = std::move(m_assistantUIController);
  // The move above already left m_assistantUIController null, so button presses do nothing from
  // now on. If the view is destroyed before the queued call runs, Qt discards the call and the
  // destructor releases the controller.
  QMetaObject::invokeMethod(this, [this] { m_droppedController.reset(); }, Qt::QueuedConnection);
}

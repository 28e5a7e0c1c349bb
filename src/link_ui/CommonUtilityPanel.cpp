/*
 * Shows the instrument's LCD and buzzer settings in an overlay, checks the times the user types
 * and sends the values back. Open fills the controls through ReadAndShowSettings and ShowValue; Ok
 * checks both times, hides the overlay and hands the values to ApplyUtilitySettings.
 * CheckTimeEntry does the range check when an entry loses the focus, on Return and once more on
 * Ok. A failure on leaving sets InputError in the shared form state, and Ok does nothing while
 * that is set. The flags hiding_ and checkingTime_ keep focus changes made by the panel itself
 * from starting another check.
 */
#include "link_ui/CommonUtilityPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace qvt {

namespace {

constexpr int kTimeEntryMaxLength = 5;
// These two follow the order of the ON, OFF list in BuildControls, so item indexes can be compared
// and set directly.
constexpr int kSoundOnItem = 0;
constexpr int kSoundOffItem = 1;

// Digits and one decimal separator; ',' only where the user's locale writes
// it, so a typed number never means something else than it reads.
class BuzzTimeValidator final : public QValidator {
 public:
  BuzzTimeValidator(const FormState& state, QObject* parent) : QValidator(parent), state_(state) {}

  State validate(QString& input, int&) const override {
    int separators = 0;
    for (QChar c : input) {
      // isDigit also accepts the digits of other scripts; the bound keeps it to ASCII.
      if (c.isDigit() && c.unicode() < 0x80) continue;
      const bool separator = c == u'.' || (c == u',' && state_.CommaDecimalLocale);
      // "12.5" passes with one separator; "1.2.5" is refused at the second.
      if (!separator || ++separators > 1) return Invalid;
    }
    // Empty text and a lone separator pass as well, so the user can clear and retype; judging the
    // value is left to CheckBuzzTime.
    return Acceptable;
  }

 private:
  // Held by reference, so a change of CommaDecimalLocale counts from the next keystroke. The state
  // must outlive the entry.
  const FormState& state_;
};

QComboBox* MakeList(const QString& name, const QStringList& items, int initial, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(items);
  list->setCurrentIndex(initial);
  return list;
}

QLineEdit* MakeTimeEntry(const QString& name, const FormState& state, QWidget* parent) {
  auto* entry = new QLineEdit(QStringLiteral("0.5"), parent);
  entry->setObjectName(name);
  entry->setAlignment(Qt::AlignCenter);
  entry->setMaxLength(kTimeEntryMaxLength);
  // The entry is the validator's parent and deletes it.
  entry->setValidator(new BuzzTimeValidator(state, entry));
  return entry;
}

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // A click must not first "leave" a time entry: Ok runs the time checks
  // itself, and Cancel discards the entries anyway.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

bool IsLeavingWithinWindow(const QFocusEvent* event) {
  // Switching to another application or opening a pop-up is no leaving.
  return event->reason() != Qt::ActiveWindowFocusReason &&
         event->reason() != Qt::PopupFocusReason;
}

}  // namespace

CommonUtilityPanel::CommonUtilityPanel(FormState& state, CommandChannel& channel,
                                       Dialogs& dialogs, QWidget* parent)
    : QFrame(parent), state_(state), channel_(channel), dialogs_(dialogs) {
  setObjectName(QStringLiteral("CommonUtilityPanel"));
  setFixedSize(kWidth, kHeight);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  BuildControls();
  // Qt shows child widgets along with their parent unless they were hidden explicitly, so this
  // keeps the overlay away until Open.
  hide();
}

void CommonUtilityPanel::BuildControls() {
  auto* title = new QLabel(QStringLiteral("Common Utility Setting"), this);
  title->setAlignment(Qt::AlignCenter);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  title->setFont(titleFont);

  auto* lcd = new QGroupBox(QStringLiteral("LCD"), this);
  // Index 4 shows contrast 5 until a value read from the instrument replaces it.
  LCDContrast = MakeList(QStringLiteral("LCDContrast"),
                         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                          QStringLiteral("7"), QStringLiteral("8")},
                         4, lcd);
  LCDBright = MakeList(QStringLiteral("LCDBright"),
                       {QStringLiteral("DARK"), QStringLiteral("BRIGHT")}, 1, lcd);
  auto* lcdLayout = new QGridLayout(lcd);
  lcdLayout->addWidget(new QLabel(QStringLiteral("LCD Contrast :"), lcd), 0, 0);
  lcdLayout->addWidget(LCDContrast, 0, 1);
  lcdLayout->addWidget(new QLabel(QStringLiteral("LCD Brightness :"), lcd), 1, 0);
  lcdLayout->addWidget(LCDBright, 1, 1);

  auto* buzzer = new QGroupBox(QStringLiteral("BUZZER"), this);
  const QStringList onOff{QStringLiteral("ON"), QStringLiteral("OFF")};
  BuzzPassSoundSet = MakeList(QStringLiteral("BuzzPassSoundSet"), onOff, kSoundOnItem, buzzer);
  BuzzFailSoundSet = MakeList(QStringLiteral("BuzzFailSoundSet"), onOff, kSoundOnItem, buzzer);
  BuzzPassSoundTime = MakeTimeEntry(QStringLiteral("BuzzPassSoundTime"), state_, buzzer);
  BuzzFailSoundTime = MakeTimeEntry(QStringLiteral("BuzzFailSoundTime"), state_, buzzer);
  auto* buzzerLayout = new QGridLayout(buzzer);
  buzzerLayout->addWidget(new QLabel(QStringLiteral("Pass Sound :"), buzzer), 0, 0);
  buzzerLayout->addWidget(BuzzPassSoundSet, 0, 1);
  buzzerLayout->addWidget(new QLabel(QStringLiteral("Time :"), buzzer), 0, 2);
  buzzerLayout->addWidget(BuzzPassSoundTime, 0, 3);
  buzzerLayout->addWidget(new QLabel(QStringLiteral("Fail Sound :"), buzzer), 1, 0);
  buzzerLayout->addWidget(BuzzFailSoundSet, 1, 1);
  buzzerLayout->addWidget(new QLabel(QStringLiteral("Time :"), buzzer), 1, 2);
  buzzerLayout->addWidget(BuzzFailSoundTime, 1, 3);

  CommonUtilityOkBtn = MakeButton(QStringLiteral("CommonUtilityOkBtn"), QStringLiteral("Ok"), this);
  CommonUtilityCancelBtn =
      MakeButton(QStringLiteral("CommonUtilityCancelBtn"), QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CommonUtilityOkBtn);
  buttons->addWidget(CommonUtilityCancelBtn);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(lcd);
  layout->addWidget(buzzer);
  layout->addLayout(buttons);

  connect(CommonUtilityOkBtn, &QPushButton::clicked, this,
          &CommonUtilityPanel::CommonUtilityOkBtnClick);
  connect(CommonUtilityCancelBtn, &QPushButton::clicked, this,
          &CommonUtilityPanel::CommonUtilityCancelBtnClick);
  connect(BuzzPassSoundSet, &QComboBox::currentIndexChanged, this,
          &CommonUtilityPanel::BuzzPassSoundSetChange);
  connect(BuzzFailSoundSet, &QComboBox::currentIndexChanged, this,
          &CommonUtilityPanel::BuzzFailSoundSetChange);
  // The filter sees the focus and key events of both entries before the entries do.
  BuzzPassSoundTime->installEventFilter(this);
  BuzzFailSoundTime->installEventFilter(this);
}

bool CommonUtilityPanel::Open() {
  if (state_.TestRunning || !state_.Connected) return false;
  // Centred in the owner: an 800 by 600 owner puts the overlay at x = (800 - 332) / 2 = 234 and y
  // = (600 - 290) / 2 = 155. Without an owner the position is left alone.
  if (QWidget* owner = parentWidget())
    move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
  show();
  raise();
  emit PagesEnabledRequested(false);
  // Off line nothing in the overlay can be used.
  if (ReadAndShowSettings() == UtilityReadStatus::LineClosed) HideOverlay();
  // Also reached after a closed line has hidden the overlay again, so true does not mean that it
  // is still visible.
  return true;
}

void CommonUtilityPanel::CommonUtilityOkBtnClick() {
  // Any pending range error in the window, not only ours, blocks Ok.
  if (state_.InputError) return;
  // An error in the pass time returns before the fail time is looked at, so the user gets one
  // range message at a time.
  const std::optional<double> passTime = CheckTimeEntry(BuzzPassSoundTime, TimeCheckTrigger::Leave);
  if (!passTime) return;
  const std::optional<double> failTime = CheckTimeEntry(BuzzFailSoundTime, TimeCheckTrigger::Leave);
  if (!failTime) return;

  UtilitySettings values;
  // The settings count from 1 and the lists from 0: contrast index 4 is sent as 5, and BRIGHT at
  // index 1 as 2.
  values.contrast = LCDContrast->currentIndex() + 1;
  values.brightness = LCDBright->currentIndex() + 1;
  values.passSoundOn = BuzzPassSoundSet->currentIndex() == kSoundOnItem;
  values.passTime = *passTime;
  values.failSoundOn = BuzzFailSoundSet->currentIndex() == kSoundOnItem;
  values.failTime = *failTime;

  // The values have been taken from the controls by now, so the overlay can go and the pages be
  // released before the settings are applied.
  HideOverlay();
  ApplyUtilitySettings(channel_, values);
}

void CommonUtilityPanel::CommonUtilityCancelBtnClick() {
  // Off line there is nothing to read back; asking would only repeat the
  // off-line message.
  if (state_.Connected) ReadAndShowSettings();
  // The entries are given up with the overlay, and so is their range error. If the flag stayed
  // set, Ok would refuse to run at the next opening until a time had been accepted.
  state_.InputError = false;
  HideOverlay();
}

void CommonUtilityPanel::HideOverlay() {
  // Hiding takes the focus from a time entry. Without the flag that focus-out could start a range
  // check and put up a warning box for an overlay that is going away.
  hiding_ = true;
  hide();
  hiding_ = false;
  // The connection may have been lost while the overlay was open, so the pages follow its present
  // state and stay locked off line.
  emit PagesEnabledRequested(state_.Connected);
}

UtilityReadStatus CommonUtilityPanel::ReadAndShowSettings() {
  UtilitySettings values;
  const UtilityReadResult result = ReadUtilitySettings(channel_, values);
  // True for a value whose reply could not be used; its control then keeps what it showed before.
  auto skipped = [&result](UtilityValue value) {
    for (const UnusableReply& unusable : result.skipped)
      if (unusable.value == value) return true;
    return false;
  };
  for (const UtilityCommand& command : UtilityCommands()) {
    // When the read ended early, result.value is where it stopped. That control and the ones later
    // in the command order are left untouched, as values holds nothing read for them.
    if (result.status != UtilityReadStatus::Complete && command.value == result.value) break;
    if (!skipped(command.value)) ShowValue(command.value, values);
  }
  // The warnings come after the good values are shown, one for each skipped reply.
  for (const UnusableReply& unusable : result.skipped)
    dialogs_.ShowWarning(UnusableReplyMessage(unusable.value, unusable.reply), state_.MsgCaption);
  // A closed line has been reported by the channel already.
  if (result.status == UtilityReadStatus::ReplyUnusable)
    dialogs_.ShowWarning(UnusableReplyMessage(result.value, result.reply), state_.MsgCaption);
  return result.status;
}

// Puts one value into its control. Contrast and brightness count from 1 and the list items from 0,
// so contrast 8 selects index 7.
void CommonUtilityPanel::ShowValue(UtilityValue value, const UtilitySettings& values) {
  switch (value) {
    case UtilityValue::Contrast:
      LCDContrast->setCurrentIndex(values.contrast - 1);
      return;
    case UtilityValue::Brightness:
      LCDBright->setCurrentIndex(values.brightness - 1);
      return;
    case UtilityValue::PassSound:
      BuzzPassSoundSet->setCurrentIndex(values.passSoundOn ? kSoundOnItem : kSoundOffItem);
      // setCurrentIndex emits nothing when the index stays the same; this call brings the time
      // entry's enabled state in line in either case.
      BuzzPassSoundSetChange();
      return;
    case UtilityValue::FailSound:
      BuzzFailSoundSet->setCurrentIndex(values.failSoundOn ? kSoundOnItem : kSoundOffItem);
      BuzzFailSoundSetChange();
      return;
    case UtilityValue::PassTime:
      BuzzPassSoundTime->setText(BuzzTimeEntryText(values.passTime));
      return;
    case UtilityValue::FailTime:
      BuzzFailSoundTime->setText(BuzzTimeEntryText(values.failTime));
      return;
  }
}

void CommonUtilityPanel::BuzzPassSoundSetChange() {
  // The entry keeps its text while disabled, and Ok still checks that time and passes it on.
  BuzzPassSoundTime->setEnabled(BuzzPassSoundSet->currentIndex() == kSoundOnItem);
}

void CommonUtilityPanel::BuzzFailSoundSetChange() {
  BuzzFailSoundTime->setEnabled(BuzzFailSoundSet->currentIndex() == kSoundOnItem);
}

std::optional<double> CommonUtilityPanel::CheckTimeEntry(QLineEdit* entry,
                                                         TimeCheckTrigger trigger) {
  // Both triggers show the range message, but only Leave touches InputError; a check started by
  // Return leaves the flag as it was.
  const BuzzTimeCheck check = CheckBuzzTime(entry->text(), state_.CommaDecimalLocale);
  if (check.verdict == BuzzTimeVerdict::OutOfRange) {
    // Neither the box nor taking the focus back is the user leaving another entry.
    checkingTime_ = true;
    dialogs_.ShowWarning(kBuzzTimeRangeMessage, state_.MsgCaption);
    if (trigger == TimeCheckTrigger::Leave) state_.InputError = true;
    // checkingTime_ must stay set until the focus is back, or the focus changes made here would be
    // taken for the user leaving an entry. Selecting the text lets the next keystroke replace it.
    entry->setFocus(Qt::OtherFocusReason);
    entry->selectAll();
    checkingTime_ = false;
    return std::nullopt;
  }
  // The entry shows one decimal, and that is what will be sent.
  entry->setText(BuzzTimeEntryText(check.seconds));
  // Every verdict except OutOfRange gets here, but only an accepted time clears an earlier error.
  if (check.verdict == BuzzTimeVerdict::Accepted && trigger == TimeCheckTrigger::Leave)
    state_.InputError = false;
  return check.seconds;
}

void CommonUtilityPanel::BuzzTimeExit(QLineEdit* entry) {
  // The returned time is not needed here; the check works through the message, the corrected text
  // and InputError.
  CheckTimeEntry(entry, TimeCheckTrigger::Leave);
}

void CommonUtilityPanel::BuzzTimeKeyDown(QLineEdit* entry) {
  if (!CheckTimeEntry(entry, TimeCheckTrigger::Enter)) return;
  // Return confirms the value without moving on. After a failed check CheckTimeEntry has already
  // put the focus back.
  entry->setFocus(Qt::OtherFocusReason);
}

bool CommonUtilityPanel::eventFilter(QObject* watched, QEvent* event) {
  auto* entry = qobject_cast<QLineEdit*>(watched);
  // A failed cast gives null, which matches neither entry, so other objects go to the base class.
  if (entry != BuzzPassSoundTime && entry != BuzzFailSoundTime)
    return QFrame::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    // Only a real move to another place in the window counts as leaving: not a focus change made
    // by a running check, by hiding the overlay, by another application or by a pop-up.
    if (!checkingTime_ && !hiding_ && isVisible() &&
        IsLeavingWithinWindow(static_cast<QFocusEvent*>(event)))
      BuzzTimeExit(entry);
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !checkingTime_) {
      BuzzTimeKeyDown(entry);
      // The key is used up here, so the line edit does not act on it as well.
      return true;
    }
  }
  // A focus-out is passed on even after a check, because the line edit has to handle it too.
  return QFrame::eventFilter(watched, event);
}

}  // namespace qvt

/*
 * Builds the test page and connects it to the run. The page owns the controls, the grid's model,
 * the run controller and the saving helper, and hands itself to the controller as its view:
 * clicks, keys and grid input go to the controller, which sets buttons, highlight, focus and loop
 * text through the short methods at the end. A start passes the page's own checks before it
 * reaches the controller. The journal is wrapped so that the page learns of the end of a run and
 * prepares the serial entry for the next device.
 */
#include "run_ui/TestStatusPage.h"

#include "run_ui/DeviceEntries.h"

#include "run/LoopEntry.h"
#include "run_ui/HeaderStrip.h"
#include "run_ui/ResultGridModel.h"
#include "run_ui/ResultGridView.h"
#include "run_ui/RunColours.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace qvt {

namespace {

// Shown until a model is accepted, and again after ResetForOffline.
const QString kInitialModelCaption = QStringLiteral("QVT-4000");

// Entry i is the first content of ModeInfLab(i + 1), in page coordinates; ShowModelLabels later
// replaces text and place to suit the model.
struct InitialLabel {
  const char* caption;
  int left;
  int top;
};
constexpr InitialLabel kInitialLabels[] = {
    {"AC / DC Withstanding Voltage", 716, 22},
    {"Insulation Resistance / Ground Bond", 716, 44},
    {"Tester", 982, 30},
};

const QString kDutSerialMissing = QStringLiteral("Enter the DUT serial number before Start.");

// Sized in pixels because the page is laid out at fixed pixel positions; a point size would grow
// with the screen's resolution and overrun them.
QFont PixelFont(int pixels, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The "#rrggbb" form that a style sheet accepts.
QString ColourName(const QColor& colour) { return colour.name(QColor::HexRgb); }

QPushButton* MakeButton(QWidget* parent, const QString& text, const QColor& colour, const QRect& at) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(at);
  button->setFont(PixelFont(20, true));
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; "
                                       "border: 2px outset #808080; border-radius: 6px; }"
                                       "QPushButton:pressed { border-style: inset; }"
                                       "QPushButton:disabled { color: #707070; }")
                            .arg(ColourName(colour)));
  return button;
}

}  // namespace

TestStatusPage::TestStatusPage(FormState& state, CommandChannel& channel, Dialogs& dialogs,
                               const StepTable& steps, std::function<void()> armStepTimer,
                               std::function<void(const QByteArray&)> showReceived, QWidget* parent)
    : QWidget(parent), state_(state), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TestStatusPanel"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, runcolour::kPanel);
  p.setColor(QPalette::WindowText, runcolour::kLabelText);
  setPalette(p);
  setFont(PixelFont(13, false));
  setMinimumSize(1266, 540);

  // The controls come before the controller, which receives this page as its view and can only
  // work on controls that exist. The connections below need both.
  BuildHeader();
  BuildTestMode();
  BuildResultGrid();
  BuildButtons();
  // Beside "Test Mode", where the page had room: no control moves. The
  // rest of the band (x 740..1260) holds the operator station's verdict and
  // shift counters.
  Device = new DeviceEntries(this);
  Device->setGeometry(456, 84, 280, 66);
  connect(Device, &DeviceEntries::DutSerialEntered, this, [this] {
    // A dutScan_ that returns true has dealt with the scan, and the focus stays where it left it.
    // Otherwise the focus moves to Start, and the next Enter starts the run through the event
    // filter.
    if (dutScan_ && dutScan_()) return;
    StartBtn->setFocus();
  });

  RunView& view = *this;
  controller_ = std::make_unique<RunController>(state, channel, dialogs, steps, results_, view,
                                                std::move(armStepTimer), std::move(showReceived));
  // Saving gets a callback that puts the focus back on the page.
  saving_ = std::make_unique<ResultSaving>(state, dialogs, results_, [this] { FocusStatusPanel(); });

  connect(StartBtn, &QPushButton::clicked, this, [this] { StartClicked(); });
  // Keyboard only: the scan's Enter moves here, the next Enter starts.
  StartBtn->installEventFilter(this);
  connect(StopBtn, &QPushButton::clicked, this, [this] { controller_->StopBtnClick(); });
  connect(MeasSaveBtn, &QPushButton::clicked, this, [this] { saving_->MeasSaveBtnClick(); });
  connect(ClearTestResultBtn, &QPushButton::clicked, this,
          [this] { controller_->ClearTestResultBtnClick(); });
  TestResultGrid->onMouseDown = [this](int row, int column, bool left) {
    controller_->TestResultGridMouseDown(row, column, left);
  };
  TestResultGrid->onKeyDown = [this](int key) { controller_->TestResultGridKeyDown(key); };
  TestResultGrid->onClick = [this](int row) { controller_->TestResultGridClick(row); };

  // The first display: buttons as the controller wants them, the idle highlight, and the first
  // data row selected if the table has one.
  ShowButtons(controller_->Buttons());
  SetRunSelection(false);
  SelectResultRow(1);
}

TestStatusPage::~TestStatusPage() {
  // The model observes the table; it must go before the table does.
  TestResultGrid->setModel(nullptr);
  model_.reset();
}

void TestStatusPage::BuildHeader() {
  // Created first, so the logo and labels, its later siblings, are stacked above it. They are
  // children of the page, not of the strip, and their positions are page coordinates.
  auto* strip = new HeaderStrip(this);
  strip->setGeometry(6, 4, 1254, 76);
  auto* logo = new HeaderLogo(this);
  logo->setGeometry(22, 12, 180, 60);

  TypeModeNoLab = new QLabel(kInitialModelCaption, this);
  TypeModeNoLab->setObjectName(QStringLiteral("TypeModeNoLab"));
  TypeModeNoLab->setFont(PixelFont(48, true));
  TypeModeNoLab->setAlignment(Qt::AlignCenter);
  TypeModeNoLab->setGeometry(250, 8, 440, 68);

  // Pointers to the members, so that one loop can create the three labels and store each in its
  // own member.
  QLabel** labels[] = {&ModeInfLab1, &ModeInfLab2, &ModeInfLab3};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromLatin1(kInitialLabels[i].caption), this);
    label->setObjectName(QStringLiteral("ModeInfLab%1").arg(i + 1));
    label->setFont(PixelFont(14, true));
    label->move(kInitialLabels[i].left, kInitialLabels[i].top);
    // The label is as large as its text; a new text needs the same call or it would be cut off.
    label->adjustSize();
    *labels[i] = label;
  }
  for (QLabel* label : {TypeModeNoLab, ModeInfLab1, ModeInfLab2, ModeInfLab3}) {
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, runcolour::kLabelText);
    label->setPalette(lp);
  }
}

void TestStatusPage::BuildTestMode() {
  TestModeGroupBox = new QGroupBox(QStringLiteral("Test Mode"), this);
  TestModeGroupBox->setObjectName(QStringLiteral("TestModeGroupBox"));
  TestModeGroupBox->setGeometry(8, 84, 440, 66);

  TestModeRadio = new QGroupBox(QStringLiteral("TestResult"), TestModeGroupBox);
  TestModeRadio->setObjectName(QStringLiteral("TestModeRadio"));
  TestModeRadio->setGeometry(10, 16, 230, 44);
  SingleRadio = new QRadioButton(QStringLiteral("Single"), TestModeRadio);
  SingleRadio->setGeometry(12, 18, 90, 22);
  SequenceRadio = new QRadioButton(QStringLiteral("Sequence"), TestModeRadio);
  SequenceRadio->setGeometry(112, 18, 110, 22);
  // The two buttons exclude each other because they share a parent, so SingleMode needs to look at
  // Single alone.
  SequenceRadio->setChecked(true);

  auto* loopLabel = new QLabel(QStringLiteral("Loop "), TestModeGroupBox);
  loopLabel->setGeometry(252, 30, 60, 22);
  loopLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LoopEdit = new QLineEdit(kDefaultLoopText, TestModeGroupBox);
  LoopEdit->setObjectName(QStringLiteral("LoopEdit"));
  LoopEdit->setGeometry(316, 28, 100, 26);
  // Up to five digits, at most 99999. The validator keeps other characters out but lets an empty
  // text and 0 through; checking the value is left to the controller when the entry is left.
  LoopEdit->setMaxLength(5);
  LoopEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LoopEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), LoopEdit));
  // The filter sees focus loss and keys before the entry does.
  LoopEdit->installEventFilter(this);

  for (QWidget* w : std::initializer_list<QWidget*>{TestModeGroupBox, TestModeRadio, SingleRadio,
                                                     SequenceRadio, loopLabel}) {
    QPalette wp = w->palette();
    wp.setColor(QPalette::WindowText, runcolour::kLabelText);
    wp.setColor(QPalette::ButtonText, runcolour::kLabelText);
    w->setPalette(wp);
  }
}

void TestStatusPage::BuildResultGrid() {
  TestResultGroupBox = new QGroupBox(QStringLiteral("Test Result"), this);
  TestResultGroupBox->setObjectName(QStringLiteral("TestResultGroupBox"));
  TestResultGroupBox->setGeometry(6, 152, 1256, 318);
  QPalette gp = TestResultGroupBox->palette();
  gp.setColor(QPalette::WindowText, runcolour::kLabelText);
  TestResultGroupBox->setPalette(gp);

  TestResultGrid = new ResultGridView(TestResultGroupBox);
  TestResultGrid->setObjectName(QStringLiteral("TestResultGrid"));
  TestResultGrid->setGeometry(6, 20, 1244, 292);
  model_ = std::make_unique<ResultGridModel>(results_);
  // The model must be attached before ApplyLayout, which sets the width of existing columns.
  TestResultGrid->setModel(model_.get());
  TestResultGrid->ApplyLayout();
}

void TestStatusPage::BuildButtons() {
  // The row ends at 476 + 54 = 530, inside the page's minimum height of 540, with 70 pixels
  // between neighbouring buttons.
  constexpr int top = 476;
  constexpr int height = 54;
  StartBtn = MakeButton(this, QStringLiteral("Start"), runcolour::kStartButton, {40, top, 220, height});
  StopBtn = MakeButton(this, QStringLiteral("Stop"), runcolour::kStopButton, {330, top, 220, height});
  MeasSaveBtn = MakeButton(this, QStringLiteral("Save"), runcolour::kSaveButton, {620, top, 220, height});
  ClearTestResultBtn = MakeButton(this, QStringLiteral("Clear Test Result"), runcolour::kClearButton,
                                  {910, top, 300, height});
  StartBtn->setObjectName(QStringLiteral("StartBtn"));
  StopBtn->setObjectName(QStringLiteral("StopBtn"));
  MeasSaveBtn->setObjectName(QStringLiteral("MeasSaveBtn"));
  ClearTestResultBtn->setObjectName(QStringLiteral("ClearTestResultBtn"));
}

// Watches two controls. Events of the loop entry are reported to the controller and still reach
// the entry; Enter on Start is consumed and becomes a click.
bool TestStatusPage::eventFilter(QObject* watched, QEvent* event) {
  // The range check shows a box, which itself takes the focus from the entry.
  if (watched == LoopEdit && !checkingLoop_) {
    if (event->type() == QEvent::FocusOut) {
      // Set around the call so that the focus loss caused by a box inside the check does not start
      // a second check within the first.
      checkingLoop_ = true;
      controller_->LoopEditExit();
      checkingLoop_ = false;
    } else if (event->type() == QEvent::KeyPress) {
      checkingLoop_ = true;
      // Called before the entry handles the key, so LoopText does not yet contain a digit just
      // typed. Guarded as above, since this call may open a box as well.
      controller_->LoopEditKeyDown(static_cast<QKeyEvent*>(event)->key());
      checkingLoop_ = false;
    }
  }
  // A push button takes Space only; at the station Enter on Start starts.
  if (watched == StartBtn && event->type() == QEvent::KeyPress && StartBtn->isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      StartBtn->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Forwards to the station's journal and learns when a run has ended.
class TestStatusPage::EndOfRunJournal final : public RunJournal {
 public:
  // `next` is not owned and may be null: events are then not forwarded, but `ended` is still
  // called after a run.
  EndOfRunJournal(RunJournal* next, std::function<void()> ended) : next_(next), ended_(std::move(ended)) {}
  void RunStarted(const RunOpening& opening) override {
    if (next_) next_->RunStarted(opening);
  }
  void RowFinished(const RunRow& row) override {
    if (next_) next_->RowFinished(row);
  }
  void RunEnded(const RunClosing& closing) override {
    if (next_) next_->RunEnded(closing);
    // Last, so the station's journal has handled the closing before the serial entry is emptied or
    // selected.
    ended_();
  }
  void StepStarted(const StepUnderTest& position) override {
    if (next_) next_->StepStarted(position);
  }

 private:
  RunJournal* next_;
  std::function<void()> ended_;
};

// Wraps the journal even when it is null, so the serial entry is prepared after a run in either
// case. The controller is given a plain pointer to a wrapper the page owns, so replacing the
// wrapper and handing over the new one belong together.
void TestStatusPage::SetJournal(RunJournal* journal, const RunContextSource* context) {
  journal_ = std::make_unique<EndOfRunJournal>(journal, [this] {
    // Where a serial is required, it is emptied, and the next start without a new scan is refused.
    // Otherwise the old serial stays, selected, and a scan overwrites it.
    if (dutSerialRequired_) Device->ClearDutSerial();
    else Device->SelectDutSerial();
  });
  controller_->SetJournal(journal_.get(), context);
}

// Asks in a fixed order: the guard, the serial number, the refusal text, then the controller.
// While a run is active the page's own checks are skipped, and the click goes straight to the
// controller.
void TestStatusPage::StartClicked() {
  // Unlike the checks below, the guard is asked even when no parameters are loaded. When it
  // returns false the page shows no message of its own.
  if (startGuard_ && !state_.TestRunning && !startGuard_()) {
    Device->DutEdit->setFocus();
    return;
  }
  // Only a start that would run asks for the device; the controller's own
  // checks (loaded, already running) come first as they always did.
  if (dutSerialRequired_ && state_.ParamsLoaded && !state_.TestRunning && Device->DutSerial().isEmpty()) {
    dialogs_.ShowWarning(kDutSerialMissing, state_.MsgCaption);
    Device->DutEdit->setFocus();
    return;
  }
  if (startRefusal_ && state_.ParamsLoaded && !state_.TestRunning) {
    const QString refusal = startRefusal_();
    // An empty text means no objection; any other text is shown as the reason.
    if (!refusal.isEmpty()) {
      dialogs_.ShowWarning(refusal, state_.MsgCaption);
      Device->DutEdit->setFocus();
      return;
    }
  }
  controller_->StartBtnClick();
  // A box refused the start: the next scan belongs in the serial entry.
  if (!state_.TestRunning) Device->DutEdit->setFocus();
}

void TestStatusPage::QVTComRxChar(int count) { controller_->QVTComRxChar(count); }
void TestStatusPage::StepTimerTimer() { controller_->StepTimerTimer(); }
bool TestStatusPage::IsRunning() const { return controller_->IsRunning(); }

void TestStatusPage::ResetForOffline() {
  // The controller is reset first, then the caption of the last accepted model gives way to the
  // initial one.
  controller_->ResetForOffline();
  SetModelCaption(kInitialModelCaption);
}

void TestStatusPage::SetModelCaption(const QString& caption) { TypeModeNoLab->setText(caption); }

// Labels are counted from 1; another index gives null, which SetFunctionLabel ignores.
QLabel* TestStatusPage::FunctionLabel(int index) const {
  switch (index) {
    case 1: return ModeInfLab1;
    case 2: return ModeInfLab2;
    case 3: return ModeInfLab3;
    default: return nullptr;
  }
}

void TestStatusPage::SetFunctionLabel(int index, const QString& caption, const QPoint& position,
                                      bool visible) {
  QLabel* label = FunctionLabel(index);
  if (!label) return;
  // An empty caption keeps the label's text and place, and the call then only shows or hides it.
  if (!caption.isEmpty()) {
    label->setText(caption);
    label->move(position);
    label->adjustSize();
  }
  label->setVisible(visible);
}

void TestStatusPage::ShowModelLabels(const AcceptedModel& model) {
  SetModelCaption(QString::fromLatin1(model.name));
  auto place = [this](int index, const LabelPlacement& at, bool visible) {
    SetFunctionLabel(index, at.caption, QPoint(at.left, at.top), visible);
  };
  place(1, model.label1, true);
  // The second label is optional. A model without one hides it, and the next model that has one
  // shows it again, because `place` passes true.
  if (model.label2)
    place(2, *model.label2, true);
  else
    ModeInfLab2->hide();
  place(3, model.label3, true);
}

void TestStatusPage::ShowButtons(const RunButtons& buttons) {
  StartBtn->setEnabled(buttons.start);
  StopBtn->setEnabled(buttons.stop);
  MeasSaveBtn->setEnabled(buttons.save);
  ClearTestResultBtn->setEnabled(buttons.clear);
  // Disabling the group box disables the mode buttons and the loop entry inside it as well.
  TestModeGroupBox->setEnabled(buttons.testMode);
}

void TestStatusPage::SetRunSelection(bool running) { TestResultGrid->SetRunSelection(running); }
// The row counts from 1 for the first data row; the grid ignores one it does not have.
void TestStatusPage::SelectResultRow(int row) { TestResultGrid->SelectGridRow(row); }
// Disables every control on the page at once. When the page is enabled again, Qt leaves those
// disabled that ShowButtons had switched off individually.
void TestStatusPage::SetStatusPanelEnabled(bool enabled) { setEnabled(enabled); }
void TestStatusPage::FocusResultGrid() { TestResultGrid->setFocus(); }
void TestStatusPage::FocusStatusPanel() { setFocus(); }
void TestStatusPage::FocusLoopEdit() { LoopEdit->setFocus(); }
// The text as typed, possibly empty; turning it into a number is up to the caller.
QString TestStatusPage::LoopText() const { return LoopEdit->text(); }
void TestStatusPage::SetLoopText(const QString& text) { LoopEdit->setText(text); }
bool TestStatusPage::SingleMode() const { return SingleRadio->isChecked(); }

}  // namespace qvt

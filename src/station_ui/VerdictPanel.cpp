/*
 * Shows where a run stands, or how it ended, as one large word beside three lines of text. Clear,
 * ShowProgress and ShowVerdict each rebuild shown_ from nothing, pass it to the labels, recolour
 * the panel, repaint at once and emit Changed for a second view. The labels may hold shortened
 * text, so shown_ and failureLine_ keep the full wording for the tooltip, the getters and the
 * refit in resizeEvent.
 */
#include "station_ui/VerdictPanel.h"

#include "run_ui/RunColours.h"
#include "station_ui/StationLook.h"
#include "station_ui/TextFit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qvt {

namespace {
const QColor kIdleBackground(32, 32, 32);
const QColor kIdleText(150, 150, 150);
const QString kNoVerdict = QStringLiteral("\u2013");
// The largest size tried; SetVerdictText goes below it for words that do not fit.
constexpr int kVerdictPixels = 46;
constexpr int kVerdictWidth = 122;
// Kept clear on each side of the verdict, so no glyph touches the edge.
constexpr int kVerdictInkMargin = 3;
// A word much longer than four letters is set this small rather than cut.
constexpr int kSmallestVerdictPixels = 6;
}  // namespace

QString StepProgressLine(const StepUnderTest& position) {
  return QStringLiteral("Testing step %1 of %2").arg(position.step).arg(position.stepCount);
}

// A run of one loop gives an empty line, as "Loop 1 of 1" would tell nothing.
QString LoopProgressLine(const StepUnderTest& position) {
  if (position.loopCount <= 1) return {};
  return QStringLiteral("Loop %1 of %2").arg(position.loop).arg(position.loopCount);
}

VerdictPanel::VerdictPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("VerdictPanel"));
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  // Without this the Window colour set by Paint would not be filled in behind the labels.
  setAutoFillBackground(true);

  verdictLabel = new QLabel(this);
  verdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
  verdictLabel->setFont(StationFont(kVerdictPixels, true));
  verdictLabel->setAlignment(Qt::AlignCenter);
  verdictLabel->setFixedWidth(kVerdictWidth);
  serialLabel = new QLabel(this);
  serialLabel->setObjectName(QStringLiteral("VerdictSerialLabel"));
  serialLabel->setFont(StationFont(13, true));
  failureLabel = new QLabel(this);
  failureLabel->setObjectName(QStringLiteral("VerdictFailureLabel"));
  failureLabel->setFont(StationFont(13, true));
  detailLabel = new QLabel(this);
  detailLabel->setObjectName(QStringLiteral("VerdictDetailLabel"));
  detailLabel->setFont(StationFont(11, false));
  // The Ignored width keeps a long serial or failure from widening the panel; SetElided shortens
  // the text to the width there is.
  for (QLabel* label : {serialLabel, failureLabel, detailLabel})
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  text->addWidget(serialLabel);
  text->addWidget(failureLabel);
  text->addWidget(detailLabel);
  text->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 4, 2);
  layout->addWidget(verdictLabel);
  layout->addLayout(text, 1);
  // Must come last: it writes to all four labels and reads the margins of the layout.
  Clear();
}

// Only the two window colours are replaced in the current palette. Each label is given the same
// palette, so its text changes together with the background.
void VerdictPanel::Paint(const QColor& background, const QColor& text) {
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
  for (QLabel* label : {verdictLabel, serialLabel, failureLabel, detailLabel}) label->setPalette(p);
}

// The label's room comes from the panel's own height, which is known before
// the layout has placed the label.
void VerdictPanel::SetVerdictText(const QString& text) {
  const QMargins margins = layout()->contentsMargins();
  // With a frame width of 1 and margins of 2 above and below, a panel 60 high leaves 60 - 2 - 4 =
  // 54 pixels. The lower bound of 1 keeps the height positive while the panel is still tiny.
  const int height = std::max(1, this->height() - 2 * frameWidth() - margins.top() - margins.bottom());
  const QSize room(kVerdictWidth - 2 * kVerdictInkMargin, height);
  // The search starts from the full size each time, not from the label's present font, so a short
  // word after a long one grows back.
  verdictLabel->setFont(StationFont(
      FittingPixelSize(StationFont(kVerdictPixels, true), text, room, kVerdictPixels, kSmallestVerdictPixels),
      true));
  verdictLabel->setText(text);
}

void VerdictPanel::Clear() {
  failureLine_.clear();
  // Resetting the whole struct leaves verdict empty and nothing of the previous run behind.
  shown_ = {};
  shown_.verdictText = kNoVerdict;
  SetVerdictText(kNoVerdict);
  ShowLines();
  setToolTip({});
  Paint(kIdleBackground, kIdleText);
  // A Start blocks the window in its first exchanges: show the change now.
  repaint();
  emit Changed();
}

// The verdict stays a dash on the idle colours while a run goes on. An empty serial gives an empty
// line here, whereas ShowVerdict says that there is none.
void VerdictPanel::ShowProgress(const StepUnderTest& position, const QString& dutSerial) {
  failureLine_.clear();
  shown_ = {};
  shown_.verdictText = kNoVerdict;
  shown_.serialLine = dutSerial.isEmpty() ? QString() : QStringLiteral("DUT: ") + dutSerial;
  shown_.headline = StepProgressLine(position);
  shown_.detail = LoopProgressLine(position);
  SetVerdictText(kNoVerdict);
  ShowLines();
  setToolTip(shown_.serialLine);
  Paint(kIdleBackground, kIdleText);
  // The step's exchanges block the window: show where the run stands now.
  repaint();
  emit Changed();
}

void VerdictPanel::ShowVerdict(RunVerdict verdict, const QString& dutSerial,
                               const std::optional<StepFailure>& failure) {
  switch (verdict) {
    case RunVerdict::Pass: Paint(runcolour::kVerdictPass, runcolour::kVerdictText); break;
    case RunVerdict::Fail: Paint(runcolour::kVerdictNotPass, runcolour::kVerdictText); break;
    case RunVerdict::Stop: Paint(runcolour::kVerdictStop, runcolour::kVerdictText); break;
    case RunVerdict::Error: Paint(runcolour::kVerdictError, runcolour::kVerdictText); break;
    case RunVerdict::Incomplete: Paint(kIdleBackground, kIdleText); break;
  }
  shown_ = {};
  // An incomplete run looks like the idle panel and leaves shown_.verdict empty, so a second view
  // sees no verdict either.
  if (verdict != RunVerdict::Incomplete) shown_.verdict = verdict;
  shown_.verdictText = verdict == RunVerdict::Incomplete ? kNoVerdict : RunVerdictText(verdict);
  SetVerdictText(shown_.verdictText);
  shown_.serialLine = dutSerial.isEmpty() ? QStringLiteral("DUT: (no serial)") : QStringLiteral("DUT: ") + dutSerial;
  // A failure passed along with another verdict than Fail is not shown.
  const bool failed = failure && verdict == RunVerdict::Fail;
  failureLine_ = failed ? FailureLine(*failure) : QString();
  // The failure is copied and its detail cleared, so FailureLine yields just the first part, such
  // as "Step 2 Leak: high". The detail goes on the line below, while failureLine_ keeps both
  // together.
  StepFailure headline = failed ? *failure : StepFailure{};
  headline.detail.clear();
  shown_.headline = failed ? FailureLine(headline) : QString();
  shown_.detail = failed ? failure->detail : QString();
  ShowLines();
  setToolTip(failureLine_.isEmpty() ? shown_.serialLine : shown_.serialLine + u'\n' + failureLine_);
  repaint();
  emit Changed();
}

// Placed or resized after its text was set: fitted and elided anew.
void VerdictPanel::resizeEvent(QResizeEvent* event) {
  // The texts come from shown_, so a panel that grows gets back the letters it had elided.
  QFrame::resizeEvent(event);
  SetVerdictText(shown_.verdictText);
  ShowLines();
}

void VerdictPanel::ShowLines() {
  SetElided(serialLabel, shown_.serialLine);
  SetElided(failureLabel, shown_.headline);
  SetElided(detailLabel, shown_.detail);
}

// Long serials and failures end in "…" rather than being cut off; the
// tooltip has them whole.
void VerdictPanel::SetElided(QLabel* label, const QString& text) {
  // The width beside the verdict: a panel 400 wide leaves 400 - 122 - 12 = 266 pixels. At least 40
  // are assumed, so a very narrow panel still gets some text to show.
  const int room = std::max(40, width() - kVerdictWidth - 12);
  label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, room));
}

// The verdict is scaled and not elided, so its label holds the full word; the other two getters
// read the stored text instead.
QString VerdictPanel::VerdictText() const { return verdictLabel->text(); }
QString VerdictPanel::SerialText() const { return shown_.serialLine; }
QString VerdictPanel::FailureText() const { return failureLine_; }

}  // namespace qvt

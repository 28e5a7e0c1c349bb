#include "station_ui/VerdictPanel.h"

#include "run_ui/RunColours.h"
#include "station_ui/StationLook.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qvt {

namespace {
const QColor kIdleBackground(32, 32, 32);
const QColor kIdleText(150, 150, 150);
constexpr int kVerdictPixels = 46;
}  // namespace

VerdictPanel::VerdictPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("VerdictPanel"));
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setAutoFillBackground(true);

  verdictLabel = new QLabel(this);
  verdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
  verdictLabel->setFont(StationFont(kVerdictPixels, true));
  verdictLabel->setAlignment(Qt::AlignCenter);
  verdictLabel->setFixedWidth(122);
  serialLabel = new QLabel(this);
  serialLabel->setObjectName(QStringLiteral("VerdictSerialLabel"));
  serialLabel->setFont(StationFont(13, true));
  failureLabel = new QLabel(this);
  failureLabel->setObjectName(QStringLiteral("VerdictFailureLabel"));
  failureLabel->setFont(StationFont(13, true));
  detailLabel = new QLabel(this);
  detailLabel->setObjectName(QStringLiteral("VerdictDetailLabel"));
  detailLabel->setFont(StationFont(11, false));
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
  Clear();
}

void VerdictPanel::Paint(const QColor& background, const QColor& text) {
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
  for (QLabel* label : {verdictLabel, serialLabel, failureLabel, detailLabel}) label->setPalette(p);
}

void VerdictPanel::Clear() {
  failureLine_.clear();
  serialText_.clear();
  verdictLabel->setFont(StationFont(kVerdictPixels, true));
  verdictLabel->setText(QStringLiteral("\u2013"));
  serialLabel->clear();
  failureLabel->clear();
  detailLabel->clear();
  setToolTip({});
  Paint(kIdleBackground, kIdleText);
  // A Start blocks the window in its first exchanges: show the change now.
  repaint();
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
  const QString text = verdict == RunVerdict::Incomplete ? QStringLiteral("\u2013") : RunVerdictText(verdict);
  // Four letters fill the field; a longer word ("ERROR") is set smaller
  // rather than cut.
  int pixels = kVerdictPixels;
  while (pixels > 20 && QFontMetrics(StationFont(pixels, true)).horizontalAdvance(text) >
                            verdictLabel->width() - 4)
    pixels -= 2;
  verdictLabel->setFont(StationFont(pixels, true));
  verdictLabel->setText(text);
  serialText_ = dutSerial.isEmpty() ? QStringLiteral("DUT: (no serial)") : QStringLiteral("DUT: ") + dutSerial;
  SetElided(serialLabel, serialText_);
  const bool failed = failure && verdict == RunVerdict::Fail;
  failureLine_ = failed ? FailureLine(*failure) : QString();
  StepFailure headline = failed ? *failure : StepFailure{};
  headline.detail.clear();
  SetElided(failureLabel, failed ? FailureLine(headline) : QString());
  SetElided(detailLabel, failed ? failure->detail : QString());
  setToolTip(failureLine_.isEmpty() ? serialText_ : serialText_ + u'\n' + failureLine_);
  repaint();
}

// Long serials and failures end in "…" rather than being cut off; the
// tooltip has them whole.
void VerdictPanel::SetElided(QLabel* label, const QString& text) {
  const int room = std::max(40, width() - verdictLabel->width() - 12);
  label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, room));
}

QString VerdictPanel::VerdictText() const { return verdictLabel->text(); }
QString VerdictPanel::SerialText() const { return serialText_; }
QString VerdictPanel::FailureText() const { return failureLine_; }

}  // namespace qvt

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
}  // namespace

VerdictPanel::VerdictPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("VerdictPanel"));
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setAutoFillBackground(true);

  verdictLabel = new QLabel(this);
  verdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
  verdictLabel->setFont(StationFont(46, true));
  verdictLabel->setAlignment(Qt::AlignCenter);
  verdictLabel->setMinimumWidth(140);
  serialLabel = new QLabel(this);
  serialLabel->setObjectName(QStringLiteral("VerdictSerialLabel"));
  serialLabel->setFont(StationFont(15, true));
  failureLabel = new QLabel(this);
  failureLabel->setObjectName(QStringLiteral("VerdictFailureLabel"));
  failureLabel->setFont(StationFont(13, true));
  failureLabel->setWordWrap(true);
  failureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  text->addWidget(serialLabel);
  text->addWidget(failureLabel, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 6, 2);
  layout->addWidget(verdictLabel);
  layout->addLayout(text, 1);
  Clear();
}

void VerdictPanel::Paint(const QColor& background, const QColor& text) {
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
  for (QLabel* label : {verdictLabel, serialLabel, failureLabel}) label->setPalette(p);
}

void VerdictPanel::Clear() {
  failureLine_.clear();
  verdictLabel->setText(QStringLiteral("\u2013"));
  serialLabel->clear();
  failureLabel->clear();
  failureLabel->setToolTip({});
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
    case RunVerdict::Incomplete: Paint(kIdleBackground, kIdleText); break;
  }
  verdictLabel->setText(verdict == RunVerdict::Incomplete ? QStringLiteral("\u2013")
                                                          : RunVerdictText(verdict));
  serialLabel->setText(dutSerial.isEmpty() ? QStringLiteral("DUT: (no serial)")
                                           : QStringLiteral("DUT: ") + dutSerial);
  failureLine_ = failure && verdict == RunVerdict::Fail ? FailureLine(*failure) : QString();
  failureLabel->setText(failureLine_);
  failureLabel->setToolTip(failureLine_);
  repaint();
}

QString VerdictPanel::VerdictText() const { return verdictLabel->text(); }
QString VerdictPanel::SerialText() const { return serialLabel->text(); }
QString VerdictPanel::FailureText() const { return failureLine_; }

}  // namespace qvt

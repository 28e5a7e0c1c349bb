/*
 * Reports a load as a bar redrawn on one terminal line or, when the output is no terminal, as one
 * line per step. LoadStarting has to come first, since elapsed times count from its clock. Quiet
 * mode shows no progress, yet pending events still run at each step.
 */
#include "cli/LoadProgressPrinter.h"

#include <QCoreApplication>

namespace qvt::cli {

QString FormatDuration(qint64 milliseconds) {
  // Whole seconds, rounded down, with a negative time taken as 0: 3725900 ms gives 1:02:05 and
  // 59999 ms gives 0:59.
  const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
  const qint64 h = seconds / 3600;
  const qint64 m = (seconds / 60) % 60;
  const qint64 s = seconds % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString FormatProgressBar(int done, int total, qint64 elapsedMs, int barWidth) {
  // A total of at least 1 keeps the bar's division from dividing by zero.
  total = std::max(total, 1);
  done = std::clamp(done, 0, total);
  // With 3 of 10 steps done after 6000 ms and a width of 20, 6 places are filled and 6000 * 7 / 3
  // = 14000 ms are left, shown as 0:14.
  const int filled = barWidth * done / total;
  const QString bar = QString(filled, u'#') + QString(barWidth - filled, u'-');
  // Nothing to estimate from before the first step is done.
  const QString left =
      done == 0 ? QStringLiteral("-:--") : FormatDuration(elapsedMs * (total - done) / done);
  const int digits = static_cast<int>(QString::number(total).size());
  return QStringLiteral("[%1] %2/%3 steps  %4 elapsed  %5 left")
      .arg(bar)
      .arg(done, digits)
      .arg(total)
      .arg(FormatDuration(elapsedMs), left);
}

LoadProgressPrinter::LoadProgressPrinter(int stepCount, bool terminal,
                                         std::function<bool()> stopRequested, std::FILE* out)
    : stepCount_(stepCount), terminal_(terminal), stopRequested_(std::move(stopRequested)), out_(out) {}

void LoadProgressPrinter::LoadStarting() { clock_.start(); }

void LoadProgressPrinter::Draw(int done) {
  if (terminal_) {
    std::fputs(("\r" + FormatProgressBar(done, stepCount_, clock_.elapsed())).toLocal8Bit().constData(), out_);
    barShown_ = true;
  }
  std::fflush(out_);
}

void LoadProgressPrinter::EndBarLine() {
  // Does nothing without an open bar, so HidePanel followed by a failed LoadEnded gives one line
  // end, not two.
  if (!barShown_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  barShown_ = false;
}

void LoadProgressPrinter::StepStarting(int step) {
  if (quiet_) {
    // nothing shown
  } else if (terminal_) {
    // The step that is starting is not done yet, so the bar counts only those before it.
    Draw(step - 1);
  } else {
    std::fprintf(out_, "loading step %d of %d\n", step, stepCount_);
    std::fflush(out_);
  }
  // As the loading panel repaints once per step, pending events run here:
  // a stop signal is heard between steps.
  QCoreApplication::processEvents();
}

// A warning follows on its own line, not after the bar.
void LoadProgressPrinter::HidePanel() { EndBarLine(); }

void LoadProgressPrinter::SelectFailedField(int, int, int) {}

void LoadProgressPrinter::LoadEnded(bool failed) {
  if (!failed && !quiet_) {
    if (terminal_) {
      Draw(stepCount_);
    } else {
      std::fprintf(out_, "loaded %d steps in %s\n", stepCount_,
                   FormatDuration(clock_.elapsed()).toLatin1().constData());
    }
  }
  EndBarLine();
}

bool LoadProgressPrinter::StopRequested() { return stopRequested_ && stopRequested_(); }

}  // namespace qvt::cli

/*
 * Turns a run's result rows into the words the operator reads: FirstFailure picks the earliest
 * failed row, DescribeFailedRow explains it, and FailureLine joins the parts into one line. The
 * instrument's failure code decides what is reported; the row's own limits add the detail, and
 * name the failure when there is no code.
 */
#include "station/RunOutcome.h"

#include "run/Reading.h"

#include <array>

namespace qvt {

namespace {

struct FailureCode {
  const char* code;
  const char* what;
};

// The codes the instrument puts into "FAIL(...)", in the operator's words.
constexpr std::array<FailureCode, 6> kFailureCodes = {{
    {"HI", "high"},
    {"HIGH", "high"},
    {"LO", "low"},
    {"LOW", "low"},
    {"ARC", "arc"},
    {"GFI", "ground fault"},
}};

const QString kNoMeasurement = QStringLiteral("no measurement");

// Trimmed text of one column. The index is not checked here, so the caller must pass a column the
// row has.
QString Cell(const RunRow& row, int column) {
  return row.cells[static_cast<std::size_t>(column)].trimmed();
}

// Compares the judged reading with the limits of its own row.
void JudgeAgainstLimits(const RunRow& row, StepFailure* failure) {
  const std::optional<Reading>& reading = row.ReadingOf(kResultMeasured2);
  if (!reading) return;
  // The limits are the step's settings as the row copied them.
  const auto hi = ReadingFromText(Cell(row, kResultHiSet), reading->quantity);
  const auto lo = ReadingFromText(Cell(row, kResultLoSet), reading->quantity);
  const QString shown = reading->text.trimmed();
  // A limit that is missing, unreadable or not above zero counts as not set. The reading is
  // converted to the limit's unit first, so 25.3 mA against Hi_Set 20.0 mA gives "high"; a reading
  // equal to the limit is no violation.
  if (hi && hi->value && *hi->value > 0) {
    const auto inHiUnit = reading->In(hi->unit);
    if (inHiUnit && *inHiUnit > *hi->value) {
      // A word taken from the code stays; the comparison fills it in only when no code was given.
      if (failure->what.isEmpty()) failure->what = QStringLiteral("high");
      failure->detail = shown + QStringLiteral(" > Hi_Set ") + Cell(row, kResultHiSet);
      return;
    }
  }
  if (lo && lo->value && *lo->value > 0) {
    const auto inLoUnit = reading->In(lo->unit);
    if (inLoUnit && *inLoUnit < *lo->value) {
      if (failure->what.isEmpty()) failure->what = QStringLiteral("low");
      failure->detail = shown + QStringLiteral(" < Lo_Set ") + Cell(row, kResultLoSet);
    }
  }
}

}  // namespace

StepFailure DescribeFailedRow(const RunRow& row) {
  StepFailure failure;
  failure.step = Cell(row, kResultStep);
  failure.stepName = Cell(row, kResultStepName);
  if (row.outcome.verdict == RowVerdict::None) {
    failure.what = kNoMeasurement;
    return failure;
  }
  const QString code = row.outcome.failureCode.trimmed().toUpper();
  for (const FailureCode& known : kFailureCodes)
    if (code == QLatin1String(known.code)) failure.what = QLatin1String(known.what);
  // A code that is not in the table is shown as it came, in capitals.
  if (failure.what.isEmpty() && !code.isEmpty()) failure.what = code;
  JudgeAgainstLimits(row, &failure);
  // Last resort for a row without a code whose reading is missing or breaks neither limit.
  if (failure.what.isEmpty()) failure.what = QStringLiteral("fail");
  return failure;
}

bool IsFailedRow(const RunRow& row) {
  return row.outcome.verdict == RowVerdict::Fail || row.outcome.verdict == RowVerdict::None;
}

std::optional<StepFailure> FirstFailure(const std::vector<RunRow>& rows) {
  for (const RunRow& row : rows)
    if (IsFailedRow(row)) return DescribeFailedRow(row);
  return std::nullopt;
}

QString FailureLine(const StepFailure& failure) {
  QString line = QStringLiteral("Step ") + failure.step;
  if (!failure.stepName.isEmpty() && failure.stepName != QStringLiteral("(null)"))
    line += u' ' + failure.stepName;
  line += QStringLiteral(": ") + failure.what;
  if (!failure.detail.isEmpty()) line += QStringLiteral("  ") + failure.detail;
  return line;
}

}  // namespace qvt

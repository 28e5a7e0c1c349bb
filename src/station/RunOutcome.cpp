#include "station/RunOutcome.h"

#include "station/MeasuredValue.h"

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

QString Cell(const RunRow& row, int column) {
  return row.cells[static_cast<std::size_t>(column)].trimmed();
}

QString CodeOf(const QString& verdict) {
  if (!verdict.startsWith(QStringLiteral("FAIL(")) || !verdict.endsWith(u')')) return {};
  return verdict.mid(5, verdict.size() - 6).trimmed();
}

// Compares the judged reading with the limits of its own row.
void JudgeAgainstLimits(const RunRow& row, StepFailure* failure) {
  const auto reading = ParseValueWithUnit(Cell(row, kResultMeasured2));
  if (!reading) return;
  const auto hi = ParseValueWithUnit(Cell(row, kResultHiSet));
  const auto lo = ParseValueWithUnit(Cell(row, kResultLoSet));
  const QString shown = Cell(row, kResultMeasured2);
  if (hi && hi->value > 0) {
    const auto inHiUnit = ConvertUnit(reading->value, reading->unit, hi->unit);
    if (inHiUnit && *inHiUnit > hi->value) {
      if (failure->what.isEmpty()) failure->what = QStringLiteral("high");
      failure->detail = shown + QStringLiteral(" > Hi_Set ") + Cell(row, kResultHiSet);
      return;
    }
  }
  if (lo && lo->value > 0) {
    const auto inLoUnit = ConvertUnit(reading->value, reading->unit, lo->unit);
    if (inLoUnit && *inLoUnit < lo->value) {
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
  const QString verdict = Cell(row, kResultVerdict).toUpper();
  if (verdict.isEmpty()) {
    failure.what = kNoMeasurement;
    return failure;
  }
  const QString code = CodeOf(verdict);
  for (const FailureCode& known : kFailureCodes)
    if (code == QLatin1String(known.code)) failure.what = QLatin1String(known.what);
  if (failure.what.isEmpty() && !code.isEmpty()) failure.what = code;
  JudgeAgainstLimits(row, &failure);
  if (failure.what.isEmpty()) failure.what = QStringLiteral("fail");
  return failure;
}

bool IsFailedRow(const RunRow& row) {
  const QString verdict = Cell(row, kResultVerdict);
  return verdict != QStringLiteral("PASS") && verdict != QStringLiteral("STOP");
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

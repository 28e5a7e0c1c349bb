#include "run/RunRecord.h"

namespace qvt {

namespace {

struct VerdictName {
  RunVerdict verdict;
  const char* text;
};

constexpr VerdictName kVerdictNames[] = {
    {RunVerdict::Incomplete, "INCOMPLETE"},
    {RunVerdict::Pass, "PASS"},
    {RunVerdict::Fail, "FAIL"},
    {RunVerdict::Stop, "STOP"},
};

}  // namespace

QString RunVerdictText(RunVerdict verdict) {
  for (const VerdictName& name : kVerdictNames)
    if (name.verdict == verdict) return QString::fromLatin1(name.text);
  return QStringLiteral("INCOMPLETE");
}

std::optional<RunVerdict> RunVerdictFromText(const QString& text) {
  for (const VerdictName& name : kVerdictNames)
    if (text == QLatin1String(name.text)) return name.verdict;
  return std::nullopt;
}

RunVerdict VerdictOfRows(const std::vector<RunRow>& rows) {
  if (rows.empty()) return RunVerdict::Fail;
  for (const RunRow& row : rows) {
    const QString& verdict = row.cells[kResultVerdict];
    if (verdict == QLatin1String("STOP")) return RunVerdict::Stop;
    if (verdict != QLatin1String("PASS")) return RunVerdict::Fail;
  }
  return RunVerdict::Pass;
}

}  // namespace qvt

/*
 * Converts between a run and the values it is recorded as: verdict names in both directions, the
 * procedure's hashes, the final verdict, and typed rows rebuilt from texts. One constant table
 * serves both name conversions, so they cannot drift apart. TypedRowFromCells asks
 * ReadingQuantities what each measured text holds before parsing it.
 */
#include "run/RunRecord.h"

#include "designer/ProcedureFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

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
    {RunVerdict::Error, "ERROR"},
};

}  // namespace

QString RunVerdictText(RunVerdict verdict) {
  for (const VerdictName& name : kVerdictNames)
    if (name.verdict == verdict) return QString::fromLatin1(name.text);
  return QStringLiteral("INCOMPLETE");
}

// The match is exact, case included: "PASS" gives Pass, "pass" gives nullopt, which keeps unknown
// text distinct from a real INCOMPLETE.
std::optional<RunVerdict> RunVerdictFromText(const QString& text) {
  for (const VerdictName& name : kVerdictNames)
    if (text == QLatin1String(name.text)) return name.verdict;
  return std::nullopt;
}

ProcedureInfo DescribeProcedure(const StepTable& steps, const QString& filePath) {
  ProcedureInfo info;
  info.filePath = filePath;
  QString name = QFileInfo(filePath).fileName();
  static const QString suffix = QStringLiteral("_ProDes.txt");
  if (name.endsWith(suffix, Qt::CaseInsensitive)) name.chop(suffix.size());
  info.name = name;
  info.stepLines = FormatStepLines(steps);
  info.sha256Hex = QCryptographicHash::hash(info.stepLines, QCryptographicHash::Sha256).toHex();
  // A missing or unopenable file is not reported; fileSha256Hex just stays empty.
  if (!filePath.isEmpty() && QFileInfo(filePath).isFile()) {
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
      // Asking for one byte beyond the limit exposes an oversized file without reading it whole.
      const QByteArray bytes = file.read(kMaxProcedureFileBytes + 1);
      // The file's hash stands for the run only while the file holds the
      // steps that were loaded; an edited or replaced file says nothing.
      const ProcedureReadResult read = ParseProcedureText(bytes);
      // Steps are compared after reformatting, so a file whose bytes differ from stepLines can
      // still match, and its own bytes are hashed.
      if (bytes.size() <= kMaxProcedureFileBytes && read.status == ProcedureReadResult::Status::Read &&
          FormatStepLines(read.table) == info.stepLines)
        info.fileSha256Hex = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
  }
  return info;
}

QString NewRunUid() { return QUuid::createUuid().toString(QUuid::Id128); }

RunVerdict DecideRunVerdict(bool anyRowFailed, bool anyRow, RunEnding ending) {
  if (anyRowFailed) return RunVerdict::Fail;
  switch (ending) {
    case RunEnding::Completed:
      return anyRow ? RunVerdict::Pass : RunVerdict::Error;
    case RunEnding::Stopped:
      return RunVerdict::Stop;
    case RunEnding::Error:
      break;
  }
  return RunVerdict::Error;
}

// GB gives current, resistance, time and IR gives voltage, resistance, time; any other text, even
// empty, falls back to voltage, current, time.
std::array<Quantity, kRowReadingCount> ReadingQuantities(const QString& function) {
  const bool gb = function == words::kGb;
  const bool ir = function == words::kIr;
  return {gb ? Quantity::Current : Quantity::Voltage,
          gb || ir ? Quantity::Resistance : Quantity::Current, Quantity::Time};
}

RunRow TypedRowFromCells(int recordNo, const std::array<QString, kResultColumnCount>& cells) {
  RunRow row;
  row.recordNo = recordNo;
  row.cells = cells;
  // Trimmed because ReadingQuantities compares exactly: a padded GB would otherwise be read as
  // voltage and current.
  const auto quantities = ReadingQuantities(cells[kResultFunction].trimmed());
  for (std::size_t i = 0; i < row.readings.size(); ++i)
    row.readings[i] = ReadingFromText(cells[kResultMeasured1 + i], quantities[i]);
  row.outcome = RowOutcomeFromText(cells[kResultVerdict]);
  return row;
}

}  // namespace qvt

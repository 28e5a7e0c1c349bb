/*
 * Builds the words, cell texts and counts a certificate prints from run records. The functions
 * share no state and need no order of calls. ReportCellText picks between a row's reading and the
 * grid's text, and cleans the latter through PrintableText. CountRowVerdicts sorts rows by
 * RowMark, so the totals follow the same rule as the mark of a single row.
 */
#include "report/ReportText.h"

namespace qvt {

QString ReportTimeText(const QDateTime& when, const QTimeZone& zone) {
  if (!when.isValid()) return QStringLiteral("not ended");
  // The offset is that of this moment, not of today: in Central Europe a June run shows UTC+02:00,
  // a January run UTC+01:00.
  const QDateTime local = when.toTimeZone(zone);
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
         zone.displayName(local, QTimeZone::OffsetName);
}

QString PrintableText(const QString& text) {
  QString printable = text;
  for (QChar& c : printable)
    if (c.category() == QChar::Other_Control) c = u' ';
  return printable;
}

QString ReportModeText(const RunOpening& opening) {
  const QString mode = opening.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence");
  return mode + QStringLiteral(", ") + QString::number(opening.loopsSet) +
         (opening.loopsSet == 1 ? QStringLiteral(" loop") : QStringLiteral(" loops"));
}

CellMark RowMark(const RunRow& row) {
  switch (row.outcome.verdict) {
    case RowVerdict::Pass: return CellMark::Pass;
    case RowVerdict::Stop: return CellMark::Stop;
    // A row without a verdict counts as failed, so it can't pass for a good one.
    case RowVerdict::Fail:
    case RowVerdict::None: break;
  }
  return CellMark::Fail;
}

bool IsValueWithUnitColumn(int column) {
  return (column >= kResultFreq && column <= kResultArc) ||
         IsReadingColumn(column);
}

QString ReportCellText(const RunRow& row, int column) {
  if (IsReadingColumn(column)) {
    // Without a reading, the cell's own text is used below.
    const std::optional<Reading>& reading = row.ReadingOf(column);
    if (reading) return reading->SpelledText();
  }
  const QString text = PrintableText(row.cells[static_cast<std::size_t>(column)]);
  return IsValueWithUnitColumn(column) ? SettingWithUnitSpelled(text) : text;
}

RowVerdictCounts CountRowVerdicts(const std::vector<RunRow>& rows) {
  RowVerdictCounts counts;
  counts.rows = static_cast<int>(rows.size());
  for (const RunRow& row : rows) {
    // Each row lands in exactly one count, so passed, failed and stopped add up to rows.
    switch (RowMark(row)) {
      case CellMark::Pass: ++counts.passed; break;
      case CellMark::Stop: ++counts.stopped; break;
      default: ++counts.failed; break;
    }
  }
  return counts;
}

QString RowCountsText(const RowVerdictCounts& counts) {
  return QStringLiteral("%1 %2: %3 PASS, %4 FAIL, %5 STOP")
      .arg(counts.rows)
      .arg(counts.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
      .arg(counts.passed)
      .arg(counts.failed)
      .arg(counts.stopped);
}

}  // namespace qvt

/*
 * Turns a stored run and its rows into the texts that exports place under the field names. The run
 * texts are matched to kRunFields and kAddedRunFields by position alone, so both sides must keep
 * the same order. Row texts are found by column instead: from the record number, a reading or a
 * cell of the row.
 */
#include "history/ExportFields.h"

namespace qvt {

namespace {

QString UtcText(const QDateTime& time, TimeText precision) {
  if (!time.isValid()) return {};
  return time.toUTC().toString(precision == TimeText::Milliseconds ? Qt::ISODateWithMs : Qt::ISODate);
}

}  // namespace

std::array<QString, kRunFields.size()> RunFieldTexts(const StoredRun& run, TimeText precision) {
  const RunOpening& o = run.opening;
  return {
      QString::number(run.id),
      UtcText(o.startedUtc, precision),
      UtcText(run.closing.endedUtc, precision),
      RunVerdictText(run.closing.verdict),
      o.dutSerial,
      o.operatorName,
      o.station.hostName,
      o.station.programVersion,
      o.instrument.model,
      o.instrument.serialNo,
      o.instrument.firmware,
      o.procedure.name,
      o.procedure.filePath,
      QString::fromLatin1(o.procedure.sha256Hex),
      o.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence"),
      QString::number(o.loopsSet),
  };
}

std::array<QString, kAddedRunFields.size()> AddedRunFieldTexts(const StoredRun& run) {
  const RunOpening& o = run.opening;
  return {
      o.uid,
      o.partNumber,
      o.attempt > 0 ? QString::number(o.attempt) : QString(),
      o.operatorId,
      o.engineering ? QStringLiteral("true") : QStringLiteral("false"),
      QString::fromLatin1(o.procedure.fileSha256Hex),
      UtcText(o.startedUtc, TimeText::Milliseconds),
      UtcText(run.closing.endedUtc, TimeText::Milliseconds),
  };
}

bool IsReadingField(const RowField& field) {
  return IsReadingColumn(field.column);
}

QString RowFieldText(const RunRow& row, const RowField& field) {
  // This column is -1, so it must be handled before the cell lookup below, where the cast would
  // make it a huge index.
  if (field.column == kRecordNoColumn) return QString::number(row.recordNo);
  if (IsReadingField(field)) {
    const std::optional<Reading>& reading = row.ReadingOf(field.column);
    if (!reading) return {};
    return field.part == CellPart::Unit ? reading->unit : reading->number;
  }
  const QString& cell = row.cells[static_cast<std::size_t>(field.column)];
  if (field.part == CellPart::Whole) return cell;
  // A setting as the step table wrote it: its unit in the one spelling.
  const QString trimmed = cell.trimmed();
  // "1.000 mA" has its blank at 5 and splits into "1.000" and "mA"; "60" has none, so its unit is
  // empty.
  const qsizetype blank = trimmed.indexOf(u' ');
  if (field.part == CellPart::Value) return blank < 0 ? trimmed : trimmed.left(blank);
  return blank < 0 ? QString() : UnitSpelling(trimmed.mid(blank + 1).trimmed());
}

bool IsPlainDecimal(const QString& text) {
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c >= u'0' && c <= u'9') {
      digits = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required, so "-" and "." fail, while "5." and ".5" pass. Exponents such
  // as "1e3" fail in the loop.
  return digits;
}

}  // namespace qvt

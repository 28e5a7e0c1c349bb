#include "history/ExportFields.h"

namespace qvt {

namespace {

QString UtcText(const QDateTime& time) {
  return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

}  // namespace

std::array<QString, kRunFields.size()> RunFieldTexts(const StoredRun& run) {
  const RunOpening& o = run.opening;
  return {
      QString::number(run.id),
      UtcText(o.startedUtc),
      UtcText(run.closing.endedUtc),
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

QString RowFieldText(const RunRow& row, const RowField& field) {
  if (field.column == kRecordNoColumn) return QString::number(row.recordNo);
  const QString& cell = row.cells[static_cast<std::size_t>(field.column)];
  if (field.part == CellPart::Whole) return cell;
  const QString trimmed = cell.trimmed();
  const qsizetype blank = trimmed.indexOf(u' ');
  if (field.part == CellPart::Value) return blank < 0 ? trimmed : trimmed.left(blank);
  return blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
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
  return digits;
}

}  // namespace qvt

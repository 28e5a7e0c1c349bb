#include "run/RecordDigest.h"

#include <QCryptographicHash>

namespace qvt {

namespace {

QString TimeText(const QDateTime& utc) {
  return utc.isValid() ? utc.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QString Escaped(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default: out += c;
    }
  }
  return out;
}

// The names the result grid gives its columns; the measured values have
// their caption's words.
QString ColumnName(int column) {
  switch (column) {
    case kResultMeasured1: return QStringLiteral("Volt/Current");
    case kResultMeasured2: return QStringLiteral("Current/Res.");
    case kResultTime: return QStringLiteral("Time");
    default: return QString::fromLatin1(kResultColumns[static_cast<size_t>(column)].header);
  }
}

}  // namespace

std::vector<RecordField> CanonicalRecordFields(const StoredRun& run) {
  const RunOpening& o = run.opening;
  std::vector<RecordField> fields = {
      {QStringLiteral("uid"), o.uid},
      {QStringLiteral("station"), o.station.hostName},
      {QStringLiteral("program_version"), o.station.programVersion},
      {QStringLiteral("instrument_model"), o.instrument.model},
      {QStringLiteral("instrument_serial"), o.instrument.serialNo},
      {QStringLiteral("instrument_firmware"), o.instrument.firmware},
      {QStringLiteral("calibration_certificate"), o.calibration.certificateNo},
      {QStringLiteral("calibration_due"), o.calibration.dueDate.toString(Qt::ISODate)},
      {QStringLiteral("procedure_name"), o.procedure.name},
      {QStringLiteral("procedure_file"), o.procedure.filePath},
      {QStringLiteral("procedure_file_sha256"), QString::fromLatin1(o.procedure.fileSha256Hex)},
      {QStringLiteral("procedure_steps_sha256"), QString::fromLatin1(o.procedure.sha256Hex)},
      {QStringLiteral("operator"), o.operatorName},
      {QStringLiteral("dut_serial"), o.dutSerial},
      {QStringLiteral("mode"), o.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence")},
      {QStringLiteral("loops_set"), QString::number(o.loopsSet)},
      {QStringLiteral("started_utc"), TimeText(o.startedUtc)},
      {QStringLiteral("ended_utc"), TimeText(run.closing.endedUtc)},
      {QStringLiteral("verdict"), RunVerdictText(run.closing.verdict)},
      {QStringLiteral("rows"), QString::number(run.rows.size())},
  };
  fields.reserve(fields.size() + run.rows.size() * (kResultColumnCount + 1));
  for (const RunRow& row : run.rows) {
    const QString prefix = QStringLiteral("row %1 ").arg(row.recordNo);
    fields.push_back({prefix + QStringLiteral("Record_No"), QString::number(row.recordNo)});
    for (int c = 0; c < kResultColumnCount; ++c)
      fields.push_back({prefix + ColumnName(c), row.cells[static_cast<size_t>(c)]});
  }
  return fields;
}

QByteArray CanonicalRecordText(const StoredRun& run) {
  QString text = QStringLiteral("qvt-record 1\n");
  for (const RecordField& field : CanonicalRecordFields(run))
    text += field.name + u'=' + Escaped(field.value) + u'\n';
  return text.toUtf8();
}

QByteArray RecordDigestHex(const StoredRun& run) {
  return QCryptographicHash::hash(CanonicalRecordText(run), QCryptographicHash::Sha256).toHex();
}

QString ReportId(const RunOpening& opening) {
  return opening.station.hostName + u'/' + opening.uid;
}

}  // namespace qvt

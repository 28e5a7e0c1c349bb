/*
 * Writes a run as canonical text, hashes that text, and reads such a text back into named fields.
 * CanonicalRecordText and CanonicalRecordFields both start from HeaderFields, and the parser and
 * CanonicalRecordFields both name row cells through AppendRowFields, so a parsed text gives the
 * same list of fields as the run it was written from. Escaped and Unescaped must stay exact
 * inverses for this to hold. A change to a header name, the field order, a time form or the
 * escaping changes the digest of runs already on record.
 */
#include "run/RecordDigest.h"

#include <QCryptographicHash>
#include <QStringList>

namespace qvt {

namespace {

// The text is hashed, so its form is fixed: UTC with milliseconds, and empty when the time is not
// set.
QString TimeText(const QDateTime& utc) {
  return utc.isValid() ? utc.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// A backslash already in the value is doubled, so it cannot be taken for an escape on the way
// back: a backslash followed by n is written as two backslashes and n, and Unescaped returns the
// original two characters.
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
  // The three measured columns have an empty header in kResultColumns, so without names of their
  // own their fields could not be told apart. These names reach only the RecordField list; the
  // hashed row lines hold the cells by position.
  switch (column) {
    case kResultMeasured1: return QStringLiteral("Volt/Current");
    case kResultMeasured2: return QStringLiteral("Current/Res.");
    case kResultTime: return QStringLiteral("Time");
    default: return QString::fromLatin1(kResultColumns[static_cast<size_t>(column)].header);
  }
}

}  // namespace

namespace {

std::vector<RecordField> HeaderFields(const StoredRun& run) {
  const RunOpening& o = run.opening;
  return {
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
}

const QString kRowName = QStringLiteral("row");

// The fields of one "row=" line: its record number and its 20 cells.
void AppendRowFields(const QStringList& values, std::vector<RecordField>* fields) {
  // The record number is values[0] and cell c is values[c + 1]: "row 3 Volt/Current" is column 16
  // and comes from values[17].
  const QString prefix = QStringLiteral("row %1 ").arg(values.value(0));
  fields->push_back({prefix + QStringLiteral("Record_No"), values.value(0)});
  for (int c = 0; c < kResultColumnCount; ++c) fields->push_back({prefix + ColumnName(c), values.value(c + 1)});
}

QString Unescaped(QStringView escaped) {
  QString value;
  value.reserve(escaped.size());
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    // A backslash at the very end has nothing after it to escape and is kept as it is.
    if (escaped[i] != u'\\' || i + 1 == escaped.size()) {
      value += escaped[i];
      continue;
    }
    switch (escaped[++i].unicode()) {
      case u'n': value += u'\n'; break;
      case u'r': value += u'\r'; break;
      case u't': value += u'\t'; break;
      default: value += escaped[i];
    }
  }
  return value;
}

}  // namespace

std::vector<RecordField> CanonicalRecordFields(const StoredRun& run) {
  std::vector<RecordField> fields = HeaderFields(run);
  fields.reserve(fields.size() + run.rows.size() * (kResultColumnCount + 1));
  for (const RunRow& row : run.rows) {
    QStringList values{QString::number(row.recordNo)};
    for (const QString& cell : row.cells) values << cell;
    AppendRowFields(values, &fields);
  }
  return fields;
}

QByteArray CanonicalRecordText(const StoredRun& run) {
  QString text = QStringLiteral("qvt-record 1\n");
  for (const RecordField& field : HeaderFields(run)) text += field.name + u'=' + Escaped(field.value) + u'\n';
  // One line a row, its cells apart by TAB (a TAB inside a cell is escaped).
  text.reserve(text.size() + static_cast<qsizetype>(run.rows.size()) * 160);
  for (const RunRow& row : run.rows) {
    text += kRowName + u'=' + QString::number(row.recordNo);
    for (const QString& cell : row.cells) text += u'\t' + Escaped(cell);
    text += u'\n';
  }
  return text.toUtf8();
}

std::optional<std::vector<RecordField>> ParseCanonicalRecordText(const QByteArray& text) {
  const QString whole = QString::fromUtf8(text);
  QStringList lines = whole.split(u'\n');
  // The closing LF is required because the split then leaves one empty item at the end for
  // removeLast to take away; without that LF, removeLast would drop a real line.
  if (lines.isEmpty() || lines.front() != QLatin1String("qvt-record 1") || !whole.endsWith(u'\n')) return std::nullopt;
  lines.removeFirst();
  lines.removeLast();  // after the last LF
  std::vector<RecordField> fields;
  fields.reserve(static_cast<size_t>(lines.size()));
  for (const QString& line : lines) {
    // The first '=' is the cut, since the names hold none while a value may. A line without a
    // name, an empty one included, refuses the whole text.
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) return std::nullopt;
    const QString name = line.left(equals);
    // The whole name is compared, because the header field "rows" begins with the same letters.
    if (name != kRowName) {
      fields.push_back({name, Unescaped(QStringView(line).mid(equals + 1))});
      continue;
    }
    QStringList values;
    // TABs are split before unescaping; the other way round, a TAB inside a cell would act as a
    // separator and the count would no longer be 21. Empty cells stay in the list and hold their
    // place.
    for (const QStringView part : QStringView(line).mid(equals + 1).split(u'\t')) values << Unescaped(part);
    if (values.size() != kResultColumnCount + 1) return std::nullopt;
    AppendRowFields(values, &fields);
  }
  return fields;
}

QByteArray RecordDigestHex(const StoredRun& run) {
  return QCryptographicHash::hash(CanonicalRecordText(run), QCryptographicHash::Sha256).toHex();
}

QString RecordAttachmentName(const QString& uid) { return QStringLiteral("record-%1.txt").arg(uid); }

QString ReportId(const RunOpening& opening) {
  return opening.station.hostName + u'/' + opening.uid;
}

}  // namespace qvt

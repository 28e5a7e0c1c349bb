/*
 * Turns a run on record into the JSON message and its bytes. MesMessageBody serialises what
 * MesMessage builds; MesMessage copies the opening, takes end time and verdict from the closing,
 * and has RowMessage make one object per row. RowMessage cuts the row's texts with
 * ResultFileFields, so settings carry the same split into number and unit as the result file,
 * while readings and verdict come from the row's typed values, not from its cell texts.
 * QJsonObject keeps its keys sorted, so the order of the insert calls does not show in the
 * message.
 */
#include "run/MesMessage.h"

#include "run/ReadingJson.h"
#include "run/ResultFile.h"
#include "run/Units.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qvt {

namespace {

// An absent text goes out as null, which a receiver can tell from a value. Fields inserted without
// this helper, such as dutSerial, go out as an empty string when they are empty.
QJsonValue TextOrNull(const QString& text) { return text.isEmpty() ? QJsonValue::Null : QJsonValue(text); }

// A setting as the result file cuts it: the number field and its unit field.
// A setting that is no number ("Off", an empty cell) is null.
QJsonValue Setting(const std::array<QString, kResultFileFieldCount>& fields, int column) {
  // The unit is read from the next field, so column must be one that the result file cuts in two,
  // as the test value and both limits are: "1.000 mA" in Hi_Set lies in fields 8 and 9 and gives
  // the value 1 with the unit "mA".
  const int field = ResultFileFieldOfColumn(column);
  bool ok = false;
  const double value = fields[static_cast<std::size_t>(field)].trimmed().toDouble(&ok);
  if (!ok) return QJsonValue::Null;
  QJsonObject object;
  object.insert(QStringLiteral("value"), value);
  object.insert(QStringLiteral("unit"), UnitSpelling(fields[static_cast<std::size_t>(field) + 1].trimmed()));
  return object;
}

// An empty cell, or one holding anything but an integer, such as "1.5", gives null; without the
// check on ok it would go out as a 0 that nobody wrote.
QJsonValue WholeNumberOrNull(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? QJsonValue(value) : QJsonValue::Null;
}

QJsonObject RowMessage(const RunRow& row) {
  const auto fields = ResultFileFields(row.recordNo, row.cells);
  const QString function = row.cells[kResultFunction].trimmed();
  QJsonObject object;
  object.insert(QStringLiteral("recordNo"), row.recordNo);
  object.insert(QStringLiteral("loop"), WholeNumberOrNull(row.cells[kResultLoop]));
  object.insert(QStringLiteral("step"), WholeNumberOrNull(row.cells[kResultStep]));
  object.insert(QStringLiteral("stepName"), row.cells[kResultStepName].trimmed());
  object.insert(QStringLiteral("function"), function);
  object.insert(QStringLiteral("setValue"), Setting(fields, kResultTestValue));
  QJsonObject limits;
  limits.insert(QStringLiteral("high"), Setting(fields, kResultHiSet));
  limits.insert(QStringLiteral("low"), Setting(fields, kResultLoSet));
  object.insert(QStringLiteral("limits"), limits);
  QJsonArray readings;
  const std::array<Quantity, kRowReadingCount> quantities = ReadingQuantities(function);
  // One entry is appended for each slot, present or not: a null keeps the readings after it at
  // their index, which is also the index into quantities. Only an object can take the quantity,
  // and toObject returns a copy, so the extended copy has to be put back.
  for (int i = 0; i < kRowReadingCount; ++i) {
    QJsonValue reading = ReadingJson(row.readings[static_cast<std::size_t>(i)]);
    if (reading.isObject()) {
      QJsonObject withQuantity = reading.toObject();
      withQuantity.insert(QStringLiteral("quantity"), QuantityName(quantities[static_cast<std::size_t>(i)]));
      reading = withQuantity;
    }
    readings.append(reading);
  }
  object.insert(QStringLiteral("readings"), readings);
  object.insert(QStringLiteral("verdict"), RowVerdictName(row.outcome.verdict));
  object.insert(QStringLiteral("failureCode"), TextOrNull(row.outcome.failureCode));
  return object;
}

}  // namespace

// A time that is not set gives an empty string, not null. The conversion to UTC has to come before
// formatting because the Z in the pattern is a literal: without it a local time would be labelled
// as UTC.
QString MesTime(const QDateTime& time) {
  if (!time.isValid()) return QString();
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QJsonObject MesMessage(const StoredRun& run) {
  const RunOpening& opening = run.opening;
  QJsonObject message;
  message.insert(QStringLiteral("schema"), QString::fromLatin1(kMesSchemaName));
  message.insert(QStringLiteral("schemaVersion"), kMesSchemaVersion);
  message.insert(QStringLiteral("runUid"), opening.uid);
  QJsonObject station;
  station.insert(QStringLiteral("name"), opening.station.hostName);
  station.insert(QStringLiteral("programVersion"), opening.station.programVersion);
  message.insert(QStringLiteral("station"), station);
  QJsonObject instrument;
  instrument.insert(QStringLiteral("model"), opening.instrument.model);
  instrument.insert(QStringLiteral("serialNo"), opening.instrument.serialNo);
  instrument.insert(QStringLiteral("firmware"), opening.instrument.firmware);
  instrument.insert(QStringLiteral("calibrationCertificate"), TextOrNull(opening.calibration.certificateNo));
  instrument.insert(QStringLiteral("calibrationDue"),
                    opening.calibration.dueDate.isValid()
                        ? QJsonValue(opening.calibration.dueDate.toString(Qt::ISODate))
                        : QJsonValue::Null);
  message.insert(QStringLiteral("instrument"), instrument);
  message.insert(QStringLiteral("partNumber"), opening.partNumber);
  message.insert(QStringLiteral("dutSerial"), opening.dutSerial);
  message.insert(QStringLiteral("attempt"), opening.attempt);
  QJsonObject user;
  user.insert(QStringLiteral("id"), opening.operatorId);
  user.insert(QStringLiteral("name"), opening.operatorName);
  message.insert(QStringLiteral("user"), user);
  QJsonObject procedure;
  procedure.insert(QStringLiteral("name"), opening.procedure.name);
  procedure.insert(QStringLiteral("fileSha256"), TextOrNull(QString::fromLatin1(opening.procedure.fileSha256Hex)));
  procedure.insert(QStringLiteral("stepsSha256"), QString::fromLatin1(opening.procedure.sha256Hex));
  message.insert(QStringLiteral("procedure"), procedure);
  message.insert(QStringLiteral("startedUtc"), MesTime(opening.startedUtc));
  message.insert(QStringLiteral("endedUtc"), MesTime(run.closing.endedUtc));
  message.insert(QStringLiteral("verdict"), RunVerdictText(run.closing.verdict));
  QJsonArray rows;
  for (const RunRow& row : run.rows) rows.append(RowMessage(row));
  message.insert(QStringLiteral("rows"), rows);
  return message;
}

QByteArray MesMessageBody(const StoredRun& run) {
  return QJsonDocument(MesMessage(run)).toJson(QJsonDocument::Compact);
}

}  // namespace qvt

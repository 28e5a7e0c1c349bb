/*
 * Builds the JSON object of one run from the shared export field texts, giving each text a JSON
 * type by its FieldKind. The run's fields and its step lines sit at the top level, and the rows
 * array holds one object per result row. Readings bypass the texts and are converted from the
 * row's values.
 */
#include "history/RunJson.h"

#include "history/ExportFields.h"
#include "run/ReadingJson.h"

#include <QJsonArray>

namespace qvt {

namespace {

QJsonValue JsonValueOf(const QString& text, FieldKind kind) {
  // Checked before the kind, so an empty Boolean becomes null rather than false.
  if (text.isEmpty()) return QJsonValue::Null;
  switch (kind) {
    case FieldKind::Integer: {
      bool ok = false;
      const qint64 number = text.toLongLong(&ok);
      return ok ? QJsonValue(number) : QJsonValue(text);
    }
    case FieldKind::Number:
      // "1.50" becomes the number 1.5, while ">9.99" stays a string.
      return IsPlainDecimal(text) ? QJsonValue(text.toDouble()) : QJsonValue(text);
    case FieldKind::Boolean:
      return text == QLatin1String("true");
    case FieldKind::Text:
      break;
  }
  return text;
}

}  // namespace

QJsonObject RunJsonObject(const StoredRun& run) {
  QJsonObject object;
  const auto texts = RunFieldTexts(run, TimeText::Milliseconds);
  for (std::size_t i = 0; i < kRunFields.size(); ++i)
    object.insert(QString::fromLatin1(kRunFields[i].name), JsonValueOf(texts[i], kRunFields[i].kind));
  const auto added = AddedRunFieldTexts(run);
  for (std::size_t i = 0; i < kAddedRunFields.size(); ++i)
    if (!kAddedRunFields[i].csvOnly)
      object.insert(QString::fromLatin1(kAddedRunFields[i].name), JsonValueOf(added[i], kAddedRunFields[i].kind));
  object.insert(QStringLiteral("procedure_steps"),
                QString::fromUtf8(run.opening.procedure.stepLines));
  QJsonArray rows;
  for (const RunRow& row : run.rows) {
    QJsonObject fields;
    for (const RowField& field : kRowFields) {
      const QString name = QString::fromLatin1(field.name);
      // A reading is one object that holds its unit.
      if (IsReadingField(field)) {
        // A reading has a value and a unit field for the same column. Only the value field
        // inserts, so there is a "measured_1" key but no "measured_1_unit".
        if (field.part == CellPart::Value) fields.insert(name, ReadingJson(row.ReadingOf(field.column)));
        continue;
      }
      fields.insert(name, JsonValueOf(RowFieldText(row, field), field.kind));
    }
    rows.append(fields);
  }
  object.insert(QStringLiteral("rows"), rows);
  return object;
}

}  // namespace qvt

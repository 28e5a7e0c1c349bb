/*
 * Builds the object from the typed reading alone; no number is parsed back out of the text, which
 * is only trimmed.
 */
#include "run/ReadingJson.h"

#include <QJsonObject>

namespace qvt {

QJsonValue ReadingJson(const std::optional<Reading>& reading) {
  if (!reading) return QJsonValue::Null;
  QJsonObject object;
  object.insert(QStringLiteral("value"), reading->value ? QJsonValue(*reading->value) : QJsonValue::Null);
  object.insert(QStringLiteral("unit"), reading->unit);
  object.insert(QStringLiteral("text"), reading->text.trimmed());
  return object;
}

}  // namespace qvt

/*
 * Turns texts into UTF-8 CSV fields and joins them into records, quoting only where needed.
 */
#include "history/CsvText.h"

namespace qvt {

QByteArray CsvField(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // Searching the bytes is enough, since UTF-8 never uses these ASCII values inside a longer
  // character.
  if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
    return bytes;
  QByteArray quoted;
  quoted.reserve(bytes.size() + 8);
  quoted += '"';
  for (const char c : bytes) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

QByteArray CsvRecord(const QStringList& fields) {
  QByteArray line;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

}  // namespace qvt

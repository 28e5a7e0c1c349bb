#include "history/RunCsv.h"

#include "history/CsvText.h"
#include "history/ExportFields.h"

namespace qvt {

QByteArray RunCsvHeaderLine() {
  QStringList names;
  for (const RunField& field : kRunFields) names << QString::fromLatin1(field.name);
  for (const RowField& field : kRowFields) names << QString::fromLatin1(field.name);
  return CsvRecord(names);
}

QByteArray RunCsvLines(const StoredRun& run) {
  QStringList runFields;
  for (const QString& text : RunFieldTexts(run)) runFields << text;
  if (run.rows.empty()) {
    QStringList fields = runFields;
    for (std::size_t i = 0; i < kRowFields.size(); ++i) fields << QString();
    return CsvRecord(fields);
  }
  QByteArray lines;
  for (const RunRow& row : run.rows) {
    QStringList fields = runFields;
    for (const RowField& field : kRowFields) fields << RowFieldText(row, field);
    lines += CsvRecord(fields);
  }
  return lines;
}

}  // namespace qvt

#include "history/RunCsv.h"

#include "history/CsvText.h"
#include "history/ExportFields.h"

namespace qvt {

namespace {

// A spreadsheet runs a cell that starts with = + - @ (or a TAB or CR before
// one) as a formula; a leading apostrophe makes it text and shows nothing.
// Numbers are never touched: a reading of -0.5 stays a number.
QString SpreadsheetSafe(const QString& text, FieldKind kind) {
  if (kind != FieldKind::Text || text.isEmpty()) return text;
  switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
      return u'\'' + text;
    default:
      return text;
  }
}

}  // namespace

QByteArray RunCsvHeaderLine() {
  QStringList names;
  for (const RunField& field : kRunFields) names << QString::fromLatin1(field.name);
  for (const RowField& field : kRowFields) names << QString::fromLatin1(field.name);
  for (const RunField& field : kAddedRunFields) names << QString::fromLatin1(field.name);
  return CsvRecord(names);
}

QByteArray RunCsvLines(const StoredRun& run) {
  QStringList runFields;
  const auto texts = RunFieldTexts(run);
  for (std::size_t i = 0; i < texts.size(); ++i) runFields << SpreadsheetSafe(texts[i], kRunFields[i].kind);
  QStringList addedFields;
  const auto added = AddedRunFieldTexts(run);
  for (std::size_t i = 0; i < added.size(); ++i) addedFields << SpreadsheetSafe(added[i], kAddedRunFields[i].kind);
  if (run.rows.empty()) {
    QStringList fields = runFields;
    for (std::size_t i = 0; i < kRowFields.size(); ++i) fields << QString();
    return CsvRecord(fields + addedFields);
  }
  QByteArray lines;
  for (const RunRow& row : run.rows) {
    QStringList fields = runFields;
    for (const RowField& field : kRowFields) fields << SpreadsheetSafe(RowFieldText(row, field), field.kind);
    lines += CsvRecord(fields + addedFields);
  }
  return lines;
}

}  // namespace qvt

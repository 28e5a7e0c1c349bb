#pragma once
// Comma-separated text as RFC 4180 has it: a field holding a comma, a double
// quote, CR or LF is enclosed in double quotes with its quotes doubled; every
// record ends in CR LF. UTF-8.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvt {

QByteArray CsvField(const QString& text);
// The fields joined by commas, CR LF at the end.
QByteArray CsvRecord(const QStringList& fields);

}  // namespace qvt

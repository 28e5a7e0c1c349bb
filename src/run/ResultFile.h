#pragma once
// The test result file: information lines, the "TestResult" marker, a line of
// column names, one fixed-width line of 27 fields per grid row and the "END"
// marker, CR LF after every line. The writer streams the table row by row.

#include "run/ResultTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <array>

namespace qvt {

inline const QByteArray kResultStartMarker = QByteArrayLiteral("**********TestResult**********");
inline const QByteArray kResultEndMarker = QByteArrayLiteral("**********END**********");

struct ResultFileHeader {
  QDateTime writtenAt;     // local date and time of writing
  QString path;            // full path as written, printed with native separators
  QByteArray versionText;  // "Version:1.250612"
  QString exeDateText;     // installed program's date, or empty
};

// The fields of every data line: Record_No, then the grid columns, some cut
// into a value and a unit at their first blank.
inline constexpr int kResultFileFieldCount = 27;

// The name of field `field` (0 is "Record_No") in the column-name line.
QByteArray ResultFileFieldName(int field);

// The fields of one data line as the file writes them, before padding. A part
// a cell does not have is empty (the file prints "(null)" there).
std::array<QString, kResultFileFieldCount> ResultFileFields(
    int recordNo, const std::array<QString, kResultColumnCount>& cells);

// The first field a grid column becomes (its unit, if cut off, is the next).
int ResultFileFieldOfColumn(int column);

// Streams the whole file into an open device. False when the device refused
// a write; the device's errorString() says why.
bool StreamResultFile(QIODevice& device, const ResultTable& table, const ResultFileHeader& header);

// The whole file in memory, for tests and tools.
QByteArray FormatResultFile(const ResultTable& table, const ResultFileHeader& header);

// Replaces `path` only with a complete new file (QSaveFile); opening is tried
// up to three times. On failure `errorText` says why and an old file stays.
bool WriteResultFile(const QString& path, const ResultTable& table,
                     const ResultFileHeader& header, QString* errorText);

}  // namespace qvt

#pragma once
// The procedure file: information lines, then the step table between the
// "ProDesStep" and "END" marker lines, one fixed-width line per step, CR LF
// after every line. The writer produces the exact bytes from a table; the
// reader fills a fresh table and never touches the caller's until it succeeds.

#include "common/EightBitText.h"
#include "designer/StepTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvt {

inline const QByteArray kProcedureStartMarker = QByteArrayLiteral("**********ProDesStep**********");
inline const QByteArray kProcedureEndMarker = QByteArrayLiteral("**********END**********");

// An empty program date is printed as "(null)" right-aligned in 19
// characters, the same way an empty cell is printed. The result file does
// the same.
inline const QByteArray kEmptyFieldText = QByteArrayLiteral("(null)");

struct ProcedureFileHeader {
  QDateTime writtenAt;      // local date and time of writing
  QString path;             // full path as saved, printed with native separators
  QByteArray versionText;   // "Version:1.250612"
  QString exeDateText;      // installed program's date, or empty
};

// The whole file. Cell texts and the path are written in the system's 8-bit
// code page (the cells are plain ASCII in every file the designer produces).
QByteArray FormatProcedureFile(const StepTable& table, const ProcedureFileHeader& header,
                               const EightBitText& code = EightBitText::System());

// The step lines of the file, each ended by CR LF: what a run records as the
// exact settings it was tested with.
QByteArray FormatStepLines(const StepTable& table, const EightBitText& code = EightBitText::System());

// One step line (or the header line) without its CR LF, for tests and tools.
QByteArray FormatStepLine(const std::array<QByteArray, kStepColumnCount>& fields);

// Replaces `path` only with a complete new file (QSaveFile), up to three
// attempts. On failure `errorText` says why and any old file is untouched.
bool WriteProcedureFile(const QString& path, const QByteArray& bytes, QString* errorText);

struct ProcedureReadResult {
  enum class Status {
    Read,           // table holds the file's steps
    CannotOpen,     // missing, unreadable or not a regular file; errorText says why
    TooLarge,       // far larger than any procedure; not read
    NoStartMarker,  // no "ProDesStep" line: not a procedure file
    NoSteps,        // the marker, but not one step field after the header line
    CellTooLong,    // a cell longer than any valid value: junk, refused whole
  };
  Status status = Status::CannotOpen;
  StepTable table;
  bool stepsLeftOut = false;  // more than 100 steps: only the first 100 were read
  bool endMarkerFound = false;  // the steps ended at the "END" line, not at the file's end
  QString errorText;
  // Where CellTooLong was found: step number, grid column, length in characters.
  int badStep = 0;
  int badColumn = 0;
  qsizetype badLength = 0;
};

// Far above anything a person writes into a cell, counted in characters (a
// step name of any script is read whole); only a word of this size is junk
// that would stall the grid laying it out. The step number column keeps its
// own rule: a word longer than 10 characters there ends the steps.
inline constexpr qsizetype kMaxCellLength = 4096;

// The word the header line of the file gives column 0..19 ("Test_Value",
// "ARC_Value(mA)", "Unit", ...); empty outside.
QString ProcedureFileColumnName(int column);

// Reading takes in binary, cut-off steps, unknown function words and numbers
// with several points; it refuses only a cell longer than kMaxCellLength.
inline constexpr qint64 kMaxProcedureFileBytes = 4 * 1024 * 1024;
ProcedureReadResult ParseProcedureText(const QByteArray& bytes,
                                       const EightBitText& code = EightBitText::System());
ProcedureReadResult ReadProcedureFile(const QString& path);

}  // namespace qvt

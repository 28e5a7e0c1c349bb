/*
 * Writes a step table as a text file of aligned columns and reads such a file back. Writing builds
 * the whole text in memory, with preamble, start marker, column words, one line per step and end
 * marker, and then hands the bytes to WriteProcedureFile. Reading ignores lines and widths: it
 * takes white-space separated words, skips to the start marker and fills the table twenty words at
 * a time. That works only if each field is written as a word, so empty ones get a placeholder.
 * Both directions pass cells through NormalizeStepField.
 */
#include "designer/ProcedureFile.h"

#include "common/TextUtils.h"
#include "common/WholeFileWriting.h"
#include "designer/StepFieldNormalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qvt {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
constexpr int kOpenAttempts = 3;

// Widths of the 20 step fields and the header words of the file, which call
// columns 4, 5 and 15 "Test_Value", "Unit" and "ARC_Value(mA)".
constexpr std::array<int, kStepColumnCount> kFieldWidths = {6, 10, 10, 10, 11, 6, 7, 6, 7, 6,
                                                            7, 6,  8,  9,  9,  14, 10, 10, 9, 7};
// The reader skips exactly this many words after the start marker, so none of them may contain a
// blank.
const std::array<const char*, kStepColumnCount> kFileHeaderWords = {
    "Step",   "Step_Name", "Function", "Freq.(Hz)", "Test_Value",    "Unit",      "Hi_Set",
    "Unit",   "Lo_Set",    "Unit",     "Ref",       "Unit",          "Ramp(S)",   "Timer(S)",
    "ARC_Mode", "ARC_Value(mA)", "Pass_Hold", "Fail_Mode", "Max_Hold", "Ground"};

// printf "%Ns": right-aligned, a longer text in full.
QByteArray RightAligned(const QByteArray& text, int width) {
  if (text.size() >= width) return text;
  return QByteArray(width - text.size(), ' ') + text;
}

void AppendLine(QByteArray& out, const QByteArray& text, int width) {
  out += RightAligned(text, width);
  out += kLineEnd;
}

// An empty field would vanish between blanks and shift all later columns on reading, so it is
// written as a placeholder word.
QByteArray FieldBytes(const QString& text, const EightBitText& code) {
  return text.isEmpty() ? kEmptyFieldText : code.Encode(text);
}

bool IsWordSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Hands out the white-space separated words of a text, trimmed of control characters.
class WordReader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit WordReader(const QByteArray& bytes) : bytes_(bytes) {}

  // Returns false only at the end of the text. A word made solely of control characters comes out
  // empty but still counts as one, so the columns after it keep their places.
  bool Next(QByteArray* word) {
    const qsizetype size = bytes_.size();
    while (pos_ < size && IsWordSeparator(bytes_[pos_])) ++pos_;
    if (pos_ >= size) return false;
    const qsizetype begin = pos_;
    while (pos_ < size && !IsWordSeparator(bytes_[pos_])) ++pos_;
    *word = TrimText(bytes_.mid(begin, pos_ - begin));
    return true;
  }

 private:
  const QByteArray& bytes_;
  qsizetype pos_ = 0;
};

}  // namespace

// The unit columns 5, 7, 9 and 11 all give "Unit", so a message needs the column number as well.
QString ProcedureFileColumnName(int column) {
  if (column < 0 || column >= kStepColumnCount) return {};
  return QString::fromLatin1(kFileHeaderWords[static_cast<size_t>(column)]);
}

QByteArray FormatStepLine(const std::array<QByteArray, kStepColumnCount>& fields) {
  QByteArray line;
  for (int c = 0; c < kStepColumnCount; ++c) {
    // The blank is added besides the padding, so fields that fill or exceed their width stay
    // separate words. "1" in the first column becomes five blanks and "1".
    if (c > 0) line += ' ';
    line += RightAligned(fields[static_cast<size_t>(c)], kFieldWidths[static_cast<size_t>(c)]);
  }
  return line;
}

QByteArray FormatProcedureFile(const StepTable& table, const ProcedureFileHeader& header,
                               const EightBitText& code) {
  QByteArray out;
  const QByteArray date = header.writtenAt.toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
  const QByteArray time = header.writtenAt.toString(QStringLiteral("HH:mm:ss")).toLatin1();
  AppendLine(out, "Date:" + date, 15);
  AppendLine(out, "Time:" + time, 13);
  AppendLine(out, "File_Name:" + code.Encode(QDir::toNativeSeparators(header.path)), 20);
  AppendLine(out, header.versionText, 16);
  // Label and value share a line: the label ends without a line break and the value is aligned to
  // 19 characters after it.
  out += RightAligned("Exe_DateTime=", 13);
  AppendLine(out, FieldBytes(header.exeDateText, code), 19);
  AppendLine(out, kProcedureStartMarker, 30);

  std::array<QByteArray, kStepColumnCount> fields;
  for (int c = 0; c < kStepColumnCount; ++c)
    fields[static_cast<size_t>(c)] = kFileHeaderWords[static_cast<size_t>(c)];
  out += FormatStepLine(fields) + kLineEnd;

  out += FormatStepLines(table, code);
  AppendLine(out, kProcedureEndMarker, 23);
  return out;
}

QByteArray FormatStepLines(const StepTable& table, const EightBitText& code) {
  QByteArray out;
  std::array<QByteArray, kStepColumnCount> fields;
  // Row 0 is the header row, which the file gets from kFileHeaderWords instead.
  for (int r = 1; r < table.RowCount(); ++r) {
    StepNormalizationContext step{table.Cell(r, kFunction), ArcValueInUse(table, r), 0};
    for (int c = 0; c < kStepColumnCount; ++c) {
      // An empty cell is "(null)" before normalisation, so an empty limit is
      // replaced like any other non-number.
      const QString cell = table.Cell(r, c);
      const QString text = cell.isEmpty() ? QString::fromLatin1(kEmptyFieldText) : cell;
      // Normalisation affects only the text written; the table is left as it is. FieldBytes comes
      // last so that a field normalised to empty still becomes a word.
      fields[static_cast<size_t>(c)] = FieldBytes(NormalizeStepField(c, text, step), code);
    }
    out += FormatStepLine(fields) + kLineEnd;
  }
  return out;
}

bool WriteProcedureFile(const QString& path, const QByteArray& bytes, QString* errorText) {
  QString reason;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Each attempt needs a new QSaveFile, because one whose writing was cancelled cannot be
    // committed. The target keeps its old content until commit() succeeds.
    QSaveFile file(path);
    if (!OpenForWholeWrite(file, 1)) {
      reason = FailureReason(file);
      continue;
    }
    if (!WriteFully(file, bytes)) {
      // Taken before cancelWriting(), whose own system calls could replace the error code.
      reason = FailureReason(file);
      file.cancelWriting();
      continue;
    }
    if (file.commit()) return true;
    reason = FailureReason(file);
  }
  if (errorText) *errorText = reason;
  return false;
}

// The status climbs from NoStartMarker through NoSteps to Read as the text is consumed. Reading
// stops at the end marker, at the end of the text, at an unusable step number or after the last
// step allowed, and keeps the steps read so far. Only an overlong cell throws them away.
ProcedureReadResult ParseProcedureText(const QByteArray& bytes, const EightBitText& code) {
  using Status = ProcedureReadResult::Status;
  ProcedureReadResult result;
  result.status = Status::NoStartMarker;
  StepTable& table = result.table;
  WordReader words(bytes);
  QByteArray word;

  bool marker = false;
  while (!marker && words.Next(&word)) marker = word == kProcedureStartMarker;
  if (!marker) return result;
  result.status = Status::NoSteps;
  // The column words are skipped by count and not compared, so other wording is accepted.
  for (int i = 0; i < kStepColumnCount; ++i)
    if (!words.Next(&word)) return result;

  constexpr int kMaxStepNumberLength = 10;
  for (int r = 1;; ++r) {
    StepNormalizationContext step;
    for (int c = 0; c < kStepColumnCount; ++c) {
      if (!words.Next(&word)) return result;
      // No character takes more than four bytes: a longer word is refused
      // before a megabyte of it is decoded.
      constexpr qsizetype kMaxBytesPerCharacter = 4;
      const bool surelyTooLong = word.size() > kMaxBytesPerCharacter * kMaxCellLength;
      QString text = word == kEmptyFieldText || surelyTooLong ? QString() : code.Decode(word);
      // A far too long word in the step column ends the reading like any other word that cannot be
      // a step number.
      if (c == kStep && surelyTooLong) return result;
      if (c != kStep && (surelyTooLong || text.size() > kMaxCellLength)) {
        const qsizetype length = surelyTooLong ? code.Decode(word).size() : text.size();
        // Clears the steps already read, so the position and length must be stored after it.
        result = {};
        result.status = Status::CellTooLong;
        result.badStep = r;
        result.badColumn = c;
        result.badLength = length;
        return result;
      }
      if (c == kStep) {
        // Tested before the length limit for step numbers, so the marker's own length does not
        // matter.
        if (word == kProcedureEndMarker) {
          result.endMarkerFound = true;
          return result;
        }
        if (text.size() > kMaxStepNumberLength) return result;
        // Tested only once a further step number has turned up, so a file with exactly the maximum
        // is not reported as cut.
        if (r > kMaxStepCount) {
          result.stepsLeftOut = true;
          return result;
        }
        // The count includes the header row: step 2 asks for three rows. Step 1 uses the table as
        // it was constructed.
        if (r > 1) table.SetRowCount(r + 1);
        // Set at the step number, so a text that breaks off within a step still counts as read,
        // with endMarkerFound not set.
        result.status = Status::Read;
      }
      if (c == kFunction) step.function = text;
      // Works on the cells of this row stored so far, so it has to wait until the ARC mode before
      // it is in the table.
      if (c == kArcValue) step.arcInUse = ArcValueInUse(table, r);
      text = NormalizeStepField(c, text, step);
      table.SetCell(r, c, text);
    }
  }
}

ProcedureReadResult ReadProcedureFile(const QString& path) {
  ProcedureReadResult result;
  const QFileInfo info(path);
  if (!info.exists()) {
    result.errorText = QStringLiteral("The file does not exist.");
    return result;
  }
  // A device or pipe under a procedure name would block or never end.
  if (!info.isFile()) {
    result.errorText = QStringLiteral("It is not a regular file.");
    return result;
  }
  QFile file(path);
  bool opened = false;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = file.open(QIODevice::ReadOnly);
  if (!opened) {
    result.errorText = file.errorString();
    return result;
  }
  // The extra byte tells a file of exactly the maximum size from a larger one without reading the
  // rest.
  const QByteArray bytes = file.read(kMaxProcedureFileBytes + 1);
  if (bytes.size() > kMaxProcedureFileBytes) {
    result.status = ProcedureReadResult::Status::TooLarge;
    return result;
  }
  if (file.error() != QFileDevice::NoError) {
    result.errorText = file.errorString();
    return result;
  }
  return ParseProcedureText(bytes);
}

}  // namespace qvt

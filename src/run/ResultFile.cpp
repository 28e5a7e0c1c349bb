/*
 * Formats a result table as fixed-width text and streams it to a device or saves it as a file.
 * WriteResultFile and FormatResultFile both go through StreamResultFile, which writes the header,
 * the rows and the end marker into one OutBuffer and empties it to the device in pieces.
 * RowFormatter builds each line from cached settings fields and the row's measured texts. The
 * tables kFields and kColumnSplit decide how the 20 grid columns become 27 fields, and
 * ResultFileFields applies the same cut to a single row without padding.
 */
#include "run/ResultFile.h"

#include "common/TextUtils.h"
#include "designer/ProcedureFile.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

#include <array>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace qvt {

namespace {

constexpr int kOpenAttempts = 3;
// Checked after a complete row, so the buffer can exceed this by one line, and memory does not
// grow with the number of rows.
constexpr qsizetype kFlushBytes = 256 * 1024;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The width is a minimum: a longer text is written in full and pushes the rest of its line to the
// right.
struct FileField {
  const char* name;
  int width;
};

// The 27 fields of the column-name line and of every data line.
constexpr std::array<FileField, kResultFileFieldCount> kFields = {{
    {"Record_No", 10}, {"Loop", 6},      {"Step", 6},      {"Step_Name", 10},
    {"Function", 10},  {"Freq.(Hz)", 10}, {"Test_Value", 11}, {"Unit", 6},
    {"Hi_Set", 8},     {"Unit", 6},      {"Lo_Set", 8},    {"Unit", 6},
    {"Ref", 8},        {"Unit", 6},      {"Ramp(S)", 8},   {"Timer(S)", 9},
    {"ARC", 10},       {"Pass_Hold", 10}, {"Fail_Mode", 10}, {"Max_Hold", 9},
    {"Ground", 8},     {"Meas_Volt/Current", 20}, {"Unit", 6},
    {"Meas_Current/Resistance", 25}, {"Unit", 6}, {"Meas_Time(S)", 13}, {"PASS/FAIL", 12},
}};

// How a grid column becomes fields of the line.
enum class Split {
  Whole,         // written as it stands
  ValueOnly,     // value part; the unit is not written
  ValueAndUnit,  // value part and unit part, two fields
};

// Indexed by ResultColumn. Six columns give two fields, so the record number, the 20 columns and
// the 6 extra units make the 27 entries of kFields; a change here needs the matching change there.
constexpr std::array<Split, kResultColumnCount> kColumnSplit = {
    Split::Whole,        Split::Whole,        Split::Whole,        Split::Whole,
    Split::ValueOnly,    Split::ValueAndUnit, Split::ValueAndUnit, Split::ValueAndUnit,
    Split::ValueAndUnit, Split::ValueOnly,    Split::ValueOnly,    Split::Whole,
    Split::Whole,        Split::Whole,        Split::Whole,        Split::Whole,
    Split::ValueAndUnit, Split::ValueAndUnit, Split::ValueOnly,    Split::Whole,
};

// Both parts are views into the bytes given to SplitCell, which must outlive them.
struct CellParts {
  QByteArrayView value;
  QByteArrayView unit;
};

// Trimmed of blanks and control characters, then cut at the first blank.
// A text without a blank is all value: a reading whose unit the instrument
// left out must not vanish from the file.
CellParts SplitCell(QByteArrayView cell) {
  // Bytes are compared as unsigned char because those of a non-ASCII UTF-8 character lie above
  // 127; where char is signed they would be negative and be trimmed like control characters.
  qsizetype begin = 0;
  qsizetype end = cell.size();
  while (begin < end && static_cast<unsigned char>(cell[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(cell[end - 1]) <= ' ') --end;
  qsizetype blank = begin;
  while (blank < end && cell[blank] != ' ') ++blank;
  // "1.000 mA" is cut at index 5 into "1.000" and "mA". The unit is all that follows the first
  // blank, further blanks included.
  return {cell.sliced(begin, blank - begin),
          blank < end ? cell.sliced(blank + 1, end - blank - 1) : QByteArrayView()};
}

constexpr int kFieldCountOf(Split split) { return split == Split::ValueAndUnit ? 2 : 1; }

// Index of the first file field of each grid column (field 0 is Record_No).
constexpr std::array<int, kResultColumnCount> FirstFieldOfColumns() {
  // Counts up from field 1: the first five columns take one field each, so the test value starts
  // at 6 with its unit at 7, Hi_Set at 8, Lo_Set at 10, and the verdict ends up at 26.
  std::array<int, kResultColumnCount> first{};
  int field = 1;
  for (int c = 0; c < kResultColumnCount; ++c) {
    first[static_cast<std::size_t>(c)] = field;
    field += kFieldCountOf(kColumnSplit[static_cast<std::size_t>(c)]);
  }
  return first;
}
constexpr std::array<int, kResultColumnCount> kFirstField = FirstFieldOfColumns();
// Stops the build when kColumnSplit no longer adds up to the last index of kFields.
static_assert(kFirstField[kResultVerdict] == 26, "27 fields in all");

// The writer's buffer: each line claims room for its longest possible form,
// is written with plain stores, and the buffer goes to the device in large
// pieces. A million rows are formatted at memory speed.
class OutBuffer {
 public:
  // bound must cover the longest form of what is written next. The pointer holds only until the
  // next Claim, which may move the data, and the claimed room does not count until Commit.
  char* Claim(qsizetype bound) {
    if (size_ + bound > data_.size()) data_.resize(std::max(2 * data_.size(), size_ + bound + 4096));
    return data_.data() + size_;
  }
  // end must lie in the room of the latest Claim. The size follows from where writing stopped, so
  // room claimed but not used is given back.
  void Commit(const char* end) { size_ = end - data_.data(); }
  qsizetype Size() const { return size_; }
  QByteArrayView View() const { return QByteArrayView(data_.data(), size_); }
  // Keeps the allocation, so the next piece is written into the same memory.
  void Reset() { size_ = 0; }

 private:
  QByteArray data_;
  qsizetype size_ = 0;
};

// Writes into room claimed from an OutBuffer.
class LineWriter {
 public:
  // The writer only moves its position forward, so the bound claimed beforehand has to cover all
  // that is put.
  explicit LineWriter(char* at) : at_(at) {}
  void Put(char c) { *at_++ = c; }
  void Put(QByteArrayView text) {
    std::memcpy(at_, text.data(), static_cast<std::size_t>(text.size()));
    at_ += text.size();
  }
  // printf "%Ns": padded on the left; a longer text in full, never cut.
  void RightAligned(QByteArrayView text, int width) {
    // For a text longer than width the count starts below zero and no blank is written.
    for (qsizetype blanks = width - text.size(); blanks > 0; --blanks) *at_++ = ' ';
    Put(text);
  }
  void Number(int value, int width) {
    // Long enough for a 32-bit int, which takes at most 11 characters with its sign.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    RightAligned(QByteArrayView(digits, end - digits), width);
  }
  const char* End() const { return at_; }

 private:
  char* at_;
};

// Room for one field: its separating blank, its padding and its text.
constexpr qsizetype kFieldRoom = 1 + 25 + 6;

int FieldWidth(int field) { return kFields[static_cast<std::size_t>(field)].width; }

// The fields of one grid column, each preceded by the separating blank.
// An absent part (an empty cell, or the value or unit a text does not have)
// is printed as "(null)", the way the procedure file prints an empty text.
void AppendColumn(LineWriter& out, int column, QByteArrayView cell) {
  const Split split = kColumnSplit[static_cast<std::size_t>(column)];
  const int field = kFirstField[static_cast<std::size_t>(column)];
  auto put = [&](QByteArrayView text, int f) {
    out.Put(' ');
    out.RightAligned(text.isEmpty() ? QByteArrayView(kEmptyFieldText) : text, FieldWidth(f));
  };
  // An empty cell of a two-field column still prints both fields; otherwise every later field of
  // the line would move one place to the left. Whole cells are written untrimmed, the others pass
  // through SplitCell.
  if (split == Split::Whole || cell.isEmpty()) {
    put(cell, field);
    if (split == Split::ValueAndUnit) put({}, field + 1);
    return;
  }
  const CellParts parts = SplitCell(cell);
  put(parts.value, field);
  if (split == Split::ValueAndUnit) put(parts.unit, field + 1);
}

// Widths count the bytes of this UTF-8 text, so a character of two bytes takes up two places of
// the padding.
QByteArray EightBit(const QString& text) { return text.toUtf8(); }

// Fields 3 to 21 depend only on the step's settings, which many rows share.
QByteArray FormatSettingsFields(const ResultSettings& settings) {
  std::array<QByteArray, kSettingColumnCount> cells;
  qsizetype bound = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = EightBit(settings[i]);
    // Doubled because a column can become two fields. The text's size is added to kFieldRoom,
    // whose 25 is the widest field, since a text longer than its field is written in full.
    bound += 2 * (kFieldRoom + cells[i].size());
  }
  OutBuffer buffer;
  LineWriter out(buffer.Claim(bound));
  for (int c = kFirstSettingColumn; c < kFirstSettingColumn + kSettingColumnCount; ++c)
    AppendColumn(out, c, cells[static_cast<std::size_t>(c - kFirstSettingColumn)]);
  buffer.Commit(out.End());
  // Copied out, because the view points into a buffer that ends with this function.
  return buffer.View().toByteArray();
}

void AppendHeaderLine(OutBuffer& buffer, QByteArrayView text, int width) {
  // A right-aligned text takes the larger of width and its own size, so their sum plus 2 for the
  // line end is always enough.
  LineWriter out(buffer.Claim(width + text.size() + 2));
  out.RightAligned(text, width);
  out.Put(kLineEnd);
  buffer.Commit(out.End());
}

void AppendHeader(OutBuffer& buffer, const ResultFileHeader& header) {
  const QByteArray date = header.writtenAt.toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
  const QByteArray time = header.writtenAt.toString(QStringLiteral("HH:mm:ss")).toLatin1();
  // "Date:" and a date such as 2026/03/01 make exactly 15 characters, and "Time:" with HH:mm:ss
  // exactly 13, so neither line is padded.
  AppendHeaderLine(buffer, "Date:" + date, 15);
  AppendHeaderLine(buffer, "Time:" + time, 13);
  AppendHeaderLine(buffer, "File_Name:" + EightBit(QDir::toNativeSeparators(header.path)), 20);
  AppendHeaderLine(buffer, header.versionText, 16);
  const QByteArray exeDate =
      header.exeDateText.isEmpty() ? kEmptyFieldText : EightBit(header.exeDateText);
  LineWriter out(buffer.Claim(13 + 19 + exeDate.size() + 2));
  out.RightAligned("Exe_DateTime=", 13);
  out.RightAligned(exeDate, 19);
  out.Put(kLineEnd);
  buffer.Commit(out.End());
  AppendHeaderLine(buffer, kResultStartMarker, 30);
  LineWriter names(buffer.Claim(static_cast<qsizetype>(kFields.size()) * kFieldRoom + 2));
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    if (f > 0) names.Put(' ');
    names.RightAligned(kFields[f].name, kFields[f].width);
  }
  names.Put(kLineEnd);
  buffer.Commit(names.End());
}

// Formats each distinct settings entry once, on first use, and reuses the bytes for the rows that
// share it. The cache is sized from SettingsCount() at construction, so the table must outlive the
// formatter and gain no settings entries while it is in use.
class RowFormatter {
 public:
  explicit RowFormatter(const ResultTable& table)
      : table_(table), settingsFields_(table.SettingsCount()), settingsReady_(table.SettingsCount()) {}

  void Append(OutBuffer& buffer, int row) {
    const std::uint32_t settings = table_.SettingsIndex(row);
    const QByteArray& settingsFields =
        settings == ResultTable::kNoSettings ? EmptySettingsFields() : SettingsFields(settings);
    const std::array<QByteArrayView, 4> measured = table_.MeasuredTexts(row);
    // Two fields for record number and loop, the ready settings bytes and the line end; each
    // measured text then adds up to two fields and its own length.
    qsizetype bound = 2 * kFieldRoom + settingsFields.size() + 2;
    for (const QByteArrayView& text : measured) bound += 2 * kFieldRoom + text.size();

    LineWriter out(buffer.Claim(bound));
    // The first field has no separating blank before it, which is why the record number does not
    // go through AppendColumn.
    out.Number(row, FieldWidth(0));
    out.Put(' ');
    const int loop = table_.Loop(row);
    // A loop of 0 or below is written as the empty-field text, not as a number.
    if (loop > 0)
      out.Number(loop, FieldWidth(kFirstField[kResultLoop]));
    else
      out.RightAligned(kEmptyFieldText, FieldWidth(kFirstField[kResultLoop]));
    // No blank is put in front, since AppendColumn already began these fields with one.
    out.Put(settingsFields);
    for (int c = kResultMeasured1; c <= kResultVerdict; ++c)
      AppendColumn(out, c, measured[static_cast<std::size_t>(c - kResultMeasured1)]);
    out.Put(kLineEnd);
    buffer.Commit(out.End());
  }

 private:
  const QByteArray& SettingsFields(std::uint32_t index) {
    if (!settingsReady_[index]) {
      settingsFields_[index] = FormatSettingsFields(table_.Settings(index));
      settingsReady_[index] = true;
    }
    return settingsFields_[index];
  }
  const QByteArray& EmptySettingsFields() {
    // Emptiness can mark "not formatted yet" because the formatted fields contain at least their
    // separating blanks.
    if (emptySettings_.isEmpty()) emptySettings_ = FormatSettingsFields(ResultSettings{});
    return emptySettings_;
  }

  const ResultTable& table_;
  std::vector<QByteArray> settingsFields_;
  std::vector<bool> settingsReady_;
  QByteArray emptySettings_;
};

// A short write counts as a failure, just like an error.
bool WriteAll(QIODevice& device, const OutBuffer& out) {
  const QByteArrayView bytes = out.View();
  return device.write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

// "Unit" occurs six times among the names, so a name alone does not identify a field.
QByteArray ResultFileFieldName(int field) {
  if (field < 0 || field >= kResultFileFieldCount) return {};
  return QByteArray(kFields[static_cast<std::size_t>(field)].name);
}

// Gives the fields as texts without padding; a part that is absent stays an empty string where the
// file prints the empty-field text.
std::array<QString, kResultFileFieldCount> ResultFileFields(
    int recordNo, const std::array<QString, kResultColumnCount>& cells) {
  std::array<QString, kResultFileFieldCount> fields;
  fields[0] = QString::number(recordNo);
  for (int c = 0; c < kResultColumnCount; ++c) {
    const Split split = kColumnSplit[static_cast<std::size_t>(c)];
    const auto field = static_cast<std::size_t>(kFirstField[static_cast<std::size_t>(c)]);
    const QString& cell = cells[static_cast<std::size_t>(c)];
    if (split == Split::Whole) {
      fields[field] = cell;
      continue;
    }
    // Has to live until both parts are converted, as they are views into it. The cut falls on an
    // ASCII blank, so it cannot split a UTF-8 character.
    const QByteArray bytes = cell.toUtf8();
    const CellParts parts = SplitCell(bytes);
    fields[field] = QString::fromUtf8(parts.value);
    if (split == Split::ValueAndUnit) fields[field + 1] = QString::fromUtf8(parts.unit);
  }
  return fields;
}

// For a column cut in two this is the value's field, and the unit is the one after it. A caller
// that indexes with the result must pass a valid column, since others give -1.
int ResultFileFieldOfColumn(int column) {
  if (column < 0 || column >= kResultColumnCount) return -1;
  return kFirstField[static_cast<std::size_t>(column)];
}

// Row 0 is not written and record numbers start at 1; a table with no further rows gives the
// header followed directly by the end marker. On false, earlier pieces may already be on the
// device, and the caller has to discard them.
bool StreamResultFile(QIODevice& device, const ResultTable& table, const ResultFileHeader& header) {
  OutBuffer buffer;
  AppendHeader(buffer, header);
  RowFormatter rows(table);
  for (int row = 1; row < table.RowCount(); ++row) {
    rows.Append(buffer, row);
    if (buffer.Size() >= kFlushBytes) {
      if (!WriteAll(device, buffer)) return false;
      buffer.Reset();
    }
  }
  AppendHeaderLine(buffer, kResultEndMarker, 23);
  return WriteAll(device, buffer);
}

QByteArray FormatResultFile(const ResultTable& table, const ResultFileHeader& header) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  StreamResultFile(buffer, table, header);
  return bytes;
}

bool WriteResultFile(const QString& path, const ResultTable& table,
                     const ResultFileHeader& header, QString* errorText) {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves a
  // file already at path as it was.
  QSaveFile file(path);
  bool opened = false;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = file.open(QIODevice::WriteOnly);
  // The order matters: commit is reached only after everything was streamed, so an incomplete file
  // does not replace the old one.
  if (!opened || !StreamResultFile(file, table, header) || !file.commit()) {
    // The message is taken before cancelWriting touches the file's state; errorText may be null.
    if (errorText) *errorText = file.errorString();
    if (file.isOpen()) file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace qvt

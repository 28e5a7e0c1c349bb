#include "run/ResultFile.h"

#include "common/TextUtils.h"
#include "designer/ProcedureFile.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

#include <array>
#include <charconv>

namespace qvt {

namespace {

constexpr int kOpenAttempts = 3;
constexpr qsizetype kFlushBytes = 256 * 1024;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

struct FileField {
  const char* name;
  int width;
};

// The 27 fields of the column-name line and of every data line.
constexpr std::array<FileField, 27> kFields = {{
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

constexpr std::array<Split, kResultColumnCount> kColumnSplit = {
    Split::Whole,        Split::Whole,        Split::Whole,        Split::Whole,
    Split::ValueOnly,    Split::ValueAndUnit, Split::ValueAndUnit, Split::ValueAndUnit,
    Split::ValueAndUnit, Split::ValueOnly,    Split::ValueOnly,    Split::Whole,
    Split::Whole,        Split::Whole,        Split::Whole,        Split::Whole,
    Split::ValueAndUnit, Split::ValueAndUnit, Split::ValueOnly,    Split::Whole,
};

constexpr int kFieldCountOf(Split split) { return split == Split::ValueAndUnit ? 2 : 1; }

// Index of the first file field of each grid column (field 0 is Record_No).
constexpr std::array<int, kResultColumnCount> FirstFieldOfColumns() {
  std::array<int, kResultColumnCount> first{};
  int field = 1;
  for (int c = 0; c < kResultColumnCount; ++c) {
    first[static_cast<std::size_t>(c)] = field;
    field += kFieldCountOf(kColumnSplit[static_cast<std::size_t>(c)]);
  }
  return first;
}
constexpr std::array<int, kResultColumnCount> kFirstField = FirstFieldOfColumns();
static_assert(kFirstField[kResultVerdict] == 26, "27 fields in all");

// printf "%Ns": padded on the left; a longer text in full, never cut.
void AppendRightAligned(QByteArray& out, QByteArrayView text, int width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

void AppendNumber(QByteArray& out, int value, int width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AppendRightAligned(out, QByteArrayView(digits, end - digits), width);
}

int FieldWidth(int field) { return kFields[static_cast<std::size_t>(field)].width; }

// The fields of one grid column, each preceded by the separating blank.
// An absent part (an empty cell, or the value or unit a text does not have)
// is printed as "(null)", the way the procedure file prints an empty text.
void AppendColumn(QByteArray& out, int column, QByteArrayView cell) {
  const Split split = kColumnSplit[static_cast<std::size_t>(column)];
  const int field = kFirstField[static_cast<std::size_t>(column)];
  auto put = [&](QByteArrayView text, int f) {
    out.append(' ');
    AppendRightAligned(out, text.isEmpty() ? QByteArrayView(kEmptyFieldText) : text, FieldWidth(f));
  };
  if (split == Split::Whole || cell.isEmpty()) {
    put(cell, field);
    if (split == Split::ValueAndUnit) put({}, field + 1);
    return;
  }
  // Trimmed of blanks and control characters, then cut at the first blank.
  qsizetype begin = 0;
  qsizetype end = cell.size();
  while (begin < end && static_cast<unsigned char>(cell[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(cell[end - 1]) <= ' ') --end;
  const QByteArrayView trimmed = cell.sliced(begin, end - begin);
  const qsizetype blank = trimmed.indexOf(' ');
  // A text without a blank is all value: a reading whose unit the instrument
  // left out must not vanish from the file.
  const QByteArrayView value = blank < 0 ? trimmed : trimmed.first(blank);
  const QByteArrayView unit = blank < 0 ? QByteArrayView() : trimmed.sliced(blank + 1);
  put(value, field);
  if (split == Split::ValueAndUnit) put(unit, field + 1);
}

QByteArray EightBit(const QString& text) { return text.toUtf8(); }

// Fields 3 to 21 depend only on the step's settings, which many rows share.
QByteArray FormatSettingsFields(const ResultSettings& settings) {
  QByteArray out;
  for (int c = kFirstSettingColumn; c < kFirstSettingColumn + kSettingColumnCount; ++c)
    AppendColumn(out, c, EightBit(settings[static_cast<std::size_t>(c - kFirstSettingColumn)]));
  return out;
}

void AppendHeaderLine(QByteArray& out, QByteArrayView text, int width) {
  AppendRightAligned(out, text, width);
  out.append(kLineEnd);
}

void AppendHeader(QByteArray& out, const ResultFileHeader& header) {
  const QByteArray date = header.writtenAt.toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
  const QByteArray time = header.writtenAt.toString(QStringLiteral("HH:mm:ss")).toLatin1();
  AppendHeaderLine(out, "Date:" + date, 15);
  AppendHeaderLine(out, "Time:" + time, 13);
  AppendHeaderLine(out, "File_Name:" + EightBit(QDir::toNativeSeparators(header.path)), 20);
  AppendHeaderLine(out, header.versionText, 16);
  AppendRightAligned(out, "Exe_DateTime=", 13);
  AppendHeaderLine(out, header.exeDateText.isEmpty() ? kEmptyFieldText : EightBit(header.exeDateText), 19);
  AppendHeaderLine(out, kResultStartMarker, 30);
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    if (f > 0) out.append(' ');
    AppendRightAligned(out, kFields[f].name, kFields[f].width);
  }
  out.append(kLineEnd);
}

class RowFormatter {
 public:
  explicit RowFormatter(const ResultTable& table)
      : table_(table), settingsFields_(table.SettingsCount()), settingsReady_(table.SettingsCount()) {}

  void Append(QByteArray& out, int row) {
    AppendNumber(out, row, FieldWidth(0));
    out.append(' ');
    const int loop = table_.Loop(row);
    if (loop > 0)
      AppendNumber(out, loop, FieldWidth(kFirstField[kResultLoop]));
    else
      AppendRightAligned(out, kEmptyFieldText, FieldWidth(kFirstField[kResultLoop]));
    const std::uint32_t settings = table_.SettingsIndex(row);
    out.append(settings == ResultTable::kNoSettings ? EmptySettingsFields() : SettingsFields(settings));
    for (int c = kResultMeasured1; c <= kResultVerdict; ++c)
      AppendColumn(out, c, table_.MeasuredText(row, c));
    out.append(kLineEnd);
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
    if (emptySettings_.isEmpty()) emptySettings_ = FormatSettingsFields(ResultSettings{});
    return emptySettings_;
  }

  const ResultTable& table_;
  std::vector<QByteArray> settingsFields_;
  std::vector<bool> settingsReady_;
  QByteArray emptySettings_;
};

bool WriteAll(QIODevice& device, const QByteArray& bytes) {
  return device.write(bytes) == bytes.size();
}

}  // namespace

bool StreamResultFile(QIODevice& device, const ResultTable& table, const ResultFileHeader& header) {
  QByteArray buffer;
  buffer.reserve(kFlushBytes + 4096);
  AppendHeader(buffer, header);
  RowFormatter rows(table);
  for (int row = 1; row < table.RowCount(); ++row) {
    rows.Append(buffer, row);
    if (buffer.size() >= kFlushBytes) {
      if (!WriteAll(device, buffer)) return false;
      buffer.resize(0);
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
  QSaveFile file(path);
  bool opened = false;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = file.open(QIODevice::WriteOnly);
  if (!opened || !StreamResultFile(file, table, header) || !file.commit()) {
    if (errorText) *errorText = file.errorString();
    if (file.isOpen()) file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace qvt

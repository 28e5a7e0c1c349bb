/*
 * Turns a result row into column and value pairs for the store, and stored values back into a row.
 * The static tables at the top drive both directions, so the name lists and the value lists agree
 * in order, and callers pair them by position. StepSettingValues covers the settings shared by a
 * step's rows, MeasuredValues what one run measured. On the way back the grid texts must fill the
 * row's cells first, because SetTypedValues reads the function, the shown texts and, for older
 * rows, everything from them. No state is kept between calls.
 */
#include "store/RowColumns.h"

#include "run/ResultFile.h"

namespace qvt {

namespace {

enum class Kind { Integer, Real, Text };

// A store column filled from a field of the result file's data line.
struct FieldColumn {
  const char* column;
  // Index into the list ResultFileFields returns, which must therefore reach at least field 20.
  int field;
  Kind kind;
};

// Fields 2 to 20: the step's settings.
constexpr FieldColumn kSettingFields[] = {
    {"step", 2, Kind::Integer},          {"step_name", 3, Kind::Text},
    {"function", 4, Kind::Text},         {"freq", 5, Kind::Real},
    {"test_value", 6, Kind::Real},       {"test_value_unit", 7, Kind::Text},
    {"hi_set", 8, Kind::Real},           {"hi_set_unit", 9, Kind::Text},
    {"lo_set", 10, Kind::Real},          {"lo_set_unit", 11, Kind::Text},
    {"ref", 12, Kind::Real},             {"ref_unit", 13, Kind::Text},
    {"ramp", 14, Kind::Real},            {"timer", 15, Kind::Real},
    {"arc", 16, Kind::Text},             {"pass_hold", 17, Kind::Text},
    {"fail_mode", 18, Kind::Text},       {"max_hold", 19, Kind::Text},
    {"ground", 20, Kind::Text},
};

// Grid texts kept beside the numbers cut from them.
constexpr TextColumn kSettingTexts[] = {
    {"step_text", kResultStep},      {"freq_text", kResultFreq},
    {"test_value_text", kResultTestValue}, {"hi_set_text", kResultHiSet},
    {"lo_set_text", kResultLoSet},   {"ref_text", kResultRef},
    {"ramp_text", kResultRamp},      {"timer_text", kResultTimer},
};
constexpr TextColumn kMeasuredTexts[] = {
    {"meas1_text", kResultMeasured1},
    {"meas2_text", kResultMeasured2},
    {"meas_time_text", kResultTime},
};

// A text that is no number (an over-range "> 9999", "Off", an empty part) is
// kept only as its text.
QVariant Typed(const QString& text, Kind kind) {
  // Text never becomes NULL here, while a number that does not parse becomes a NULL of the
  // column's own type. So "> 9999" in a Real column is stored as NULL, and "12.5" as 12.5.
  if (kind == Kind::Text) return TextValue(text);
  bool ok = false;
  if (kind == Kind::Integer) {
    const qlonglong value = text.toLongLong(&ok);
    return ok ? QVariant(value) : QVariant(QMetaType(QMetaType::LongLong));
  }
  const double value = text.toDouble(&ok);
  return ok ? QVariant(value) : QVariant(QMetaType(QMetaType::Double));
}

// The number columns of a reading, written from the reading itself.
struct ReadingColumns {
  const char* value;
  // Null for the time, whose unit goes to kTimeUnitColumn and only when the typed columns are
  // written.
  const char* unit;
  const char* number;  // added with the typed readings
  int gridColumn;
};
// The order matters: SetTypedValues uses an entry's position here as the index into the row's
// readings and into the quantities of its function.
constexpr ReadingColumns kReadingColumns[] = {
    {"meas1", "meas1_unit", "meas1_number", kResultMeasured1},
    {"meas2", "meas2_unit", "meas2_number", kResultMeasured2},
    {"meas_time", nullptr, "meas_time_number", kResultTime},
};
// Only the time's unit was not kept before the typed readings.
constexpr const char* kTimeUnitColumn = "meas_time_unit";
constexpr const char* kRowVerdictColumn = "row_verdict";
constexpr const char* kFailureCodeColumn = "failure_code";

QVariant NoNumber() { return QVariant(QMetaType(QMetaType::Double)); }
QVariant NoText() { return QVariant(QMetaType(QMetaType::QString)); }

// The names point at string literals, so they stay valid after the vector is gone.
template <typename Table>
std::vector<const char*> NamesOf(const Table& table) {
  std::vector<const char*> names;
  for (const auto& entry : table) names.push_back(entry.column);
  return names;
}

}  // namespace

QVariant TextValue(const QString& text) {
  // Qt SQL binds a null QString as NULL; an empty cell is an empty text.
  return text.isNull() ? QVariant(QString::fromLatin1("", 0)) : QVariant(text);
}

std::vector<StoreColumnValue> StepSettingValues(const RunRow& row) {
  const auto fields = ResultFileFields(row.recordNo, row.cells);
  std::vector<StoreColumnValue> values;
  // The settings texts joined by a character no cell holds identify a setting.
  QString key;
  // The separator also follows each cell, so cells "1", "23" and "12", "3" give different keys
  // although their joined text is the same.
  for (int c = kFirstSettingColumn; c < kFirstSettingColumn + kSettingColumnCount; ++c) {
    key += row.cells[static_cast<std::size_t>(c)];
    key += QChar(0x1f);
  }
  values.push_back({"content_key", key});
  for (const FieldColumn& f : kSettingFields)
    values.push_back({f.column, Typed(fields[static_cast<std::size_t>(f.field)], f.kind)});
  for (const TextColumn& t : kSettingTexts)
    values.push_back({t.column, TextValue(row.cells[static_cast<std::size_t>(t.gridColumn)])});
  return values;
}

// The untyped columns come first, so the list for an older store is the beginning of the list for
// a newer one: 11 columns, then 6 more when typed.
std::vector<StoreColumnValue> MeasuredValues(const RunRow& row, bool typed) {
  std::vector<StoreColumnValue> values;
  values.push_back({"record_no", QVariant(qlonglong{row.recordNo})});
  values.push_back({"loop", Typed(row.cells[kResultLoop].trimmed(), Kind::Integer)});
  for (const ReadingColumns& r : kReadingColumns) {
    const std::optional<Reading>& reading = row.ReadingOf(r.gridColumn);
    // NULL both when there is no reading and when a reading has no numeric value; the number
    // column below tells the two apart.
    values.push_back({r.value, reading && reading->value ? QVariant(*reading->value) : NoNumber()});
    if (r.unit) values.push_back({r.unit, TextValue(reading ? reading->unit : QString())});
  }
  values.push_back({"verdict", TextValue(row.cells[kResultVerdict])});
  for (const TextColumn& t : kMeasuredTexts)
    values.push_back({t.column, TextValue(row.cells[static_cast<std::size_t>(t.gridColumn)])});
  if (!typed) return values;
  for (const ReadingColumns& r : kReadingColumns) {
    const std::optional<Reading>& reading = row.ReadingOf(r.gridColumn);
    // NULL means no reading at all. An existing reading gets a text even if it is empty, and
    // SetTypedValues relies on that difference.
    values.push_back({r.number, reading ? TextValue(reading->number) : NoText()});
  }
  const std::optional<Reading>& time = row.ReadingOf(kResultTime);
  values.push_back({kTimeUnitColumn, time ? TextValue(time->unit) : NoText()});
  values.push_back({kRowVerdictColumn, RowVerdictName(row.outcome.verdict)});
  values.push_back({kFailureCodeColumn, TextValue(row.outcome.failureCode)});
  return values;
}

// Three names for each reading (value, unit, number), then the verdict and the failure code, 11 in
// all. SetTypedValues finds its values by these positions.
std::vector<const char*> TypedReadingColumns() {
  std::vector<const char*> names;
  for (const ReadingColumns& r : kReadingColumns) {
    names.push_back(r.value);
    names.push_back(r.unit ? r.unit : kTimeUnitColumn);
    names.push_back(r.number);
  }
  names.push_back(kRowVerdictColumn);
  names.push_back(kFailureCodeColumn);
  return names;
}

void SetTypedValues(RunRow* row, const std::vector<QVariant>& values) {
  // The verdict is second to last and the failure code last, so `values` must hold the full list
  // of TypedReadingColumns.
  const QVariant& verdictName = values[values.size() - 2];
  const std::optional<RowVerdict> verdict = RowVerdictFromName(verdictName.toString());
  // A verdict name that is not recognised takes the same path as NULL, so the stored readings are
  // then ignored in favour of the cells.
  if (verdictName.isNull() || !verdict) {
    // Written before rows carried their values: read them from the texts once.
    *row = TypedRowFromCells(row->recordNo, row->cells);
    return;
  }
  // The quantities have no column of their own; they follow from the function cell, which must
  // already be filled.
  const auto quantities = ReadingQuantities(row->cells[kResultFunction].trimmed());
  // Entry i starts at 3 * i: the time, entry 2, has its value at 6, its unit at 7 and its number
  // at 8.
  for (std::size_t i = 0; i < std::size(kReadingColumns); ++i) {
    const QVariant& value = values[3 * i];
    const QVariant& number = values[3 * i + 2];
    std::optional<Reading>& reading = row->readings[i];
    reading.reset();
    // The number decides, not the value: a reading with a number text but a NULL value is kept,
    // without a value.
    if (number.isNull()) continue;
    reading = Reading{quantities[i],
                      value.isNull() ? std::nullopt : std::optional<double>(value.toDouble()),
                      values[3 * i + 1].toString(), number.toString(),
                      row->cells[static_cast<std::size_t>(kReadingColumns[i].gridColumn)]};
  }
  row->outcome = {*verdict, values.back().toString()};
}

std::vector<const char*> StepSettingColumns() {
  std::vector<const char*> names{"content_key"};
  for (const char* name : NamesOf(kSettingFields)) names.push_back(name);
  for (const char* name : NamesOf(kSettingTexts)) names.push_back(name);
  return names;
}

std::vector<const char*> MeasuredColumns(bool typed) {
  std::vector<const char*> names;
  // An empty row will do, since which columns are listed depends on `typed` alone and not on the
  // row's contents.
  for (const StoreColumnValue& value : MeasuredValues(RunRow{}, typed)) names.push_back(value.column);
  return names;
}

QString GridLoopText(const QVariant& loop) {
  // An empty loop cell is stored as NULL and comes back as an empty text, not as "0".
  return loop.isNull() ? QString() : QString::number(loop.toLongLong());
}

std::vector<TextColumn> StepSettingTextColumns() {
  // Whole cells read back from their own columns; the cut ones from their texts.
  std::vector<TextColumn> columns(std::begin(kSettingTexts), std::end(kSettingTexts));
  columns.push_back({"step_name", kResultStepName});
  columns.push_back({"function", kResultFunction});
  columns.push_back({"arc", kResultArc});
  columns.push_back({"pass_hold", kResultPassHold});
  columns.push_back({"fail_mode", kResultFailMode});
  columns.push_back({"max_hold", kResultMaxHold});
  columns.push_back({"ground", kResultGround});
  return columns;
}

// The loop is not among these because it has no text column; GridLoopText rebuilds it from the
// number.
std::vector<TextColumn> MeasuredTextColumns() {
  std::vector<TextColumn> columns(std::begin(kMeasuredTexts), std::end(kMeasuredTexts));
  columns.push_back({"verdict", kResultVerdict});
  return columns;
}

}  // namespace qvt

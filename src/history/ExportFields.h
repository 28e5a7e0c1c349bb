#pragma once
// The fields of an exported run and of each of its rows, shared by the CSV
// and the JSON export so both name and split the values the same way. A
// value with its unit becomes two fields, the value ("1.000") and the unit
// ("mA"); the value keeps the instrument's text, so its decimals are never
// re-rounded and always use '.'. Readings come from the row's values, never
// from its texts; every unit is written in one spelling ("kV", "GOhm"),
// whether the step table ("KV", "G_ohm") or the instrument wrote it.

#include "run/RunRecord.h"

#include <QString>

#include <array>

namespace qvt {

enum class FieldKind { Integer, Number, Text, Boolean };

struct RunField {
  const char* name;
  FieldKind kind;
  // Only the CSV has it: the JSON's own field says the same.
  bool csvOnly = false;
};

inline constexpr std::array<RunField, 16> kRunFields = {{
    {"run_id", FieldKind::Integer},       {"started_utc", FieldKind::Text},
    {"ended_utc", FieldKind::Text},       {"run_verdict", FieldKind::Text},
    {"dut_serial", FieldKind::Text},      {"operator", FieldKind::Text},
    {"station", FieldKind::Text},         {"program_version", FieldKind::Text},
    {"model", FieldKind::Text},           {"instrument_serial", FieldKind::Text},
    {"firmware", FieldKind::Text},        {"procedure", FieldKind::Text},
    {"procedure_file", FieldKind::Text},  {"procedure_sha256", FieldKind::Text},
    {"mode", FieldKind::Text},            {"loops_set", FieldKind::Integer},
}};

// The run's fields that came after the first exports. The CSV writes them
// after the row fields, so a reader of the older header finds each of its
// columns where it was; the JSON has them beside the others. An attempt of 0
// (not counted) is empty; engineering is "true" or "false".
inline constexpr std::array<RunField, 8> kAddedRunFields = {{
    {"run_uid", FieldKind::Text},
    {"part_number", FieldKind::Text},
    {"attempt", FieldKind::Integer},
    {"operator_id", FieldKind::Text},
    {"engineering", FieldKind::Boolean},
    {"procedure_file_sha256", FieldKind::Text},
    {"started_utc_ms", FieldKind::Text, true},
    {"ended_utc_ms", FieldKind::Text, true},
}};

enum class TimeText { Seconds, Milliseconds };

// The texts of kRunFields for one run; times in UTC ISO 8601, empty when unknown.
std::array<QString, kRunFields.size()> RunFieldTexts(const StoredRun& run,
                                                     TimeText precision = TimeText::Seconds);
// The texts of kAddedRunFields for one run.
std::array<QString, kAddedRunFields.size()> AddedRunFieldTexts(const StoredRun& run);

enum class CellPart { Whole, Value, Unit };

inline constexpr int kRecordNoColumn = -1;

struct RowField {
  const char* name;
  int column;  // a result grid column, or kRecordNoColumn
  CellPart part;
  FieldKind kind;
};

inline constexpr std::array<RowField, 31> kRowFields = {{
    {"record_no", kRecordNoColumn, CellPart::Whole, FieldKind::Integer},
    {"loop", kResultLoop, CellPart::Whole, FieldKind::Integer},
    {"step", kResultStep, CellPart::Whole, FieldKind::Integer},
    {"step_name", kResultStepName, CellPart::Whole, FieldKind::Text},
    {"function", kResultFunction, CellPart::Whole, FieldKind::Text},
    {"freq", kResultFreq, CellPart::Value, FieldKind::Number},
    {"freq_unit", kResultFreq, CellPart::Unit, FieldKind::Text},
    {"test_value", kResultTestValue, CellPart::Value, FieldKind::Number},
    {"test_value_unit", kResultTestValue, CellPart::Unit, FieldKind::Text},
    {"hi_set", kResultHiSet, CellPart::Value, FieldKind::Number},
    {"hi_set_unit", kResultHiSet, CellPart::Unit, FieldKind::Text},
    {"lo_set", kResultLoSet, CellPart::Value, FieldKind::Number},
    {"lo_set_unit", kResultLoSet, CellPart::Unit, FieldKind::Text},
    {"ref", kResultRef, CellPart::Value, FieldKind::Number},
    {"ref_unit", kResultRef, CellPart::Unit, FieldKind::Text},
    {"ramp", kResultRamp, CellPart::Value, FieldKind::Number},
    {"ramp_unit", kResultRamp, CellPart::Unit, FieldKind::Text},
    {"timer", kResultTimer, CellPart::Value, FieldKind::Number},
    {"timer_unit", kResultTimer, CellPart::Unit, FieldKind::Text},
    {"arc", kResultArc, CellPart::Whole, FieldKind::Text},
    {"pass_hold", kResultPassHold, CellPart::Whole, FieldKind::Text},
    {"fail_mode", kResultFailMode, CellPart::Whole, FieldKind::Text},
    {"max_hold", kResultMaxHold, CellPart::Whole, FieldKind::Text},
    {"ground", kResultGround, CellPart::Whole, FieldKind::Text},
    {"measured_1", kResultMeasured1, CellPart::Value, FieldKind::Number},
    {"measured_1_unit", kResultMeasured1, CellPart::Unit, FieldKind::Text},
    {"measured_2", kResultMeasured2, CellPart::Value, FieldKind::Number},
    {"measured_2_unit", kResultMeasured2, CellPart::Unit, FieldKind::Text},
    {"time", kResultTime, CellPart::Value, FieldKind::Number},
    {"time_unit", kResultTime, CellPart::Unit, FieldKind::Text},
    {"verdict", kResultVerdict, CellPart::Whole, FieldKind::Text},
}};

// The fields of the measured columns: the row's readings.
bool IsReadingField(const RowField& field);

// The text of one field of a row. A reading's value part is its number as
// shown, its unit part the unit; empty when the row has no such reading. A
// setting's value part is the cell up to its first blank (trimmed), the unit
// part what follows; a cell without a blank is all value.
QString RowFieldText(const RunRow& row, const RowField& field);

// True for a plain decimal number ("-1.50", "60"): what a Number field
// exports as a JSON number. Readings such as "----" or ">9.99" stay text.
bool IsPlainDecimal(const QString& text);

}  // namespace qvt

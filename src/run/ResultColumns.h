#pragma once
// The 20 columns of the test result grid: what each holds, its header and its
// width, and how a step's settings become the texts of columns 1 to 15.

#include "designer/StepTable.h"

#include <QString>

#include <array>

namespace qvt {

enum ResultColumn : int {
  kResultLoop = 0,
  kResultStep = 1,
  kResultStepName = 2,
  kResultFunction = 3,
  kResultFreq = 4,
  kResultTestValue = 5,
  kResultHiSet = 6,
  kResultLoSet = 7,
  kResultRef = 8,
  kResultRamp = 9,
  kResultTimer = 10,
  kResultArc = 11,
  kResultPassHold = 12,
  kResultFailMode = 13,
  kResultMaxHold = 14,
  kResultGround = 15,
  kResultMeasured1 = 16,
  kResultMeasured2 = 17,
  kResultTime = 18,
  kResultVerdict = 19,
};

inline constexpr int kResultColumnCount = 20;
inline constexpr int kFirstSettingColumn = 1;
inline constexpr int kSettingColumnCount = 15;  // columns 1..15
inline constexpr int kLastSelectedColumn = 18;  // the verdict is never highlighted

struct ResultColumnInfo {
  const char* header;  // empty over the measured values: a two-line caption covers them
  int width;           // pixels
};

inline constexpr std::array<ResultColumnInfo, kResultColumnCount> kResultColumns = {{
    {"Loop", 38},      {"Step", 33},     {"Step_Name", 85}, {"Func.", 41},   {"Freq.", 42},
    {"TestValue", 66}, {"Hi_Set", 83},   {"Lo_Set", 83},    {"Ref", 83},     {"Ramp", 52},
    {"Timer", 52},     {"ARC", 63},      {"PassHold", 60},  {"FailMode", 58}, {"MaxHold", 56},
    {"Ground", 48},    {"", 78},         {"", 83},          {"", 52},        {"PASS / FAIL", 80},
}};

inline const QString kMeasureCaptionTop = QStringLiteral("Measure");
inline const QString kMeasureCaptionBottom = QStringLiteral(" Volt/Current  Current/Res.   Time");

inline constexpr int kResultHeaderHeight = 30;
inline constexpr int kResultRowHeight = 24;

// Columns 1..15 of a result row, index 0 being column 1.
using ResultSettings = std::array<QString, kSettingColumnCount>;

// The copy a step start makes of designer row `row`: step, name, function,
// then the settings with their units ("60 Hz", "1.000 mA", "0.5 S", ...).
ResultSettings ResultSettingsOfStep(const StepTable& steps, int row);

}  // namespace qvt

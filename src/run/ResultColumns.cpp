/*
 * Copies one designer row into the texts of result columns 1 to 15, adding units on the way. The
 * step's function decides the details: the frequency gets "Hz" for ACW and GB only, and the ramp
 * gets "S" except for GB.
 */
#include "run/ResultColumns.h"

namespace qvt {

namespace {

QString Joined(const QString& value, const QString& unit) { return value + u' ' + unit; }

}  // namespace

ResultSettings ResultSettingsOfStep(const StepTable& steps, int row) {
  auto cell = [&](int column) { return steps.Cell(row, column); };
  const QString function = cell(kFunction);
  const bool acw = function == words::kAcw;
  const bool dcw = function == words::kDcw;
  const bool gb = function == words::kGb;

  ResultSettings s;
  // Takes grid column numbers and shifts them to the array's index: column 11, the arc, goes to
  // index 10.
  auto set = [&](int resultColumn, const QString& text) {
    s[static_cast<size_t>(resultColumn - kFirstSettingColumn)] = text;
  };
  set(kResultStep, cell(kStep));
  set(kResultStepName, cell(kStepName));
  set(kResultFunction, function);
  set(kResultFreq, (acw || gb) ? Joined(cell(kFreq), QStringLiteral("Hz")) : cell(kFreq));
  set(kResultTestValue, Joined(cell(kTestValue), cell(kTestUnit)));
  set(kResultHiSet, Joined(cell(kHiSet), cell(kHiUnit)));
  set(kResultLoSet, Joined(cell(kLoSet), cell(kLoUnit)));
  set(kResultRef, Joined(cell(kRef), cell(kRefUnit)));
  set(kResultRamp, gb ? cell(kRamp) : Joined(cell(kRamp), QStringLiteral("S")));
  set(kResultTimer, Joined(cell(kTimer), QStringLiteral("S")));
  // With no arc value in use, ACW and DCW rows show kOff, while other functions show the
  // designer's cell unchanged.
  if (ArcValueInUse(steps, row))
    set(kResultArc, Joined(cell(kArcValue), words::kMilliAmp));
  else
    set(kResultArc, (acw || dcw) ? words::kOff : cell(kArcValue));
  set(kResultPassHold, cell(kPassHold));
  set(kResultFailMode, cell(kFailMode));
  set(kResultMaxHold, cell(kMaxHold));
  set(kResultGround, cell(kGround));
  return s;
}

}  // namespace qvt

#pragma once
// Manual mode of the simulated tester: steps 1 to 100, each holding every
// MANU: setting, and the error queue query SYST:ERR?.
//
// The state is shared with the test-run commands (FUNC:TEST, MEAS?), which
// need the selected step and its settings; they read it through the const
// accessors below. Only the MANU: handlers change it.

#include <QByteArray>

#include <array>
#include <memory>

namespace qvtsim {

class SimInstrument;

enum class SimFunction { ACW, DCW, IR, GB };
enum class SimArcMode { Off, OnContinue, OnStop };
enum class SimFailMode { Continue, Hold, Stop };

// The settings of one function within a step, in the instrument's display
// units, already cut to the display resolution.
struct SimFunctionSettings {
  int frequencyHz = 50;       // ACW and GB
  double testValue = 0.1;     // kV (ACW, DCW, IR) or A (GB)
  double high = 0.5;          // mA (ACW, DCW), megohm (IR), milliohm (GB)
  bool highUnlimited = false; // IR only: the high limit is "NULL"
  double low = 0.0;
  double ref = 0.0;
  double timerS = 1.0;
  double arcCurrentMa = 1.0;  // ACW and DCW
};

struct SimStepSettings {
  QByteArray name;  // as set, at most 10 characters; empty until named
  SimFunction function = SimFunction::ACW;
  std::array<SimFunctionSettings, 4> perFunction{};  // indexed by SimFunction
  double rampS = 0.1;  // shared by ACW, DCW and IR; GB has no ramp
  SimArcMode arcMode = SimArcMode::Off;
  bool passHold = false;
  SimFailMode failMode = SimFailMode::Continue;
  bool maxHold = false;
  bool ground = false;

  const SimFunctionSettings& Settings(SimFunction f) const {
    return perFunction[static_cast<size_t>(f)];
  }
  // The settings of the step's own function (what a test of this step uses).
  const SimFunctionSettings& Active() const { return Settings(function); }
};

class ManualModeState {
 public:
  static constexpr int kStepCount = 100;

  explicit ManualModeState(const QByteArray& model);

  int SelectedStep() const { return selected_; }  // 1..100
  // number outside 1..100 answers the selected step.
  const SimStepSettings& Step(int number) const;
  const SimStepSettings& SelectedSettings() const { return Step(selected_); }

 private:
  friend class ManualCommandHandlers;
  SimStepSettings& MutableSelected() { return steps_[static_cast<size_t>(selected_ - 1)]; }

  int selected_ = 1;
  std::array<SimStepSettings, kStepCount> steps_{};
};

// Every step as the instrument holds it, one line each ("001 ACW name=..."),
// for a test to compare with what was designed.
QByteArray DescribeStepMemory(const ManualModeState& state);

// Registers the MANU: settings and queries and SYST:ERR?; returns the state
// the test-run commands read.
std::shared_ptr<const ManualModeState> RegisterManualCommands(SimInstrument& sim);

}  // namespace qvtsim

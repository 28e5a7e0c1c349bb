/*
 * Simulates the manual-mode commands of the instrument: it keeps the settings of all steps,
 * changes them through MANU: commands and reports refusals through SYST:ERR?. A command reaches a
 * lambda registered here, which works on the selected step, parses the argument, cuts it to the
 * display resolution, checks it against the model limits and the neighbouring settings, and only
 * then stores it. Settings never answer directly; a refusal puts an error code in the instrument's
 * queue. The step memory is shared between the handlers and the caller of the registration, who
 * gets a read-only view that can also be printed as text.
 */
#include "ManualCommands.h"

#include "SimInstrument.h"
#include "SimModelLimits.h"

#include <functional>

namespace qvtsim {

namespace {

// These are the standard SCPI codes. A refused value queues -222; a setting for a function the
// step doesn't have queues -221.
constexpr int kDataOutOfRange = -222;
constexpr int kSettingsConflict = -221;
// The word that stands for "no upper limit" in the IR high setting, both as argument and as reply.
const QByteArray kUnlimited = QByteArrayLiteral("NULL");

// The instrument takes plain decimal numbers only: digits and at most one point.
bool ParseNumber(const QByteArray& text, double* value) {
  if (text.isEmpty()) return false;
  int points = 0;
  int digits = 0;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  // ".5" and "5." pass, while "." fails for want of a digit and "1.2.3" for its second point. On
  // these refusals *value is not written.
  if (points > 1 || digits == 0) return false;
  bool ok = false;
  *value = text.toDouble(&ok);
  return ok;
}

// The width counts the whole text including the point, and zeros fill it from the left: Fixed(3,
// 5, 2) gives "03.00". A longer number is not cut.
QByteArray Fixed(double v, int width, int decimals) {
  return QString::asprintf("%0*.*f", width, decimals, v).toLatin1();
}

QByteArray OnOff(bool on) { return on ? QByteArrayLiteral("ON") : QByteArrayLiteral("OFF"); }

// Step names: a letter first, then letters, digits and underscores; at most 10.
bool IsStepName(const QByteArray& name) {
  if (name.isEmpty() || name.size() > 10) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // The underscore is accepted from the second character on, so "A_1" passes but "_A1" and "1A"
    // don't.
    if (i == 0 ? !letter : !(letter || digit || c == '_')) return false;
  }
  return true;
}

// One table serves both directions: MANU:EDIT:MODE looks up the word to find the function, and
// FunctionName looks up the function to find the word.
struct FunctionWord {
  const char* word;
  SimFunction function;
};
constexpr FunctionWord kFunctionWords[] = {
    {"ACW", SimFunction::ACW}, {"DCW", SimFunction::DCW}, {"IR", SimFunction::IR}, {"GB", SimFunction::GB}};

// The result also becomes part of the command headers, so changing a word in the table renames
// commands such as MANU:ACW:VOLT. A function that is not in the table gives an empty text.
QByteArray FunctionName(SimFunction f) {
  for (const FunctionWord& w : kFunctionWords)
    if (w.function == f) return w.word;
  return {};
}

}  // namespace

// Fills every step with the same starting values, taken partly from the model limits. The ACW arc
// current has to be set before ACW is copied to DCW, or DCW would miss it.
ManualModeState::ManualModeState(const QByteArray& model) {
  const SimModelLimits limits(model, QByteArray());
  for (SimStepSettings& step : steps_) {
    SimFunctionSettings& acw = step.perFunction[static_cast<size_t>(SimFunction::ACW)];
    acw.arcCurrentMa = limits.ArcDefault();
    step.perFunction[static_cast<size_t>(SimFunction::DCW)] = acw;
    SimFunctionSettings& ir = step.perFunction[static_cast<size_t>(SimFunction::IR)];
    ir.high = limits.High(SimFunction::IR).max;
    ir.low = 1.0;
    SimFunctionSettings& gb = step.perFunction[static_cast<size_t>(SimFunction::GB)];
    gb.testValue = 3.0;
    gb.high = 100.0;
  }
}

// A number outside 1 to kStepCount falls back to the selected step. The index is then valid only
// as long as selected_ stays in that range, which the MANU:STEP setter ensures by refusing other
// numbers.
const SimStepSettings& ManualModeState::Step(int number) const {
  if (number < 1 || number > kStepCount) number = selected_;
  return steps_[static_cast<size_t>(number - 1)];
}

// Every MANU: setting and query. A refused setting leaves the old value and
// queues a range error, as the instrument does.
class ManualCommandHandlers {
 public:
  // Only a reference to the instrument is kept, so the handlers must not be called after it is
  // gone. The limits are built once from model and firmware and serve every check.
  ManualCommandHandlers(SimInstrument& sim, std::shared_ptr<ManualModeState> state)
      : sim_(sim), state_(std::move(state)), limits_(sim.Options().model, sim.Options().firmware) {}

  void RegisterAll();

 private:
  using Setter = std::function<bool(const QByteArray& argument)>;
  using Getter = std::function<QByteArray()>;

  void Add(const QByteArray& header, Setter set, Getter get);
  // A setting of one function applies only while the step has that function.
  void AddForFunction(SimFunction f, const QByteArray& header,
                      std::function<bool(SimFunctionSettings&, const QByteArray&)> set,
                      std::function<QByteArray(const SimFunctionSettings&)> get);

  // Looked up anew on each call, so a handler registered once follows later MANU:STEP changes.
  // Don't store the reference across commands.
  SimStepSettings& Step() { return state_->MutableSelected(); }
  const SimStepSettings& Step() const { return state_->SelectedSettings(); }

  // The high limit sets the number of decimals, so low, reference and arc current are shown in the
  // same resolution as the high limit they belong to.
  QByteArray CurrentText(double highMa, double v) const {
    return Fixed(v, 5, CurrentDecimals(highMa)) + "mA";
  }
  // Uses the decimals of the stored high limit, so it suits low, reference and arc current. The
  // high limit itself can't use it, because a new high brings its own resolution.
  bool ParseCurrent(const SimFunctionSettings& s, const QByteArray& arg, double* v) const {
    if (!ParseNumber(arg, v)) return false;
    *v = CutToDecimals(*v, CurrentDecimals(s.high));
    return true;
  }
  // IR resistances are held in megohm; the 100 W models take M or G.
  bool ParseResistance(const QByteArray& arg, double* megohm) const;
  QByteArray ResistanceText(double megohm) const;
  static QByteArray SecondsText(double s) { return Fixed(s, 5, 1) + " S"; }

  void RegisterCommon();
  void RegisterCurrentLimits(SimFunction f);
  void RegisterIr();
  void RegisterGb();
  void RegisterUtilities();
  void RegisterErrorQuery();

  SimInstrument& sim_;
  std::shared_ptr<ManualModeState> state_;
  SimModelLimits limits_;
};

// Registers one handler for both forms of a header: isQuery picks the getter, otherwise the setter
// runs. A setter returns false to refuse, which queues -222, and must do so before it changes
// anything, since it writes straight to the step. The lambda captures this, so the object must
// outlive the registration.
void ManualCommandHandlers::Add(const QByteArray& header, Setter set, Getter get) {
  sim_.Register(header, [this, set = std::move(set), get = std::move(get)](
                            const SimCommand& c) -> SimReply {
    if (c.isQuery) return get();
    if (!set(c.argument)) sim_.PushError(kDataOutOfRange);
    return std::nullopt;
  });
}

void ManualCommandHandlers::AddForFunction(
    SimFunction f, const QByteArray& header,
    std::function<bool(SimFunctionSettings&, const QByteArray&)> set,
    std::function<QByteArray(const SimFunctionSettings&)> get) {
  sim_.Register(header, [this, f, set = std::move(set), get = std::move(get)](
                            const SimCommand& c) -> SimReply {
    SimStepSettings& step = Step();
    // Queries come before the function check, so the stored values of any function can be read
    // whatever function the step has now.
    if (c.isQuery) return get(step.Settings(f));
    if (step.function != f) {
      sim_.PushError(kSettingsConflict);
      return std::nullopt;
    }
    // Work on a copy so a refused setting leaves every value as it was.
    SimFunctionSettings changed = step.Settings(f);
    // The setter sees only the settings of f. What belongs to the whole step, such as the ramp
    // time, it has to read through Step().
    if (set(changed, c.argument)) {
      step.perFunction[static_cast<size_t>(f)] = changed;
    } else {
      sim_.PushError(kDataOutOfRange);
    }
    return std::nullopt;
  });
}

// Turns the argument into megohm, the unit of all IR comparisons. With units, "2.5G" becomes 2500,
// and "12.345G" becomes 12345 and is cut to 12.34 G, that is 12340. Without units the number is
// already megohm, and a trailing letter makes ParseNumber refuse it.
bool ManualCommandHandlers::ParseResistance(const QByteArray& arg, double* megohm) const {
  QByteArray number = arg;
  double factor = 1.0;
  if (limits_.IrWithUnits()) {
    if (arg.endsWith('M')) {
      factor = 1.0;
    } else if (arg.endsWith('G')) {
      factor = 1000.0;
    } else {
      // On models with units the letter is mandatory: a bare "100" is refused. A lone "M" gets
      // past here but leaves an empty number, which ParseNumber refuses.
      return false;
    }
    number.chop(1);
  }
  double v = 0.0;
  if (!ParseNumber(number, &v)) return false;
  v *= factor;
  // Cut to what the display shows: whole megohm below 10 G, then 0.01 G.
  *megohm = v < 10000.0 ? CutToDecimals(v, 0) : CutToDecimals(v / 1000.0, 2) * 1000.0;
  return true;
}

// Picks the unit by size: 500 gives "0500M", 2500 gives "2.500G" and 12340 gives "12.34G". Models
// without units stay in megohm throughout, so 2500 gives "2500M" there.
QByteArray ManualCommandHandlers::ResistanceText(double megohm) const {
  if (!limits_.IrWithUnits() || megohm < 1000.0) return Fixed(megohm, 4, 0) + "M";
  if (megohm < 10000.0) return Fixed(megohm / 1000.0, 5, 3) + "G";
  return Fixed(megohm / 1000.0, 5, 2) + "G";
}

void ManualCommandHandlers::RegisterCommon() {
  Add("MANU:STEP",
      [this](const QByteArray& arg) {
        // toInt would accept a sign or surrounding blanks, so the digits are checked first. An
        // empty argument passes this loop and is caught by toInt; "007" selects step 7.
        for (char c : arg)
          if (c < '0' || c > '9') return false;
        bool ok = false;
        const int n = arg.toInt(&ok);
        if (!ok || n < 1 || n > ManualModeState::kStepCount) return false;
        state_->selected_ = n;
        return true;
      },
      [this] { return QString::asprintf("%03d", state_->SelectedStep()).toLatin1(); });
  Add("MANU:NAME",
      [this](const QByteArray& arg) {
        if (!IsStepName(arg)) return false;
        // Stored without padding; the query adds the blanks, so other readers of the name see it
        // as it was sent.
        Step().name = arg;
        return true;
      },
      // The display pads a name to its ten places.
      [this] { return Step().name.leftJustified(10, ' '); });
  Add("MANU:EDIT:MODE",
      [this](const QByteArray& arg) {
        for (const FunctionWord& w : kFunctionWords) {
          // Only the function changes here. Each function keeps its own settings in the step, so
          // switching to DCW and back finds the ACW values as they were. A function the model
          // doesn't offer is refused like an unknown word.
          if (arg == w.word && limits_.Offers(w.function)) {
            Step().function = w.function;
            return true;
          }
        }
        return false;
      },
      [this] { return FunctionName(Step().function); });

  for (SimFunction f : {SimFunction::ACW, SimFunction::GB}) {
    AddForFunction(f, "MANU:" + FunctionName(f) + ":FREQ",
                   [](SimFunctionSettings& s, const QByteArray& arg) {
                     // The text is compared, not the number, so "50.0" or "050" is refused and
                     // toInt below can't fail.
                     if (arg != "50" && arg != "60") return false;
                     s.frequencyHz = arg.toInt();
                     return true;
                   },
                   [](const SimFunctionSettings& s) { return QByteArray::number(s.frequencyHz) + " Hz"; });
  }
  for (SimFunction f : {SimFunction::ACW, SimFunction::DCW, SimFunction::IR}) {
    AddForFunction(f, "MANU:" + FunctionName(f) + ":VOLT",
                   [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                     double v = 0.0;
                     if (!ParseNumber(arg, &v)) return false;
                     // Cutting comes before the range check, so the limits are tested against the
                     // very value that gets stored. The other numeric settings keep the same
                     // order.
                     v = CutToDecimals(v, 3);
                     if (!limits_.TestValue(f).Contains(v)) return false;
                     s.testValue = v;
                     return true;
                   },
                   [](const SimFunctionSettings& s) { return Fixed(s.testValue, 5, 3) + "kV"; });
  }
  AddForFunction(SimFunction::GB, "MANU:GB:CURR",
                 [this](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseNumber(arg, &v)) return false;
                   v = CutToDecimals(v, 2);
                   if (!limits_.TestValue(SimFunction::GB).Contains(v)) return false;
                   s.testValue = v;
                   return true;
                 },
                 [](const SimFunctionSettings& s) { return Fixed(s.testValue, 5, 2) + "A"; });

  Add("MANU:RTIM",
      [this](const QByteArray& arg) {
        SimStepSettings& step = Step();
        // The ramp belongs to the step and not to one function, hence Add instead of
        // AddForFunction. As a result a step with GB refuses it with -222, not with -221.
        if (step.function == SimFunction::GB) return false;
        double v = 0.0;
        if (!ParseNumber(arg, &v)) return false;
        v = CutToDecimals(v, 1);
        if (!limits_.Ramp().Contains(v)) return false;
        const SimFunctionSettings& s = step.Active();
        // Ramp, timer and high limit are tied together, so whichever of them changes is checked
        // against the stored values of the other two. Here the timer and high of the active
        // function count; MANU:...:TTIM and CHIS make the same check from their side.
        if (!limits_.RampTimerAllowed(step.function, s.high, v, s.timerS)) return false;
        step.rampS = v;
        return true;
      },
      [this] { return SecondsText(Step().rampS); });
  for (SimFunction f : {SimFunction::ACW, SimFunction::DCW, SimFunction::IR, SimFunction::GB}) {
    AddForFunction(f, "MANU:" + FunctionName(f) + ":TTIM",
                   [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                     double v = 0.0;
                     if (!ParseNumber(arg, &v)) return false;
                     v = CutToDecimals(v, 1);
                     if (!limits_.Timer(f).Contains(v)) return false;
                     if (!limits_.RampTimerAllowed(f, s.high, Step().rampS, v)) return false;
                     s.timerS = v;
                     return true;
                   },
                   [](const SimFunctionSettings& s) { return SecondsText(s.timerS); });
  }
}

// Registers high, low, reference and arc current for ACW or DCW. Low and reference must stay
// strictly below high, and each setter checks this against what is stored, so the order of
// commands matters: to move the window up, send the high limit first; to move it down, lower low
// and reference first.
void ManualCommandHandlers::RegisterCurrentLimits(SimFunction f) {
  const QByteArray prefix = "MANU:" + FunctionName(f) + ":";
  AddForFunction(f, prefix + "CHIS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseNumber(arg, &v)) return false;
                   // The new value chooses its own decimals, since it will set the resolution for
                   // the other currents. These are not cut again when high changes.
                   v = CutToDecimals(v, CurrentDecimals(v));
                   if (!limits_.High(f).Contains(v) || v <= s.low || v <= s.ref) return false;
                   // The allowed arc range depends on the high limit, so a new high is refused if
                   // it has no arc range or if the stored arc current would fall outside it.
                   const std::optional<SimRange> arc = limits_.ArcCurrent(f, v);
                   if (!arc || !arc->Contains(s.arcCurrentMa)) return false;
                   if (!limits_.RampTimerAllowed(f, v, Step().rampS, s.timerS)) return false;
                   s.high = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return CurrentText(s.high, s.high); });
  AddForFunction(f, prefix + "CLOS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   // Cut to the resolution of the present high limit, so the same argument may be
                   // stored differently after CHIS has changed.
                   if (!ParseCurrent(s, arg, &v)) return false;
                   if (!limits_.Low(f).Contains(v) || v >= s.high) return false;
                   s.low = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return CurrentText(s.high, s.low); });
  AddForFunction(f, prefix + "REF",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseCurrent(s, arg, &v)) return false;
                   if (!limits_.Ref(f).Contains(v) || v >= s.high) return false;
                   s.ref = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return CurrentText(s.high, s.ref); });
  AddForFunction(f, prefix + "ARCC",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseCurrent(s, arg, &v)) return false;
                   // An empty result means that no arc range applies to this function and high
                   // limit; the setting is then refused whatever its value.
                   const std::optional<SimRange> arc = limits_.ArcCurrent(f, s.high);
                   if (!arc || !arc->Contains(v)) return false;
                   s.arcCurrentMa = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return CurrentText(s.high, s.arcCurrentMa); });
}

void ManualCommandHandlers::RegisterIr() {
  const SimFunction f = SimFunction::IR;
  AddForFunction(f, "MANU:IR:RHIS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   if (arg == kUnlimited) {
                     // Only the flag is set and the last numeric high stays in s.high. While the
                     // flag is on, RLOS and REF skip their comparison with it, and the next
                     // accepted number clears the flag.
                     s.highUnlimited = true;
                     return true;
                   }
                   double v = 0.0;
                   if (!ParseResistance(arg, &v)) return false;
                   // Compared even when the limit was unlimited before: low and reference may have
                   // risen past the old high meanwhile, and a numeric high has to lie above both.
                   if (!limits_.High(f).Contains(v) || v <= s.low || v <= s.ref) return false;
                   s.high = v;
                   s.highUnlimited = false;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) {
                   return s.highUnlimited ? kUnlimited : ResistanceText(s.high);
                 });
  AddForFunction(f, "MANU:IR:RLOS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseResistance(arg, &v)) return false;
                   // Without a high limit only the model range bounds the value. With one,
                   // equality is refused too: at high = 100, low = 100 fails and 99 passes.
                   if (!limits_.Low(f).Contains(v) || (!s.highUnlimited && v >= s.high)) return false;
                   s.low = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return ResistanceText(s.low); });
  AddForFunction(f, "MANU:IR:REF",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseResistance(arg, &v)) return false;
                   if (!limits_.Ref(f).Contains(v) || (!s.highUnlimited && v >= s.high)) return false;
                   s.ref = v;
                   return true;
                 },
                 [this](const SimFunctionSettings& s) { return ResistanceText(s.ref); });
}

void ManualCommandHandlers::RegisterGb() {
  const SimFunction f = SimFunction::GB;
  // Captured by value in the getters below, because this local is gone by the time they run. 100
  // milliohm gives "100.0m Ohm".
  const auto text = [](double milliohm) { return Fixed(milliohm, 5, 1) + "m Ohm"; };
  AddForFunction(f, "MANU:GB:RHIS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseNumber(arg, &v)) return false;
                   v = CutToDecimals(v, 1);
                   // The ground bond limits follow the same strict order as the currents, low and
                   // reference below high, but with a fixed single decimal and no arc or ramp
                   // check.
                   if (!limits_.High(f).Contains(v) || v <= s.low || v <= s.ref) return false;
                   s.high = v;
                   return true;
                 },
                 [text](const SimFunctionSettings& s) { return text(s.high); });
  AddForFunction(f, "MANU:GB:RLOS",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseNumber(arg, &v)) return false;
                   v = CutToDecimals(v, 1);
                   if (!limits_.Low(f).Contains(v) || v >= s.high) return false;
                   s.low = v;
                   return true;
                 },
                 [text](const SimFunctionSettings& s) { return text(s.low); });
  AddForFunction(f, "MANU:GB:REF",
                 [this, f](SimFunctionSettings& s, const QByteArray& arg) {
                   double v = 0.0;
                   if (!ParseNumber(arg, &v)) return false;
                   v = CutToDecimals(v, 1);
                   if (!limits_.Ref(f).Contains(v) || v >= s.high) return false;
                   s.ref = v;
                   return true;
                 },
                 [text](const SimFunctionSettings& s) { return text(s.ref); });
}

void ManualCommandHandlers::RegisterUtilities() {
  struct ArcWord {
    const char* word;
    SimArcMode mode;
  };
  static constexpr ArcWord kArcWords[] = {
      {"OFF", SimArcMode::Off}, {"ON_CONT", SimArcMode::OnContinue}, {"ON_STOP", SimArcMode::OnStop}};
  Add("MANU:UTIL:ARCM",
      [this](const QByteArray& arg) {
        SimStepSettings& step = Step();
        // Arc mode is stored per step, so the function is checked by hand. IR and GB refuse the
        // setting with -222, while the query still answers in any function.
        if (step.function != SimFunction::ACW && step.function != SimFunction::DCW) return false;
        for (const ArcWord& w : kArcWords) {
          if (arg == w.word) {
            step.arcMode = w.mode;
            return true;
          }
        }
        return false;
      },
      [this] {
        for (const ArcWord& w : kArcWords)
          if (w.mode == Step().arcMode) return QByteArray("ARC ") + w.word;
        return QByteArray();
      });

  // The word accepted and the word shown can differ: "CONT" sets the mode that the query reports
  // as "CONTINUE".
  struct FailWord {
    const char* word;
    const char* shown;
    SimFailMode mode;
  };
  static constexpr FailWord kFailWords[] = {{"CONT", "CONTINUE", SimFailMode::Continue},
                                            {"HOLD", "HOLD", SimFailMode::Hold},
                                            {"STOP", "STOP", SimFailMode::Stop}};
  Add("MANU:UTIL:FAIL",
      [this](const QByteArray& arg) {
        for (const FailWord& w : kFailWords) {
          if (arg == w.word) {
            Step().failMode = w.mode;
            return true;
          }
        }
        return false;
      },
      [this] {
        for (const FailWord& w : kFailWords)
          if (w.mode == Step().failMode) return QByteArray(w.shown);
        return QByteArray();
      });

  // The pointer to member lets one pair of lambdas serve several on/off fields. It is captured by
  // value because the parameters of addSwitch end with the call, long before a command arrives.
  const auto addSwitch = [this](const QByteArray& header, bool SimStepSettings::*member) {
    Add(header,
        [this, member](const QByteArray& arg) {
          if (arg != "ON" && arg != "OFF") return false;
          Step().*member = arg == "ON";
          return true;
        },
        [this, member] { return OnOff(Step().*member); });
  };
  addSwitch("MANU:UTIL:PASS", &SimStepSettings::passHold);
  addSwitch("MANU:UTIL:MAXH", &SimStepSettings::maxHold);
  addSwitch("MANU:UTIL:GROUNDMODE", &SimStepSettings::ground);
}

// Planned errors are parsed once at registration, so later changes to the options have no effect.
// An argument of "3:-222" makes step 3 report "-222,Setting Error"; one without exactly two whole
// numbers is skipped.
void ManualCommandHandlers::RegisterErrorQuery() {
  // error:STEP:CODE: the error check while step STEP is selected reports CODE.
  std::vector<std::pair<int, int>> planned;
  for (const Fault& fault : sim_.Options().faults) {
    if (fault.kind != QStringLiteral("error")) continue;
    const QStringList parts = fault.argument.split(u':');
    bool okStep = false;
    bool okCode = false;
    if (parts.size() != 2) continue;
    const int step = parts[0].toInt(&okStep);
    const int code = parts[1].toInt(&okCode);
    if (okStep && okCode) planned.emplace_back(step, code);
  }
  sim_.Register("SYST:ERR?", [this, planned](const SimCommand&) -> SimReply {
    // A planned error goes before the queue and removes nothing from it, so it repeats on every
    // query while its step is selected. If a step is planned twice, the first entry wins.
    for (const auto& [step, code] : planned)
      if (step == state_->SelectedStep()) return QByteArray::number(code) + ",Setting Error";
    // Takes one queued error per query, with 0 meaning that none is left. A settings conflict is
    // reported as "-221,Error", since only -222 has a text of its own.
    const int code = sim_.PopError();
    if (code == 0) return QByteArray("0,No Error");
    return QByteArray::number(code) + (code == kDataOutOfRange ? ",Data out of range" : ",Error");
  });
}

void ManualCommandHandlers::RegisterAll() {
  RegisterCommon();
  RegisterCurrentLimits(SimFunction::ACW);
  RegisterCurrentLimits(SimFunction::DCW);
  RegisterIr();
  RegisterGb();
  RegisterUtilities();
  RegisterErrorQuery();
}

std::shared_ptr<const ManualModeState> RegisterManualCommands(SimInstrument& sim) {
  // The handlers share ownership with the caller, who receives a pointer to const: settings change
  // only through commands, and the state stays valid even after the instrument is destroyed.
  auto state = std::make_shared<ManualModeState>(sim.Options().model);
  // The handlers live as long as the instrument that calls them.
  auto* handlers = new ManualCommandHandlers(sim, state);
  // destroyed is emitted from the QObject destructor, when the SimInstrument part is already gone.
  // The destructor of the handlers must therefore never use sim_.
  QObject::connect(&sim, &QObject::destroyed, [handlers] { delete handlers; });
  handlers->RegisterAll();
  return state;
}

// Writes one line per step, in step order, with the settings of the step's active function only.
// Values kept for its other functions don't appear.
QByteArray DescribeStepMemory(const ManualModeState& state) {
  // Both arrays are indexed by the enum value, so their order must match that of the enumerators.
  // They hold the words the settings accept, not those the queries show.
  static const char* const kArcModes[] = {"OFF", "ON_CONT", "ON_STOP"};
  static const char* const kFailModes[] = {"CONT", "HOLD", "STOP"};
  QByteArray text;
  for (int number = 1; number <= ManualModeState::kStepCount; ++number) {
    const SimStepSettings& step = state.Step(number);
    const SimFunctionSettings& s = step.Active();
    // The temporaries behind constData and qPrintable live until the end of this full expression,
    // so the pointers hold during the call. Moving one into a pointer variable beforehand would
    // leave it dangling.
    text += QString::asprintf(
                "%03d %s name=%s freq=%d value=%.4f high=%s low=%.4f ref=%.4f ramp=%.1f timer=%.1f "
                "arc=%s:%.4f pass=%s fail=%s maxhold=%s ground=%s\n",
                number, FunctionName(step.function).constData(), step.name.constData(), s.frequencyHz,
                s.testValue, s.highUnlimited ? "NULL" : qPrintable(QString::number(s.high, 'f', 4)), s.low,
                s.ref, step.rampS, s.timerS, kArcModes[static_cast<int>(step.arcMode)], s.arcCurrentMa,
                OnOff(step.passHold).constData(), kFailModes[static_cast<int>(step.failMode)],
                OnOff(step.maxHold).constData(), OnOff(step.ground).constData())
                .toLatin1();
  }
  return text;
}

}  // namespace qvtsim

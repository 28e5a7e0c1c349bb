/*
 * Answers which functions and setting ranges a model has, from tables and the firmware number. The
 * constructor fixes family, functions and the extended flag once; the range methods then only read
 * them. High is the base for Low and Ref, so changing a high limit moves those too.
 * CurrentDecimals and CutToDecimals depend on no model and give the resolution that the arc
 * table's bounds rely on.
 */
#include "SimModelLimits.h"

#include <cmath>

namespace qvtsim {

namespace {

struct ModelRow {
  const char* name;
  SimFamily family;
  bool acw, dcw, ir, gb;
};

constexpr ModelRow kModels[] = {
    {"QVT-4101", SimFamily::Watt50, true, false, false, false},
    {"QVT-4102", SimFamily::Watt50, true, true, false, false},
    {"QVT-4103", SimFamily::Watt50, true, true, true, false},
    {"QVT-4104", SimFamily::Watt50, true, true, true, true},
    {"QVT-4201B", SimFamily::Watt100, true, false, false, false},
    {"QVT-4202B", SimFamily::Watt100, true, true, false, false},
    {"QVT-4203", SimFamily::Watt100, true, true, true, false},
    {"QVT-4203B", SimFamily::Watt100, true, true, true, false},
    {"QVT-4204", SimFamily::Watt100, true, true, true, true},
};

// A row applies to the functions flagged in it. The steps between rows match CurrentDecimals, so a
// high limit cut to its own decimals falls into no gap: 1.105 has two decimals, is cut to 1.10 and
// belongs to the first row.
struct ArcRow {
  SimFamily family;
  bool acw, dcw;
  SimRange high;
  SimRange arc;
};

// The arc current allowed depends on the range of the high limit.
constexpr ArcRow kArcRows[] = {
    {SimFamily::Watt50, true, true, {0.001, 1.1}, {1, 2}},
    {SimFamily::Watt50, true, true, {1.11, 11}, {1, 20}},
    {SimFamily::Watt50, true, false, {11.1, 42}, {1, 80}},
    {SimFamily::Watt100, true, true, {0.001, 1.1}, {0, 2}},
    {SimFamily::Watt100, true, true, {1.11, 11}, {2, 20}},
    {SimFamily::Watt100, true, false, {11.1, 110}, {2, 200}},
    {SimFamily::Watt100, false, true, {11.1, 21}, {2, 40}},
};

// The four characters after the leading letter: "V3.02" gives 3.02.
double FirmwareNumber(const QByteArray& firmware) {
  bool ok = false;
  const double number = firmware.mid(1, 4).trimmed().toDouble(&ok);
  return ok ? number : 0.0;
}

}  // namespace

SimModelLimits::SimModelLimits(const QByteArray& model, const QByteArray& firmware) {
  // The QVT-4104 row, used when no name matches. The index must follow if rows are inserted before
  // it.
  const ModelRow* row = &kModels[3];
  for (const ModelRow& candidate : kModels)
    if (model == candidate.name) row = &candidate;
  family_ = row->family;
  // Same order as SimFunction, because Offers uses the enum value as index.
  functions_[0] = row->acw;
  functions_[1] = row->dcw;
  functions_[2] = row->ir;
  functions_[3] = row->gb;
  // Each family has its own firmware count. Text that holds no number reads as 0.0 and so leaves
  // the range unextended; the small allowance lets a number equal to the threshold pass.
  const double threshold = family_ == SimFamily::Watt50 ? 3.02 : 2.02;
  extended_ = FirmwareNumber(firmware) >= threshold - 1e-9;
}

bool SimModelLimits::Offers(SimFunction f) const { return functions_[static_cast<int>(f)]; }

SimRange SimModelLimits::TestValue(SimFunction f) const {
  const double lowVolt = extended_ ? 0.05 : 0.1;
  switch (f) {
    case SimFunction::ACW: return {lowVolt, 5.0};
    case SimFunction::DCW: return {lowVolt, 6.1};
    case SimFunction::IR: return {0.05, 1.0};
    case SimFunction::GB: return {3.0, 33.0};
  }
  return {};
}

SimRange SimModelLimits::High(SimFunction f) const {
  const bool w50 = family_ == SimFamily::Watt50;
  switch (f) {
    case SimFunction::ACW: return {0.001, w50 ? 42.0 : 110.0};
    case SimFunction::DCW: return {0.001, w50 ? 11.0 : 21.0};
    case SimFunction::IR: return {2.0, w50 ? 9999.0 : 50000.0};
    case SimFunction::GB: return {0.1, 650.0};
  }
  return {};
}

SimRange SimModelLimits::Low(SimFunction f) const {
  // A resistance limit starts at 1 megohm; the other functions accept 0 as low limit.
  if (f == SimFunction::IR) return {1.0, High(f).max};
  return {0.0, High(f).max};
}

SimRange SimModelLimits::Ref(SimFunction f) const { return {0.0, High(f).max}; }

SimRange SimModelLimits::Timer(SimFunction f) const {
  if (f == SimFunction::IR && !extended_) return {1.0, 999.9};
  return {0.5, 999.9};
}

std::optional<SimRange> SimModelLimits::ArcCurrent(SimFunction f, double highMa) const {
  for (const ArcRow& row : kArcRows) {
    if (row.family != family_) continue;
    // Everything but ACW reads the dcw column, so ask only for ACW or DCW. For a 100 W model at 15
    // mA, ACW gets 2 to 200 and DCW 2 to 40.
    if (f == SimFunction::ACW ? !row.acw : !row.dcw) continue;
    if (row.high.Contains(highMa)) return row.arc;
  }
  return std::nullopt;
}

bool SimModelLimits::RampTimerAllowed(SimFunction f, double highMa, double rampS,
                                      double timerS) const {
  if (f != SimFunction::ACW) return true;
  const SimRange highCurrent = family_ == SimFamily::Watt50 ? SimRange{30, 40} : SimRange{80, 100};
  if (!highCurrent.Contains(highMa)) return true;
  // Ramp and timer count together: 0.1 s and 239.9 s just fit, and the allowance keeps binary
  // rounding of the sum from refusing them.
  return rampS + timerS <= 240.0 + 1e-9;
}

// The bounds belong to the finer side: 1.1 keeps three decimals, 11.0 keeps two.
int CurrentDecimals(double highMa) {
  if (highMa <= 1.1) return 3;
  if (highMa <= 11.0) return 2;
  return 1;
}

// Shifts the wanted digits before the point, drops the rest and shifts back: 1.119 with 2 decimals
// is 111.9, then 111, then 1.11.
double CutToDecimals(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // The small allowance keeps a value that is exact in decimal (6.1, 999.9)
  // from losing its last digit to binary representation.
  return std::floor(v * scale + 1e-6) / scale;
}

}  // namespace qvtsim

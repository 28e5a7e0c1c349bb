/*
 * Invents readings for a step and writes them as the fixed-width "MEAS?" reply. MeasureStep
 * derives the values from the step's active limits; the two Format functions share Assemble and
 * differ only in the first field. The widths add up to 38: function 3, verdict 4, first value 8,
 * second value 9, time 5, and 9 for commas, "T=", "S" and CR LF. A change to one field's width
 * breaks the whole line.
 */
#include "SimMeasurement.h"

#include "SimModelLimits.h"

#include <QString>

#include <algorithm>

namespace qvtsim {

namespace {

// Zero-padded to the width, then cut to it, so the length holds even when the number needs more:
// 12.5 with width 5 and 3 decimals prints as "12.500" and leaves as "12.50".
QByteArray Number(double v, int width, int decimals) {
  return QString::asprintf("%0*.*f", width, decimals, v).toLatin1().left(width);
}

QByteArray FunctionField(SimFunction f) {
  switch (f) {
    case SimFunction::ACW: return "ACW";
    case SimFunction::DCW: return "DCW";
    case SimFunction::IR: return " IR";
    case SimFunction::GB: return " GB";
  }
  return "ACW";
}

// Five characters of number and three of unit.
QByteArray FirstField(const SimMeasurement& m) {
  if (m.function == SimFunction::GB) return Number(m.first, 5, 2) + "A  ";
  return Number(m.first, 5, m.first < 10 ? 3 : 2) + "kV ";
}

// Nine characters: five of number (four for 50 W IR) and the unit.
QByteArray SecondField(const SimMeasurement& m, bool irWithUnits) {
  switch (m.function) {
    case SimFunction::ACW:
    case SimFunction::DCW:
      return Number(m.second, 5, CurrentDecimals(m.highMa)) + "mA  ";
    case SimFunction::GB:
      return Number(m.second, 5, 1) + "mOhm";
    case SimFunction::IR:
      // From 1000 megohm on the reading is given in gigaohm: 1500 becomes "1.500GOhm", 12000
      // becomes "12.00GOhm". Below that a leading blank fills the nine characters, as in "
      // 0200MOhm".
      if (irWithUnits && m.second >= 1000) {
        const double giga = m.second / 1000.0;
        if (giga >= 50) return ">50.0GOhm";
        return Number(giga, 5, giga < 10 ? 3 : 2) + "GOhm";
      }
      if (irWithUnits) return ' ' + Number(std::min(m.second, 9999.0), 4, 0) + "MOhm";
      if (m.second > 9999) return ">999M Ohm";
      return Number(m.second, 4, 0) + "M Ohm";
  }
  return {};
}

QByteArray Assemble(const SimMeasurement& m, const QByteArray& first, bool irWithUnits) {
  const QByteArray verdict = m.verdict.left(4).leftJustified(4, ' ');
  return FunctionField(m.function) + ',' + verdict + ',' + first + ',' +
         SecondField(m, irWithUnits) + ",T=" + Number(std::min(m.timeS, 999.9), 5, 1) + "S\r\n";
}

}  // namespace

SimMeasurement MeasureStep(const SimStepSettings& step, double elapsedS) {
  const SimFunctionSettings& s = step.Active();
  SimMeasurement m;
  m.function = step.function;
  m.first = s.testValue;
  m.timeS = elapsedS;
  switch (step.function) {
    case SimFunction::ACW:
    case SimFunction::DCW:
      m.highMa = s.high;
      // Halfway between the limits, cut to the resolution the high limit allows: low 0 and high
      // 0.5 read 0.25 mA.
      m.second = CutToDecimals(s.low + (s.high - s.low) / 2, CurrentDecimals(s.high));
      break;
    case SimFunction::IR:
      // Without a high limit there is no middle, so the reading is twice the low limit and at
      // least 200 megohm.
      m.second = s.highUnlimited ? 2 * std::max(s.low, 100.0) : (s.low + s.high) / 2;
      break;
    case SimFunction::GB:
      // Half the high limit, unless the low limit lies above that: low 40 and high 60 read 40, not
      // 30.
      m.second = std::max(s.low, s.high / 2);
      break;
  }
  m.verdict = "PASS";
  return m;
}

QByteArray FormatMeasurementReply(const SimMeasurement& m, bool irWithUnits) {
  return Assemble(m, FirstField(m), irWithUnits);
}

QByteArray FormatUnusableReply(const SimMeasurement& m, bool irWithUnits) {
  // The dashes replace exactly the five characters of the number; the unit after them stays in its
  // place.
  return Assemble(m, QByteArray("--.--") + FirstField(m).mid(5), irWithUnits);
}

}  // namespace qvtsim

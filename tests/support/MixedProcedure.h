#pragma once
// A procedure of all four functions in turn, an empty step name every fifth
// step, for loads that should cross every kind of field (tests and benches).

#include "designer/StepTable.h"

#include <QStringList>

#include <iterator>

namespace qvt::test {

inline const QStringList kMixedSteps[] = {
    {"", "AC", "ACW", "60", "1.500", "KV", "0.500", "mA", "0.000", "mA", "0.000", "mA", "0.1", "1.0",
     "Continue", "2.000", "Off", "Continue", "Off", "Off"},
    {"", "DC", "DCW", "", "2.000", "KV", "5.00", "mA", "1.00", "mA", "0.00", "mA", "0.5", "2.0", "Off", "",
     "On", "Hold", "Off", "On"},
    {"", "IR", "IR", "", "0.500", "KV", "50.00", "G_ohm", "0.500", "G_ohm", "0", "M_ohm", "0.1", "1.0", "", "",
     "Off", "Stop", "On", ""},
    {"", "GB", "GB", "50", "10.00", "A", "100.0", "m_ohm", "10.0", "m_ohm", "0.0", "m_ohm", "", "1.0", "", "",
     "Off", "Continue", "Off", ""},
    {"", "", "ACW", "50", "4.000", "KV", "100.0", "mA", "10.0", "mA", "0.0", "mA", "1.0", "60.0", "Stop", "150.0",
     "Off", "Continue", "Off", "Off"},
};

inline StepTable MixedProcedure(int steps) {
  StepTable table;
  table.SetRowCount(steps + 1);
  for (int row = 1; row <= steps; ++row) {
    const QStringList& step = kMixedSteps[(row - 1) % std::size(kMixedSteps)];
    for (int c = 0; c < kStepColumnCount; ++c) table.SetCell(row, c, step.value(c));
    table.SetCell(row, kStep, QString::number(row));
  }
  return table;
}

}  // namespace qvt::test

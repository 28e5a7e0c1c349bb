/*
 * Lets a rule test state both its input and its expected outcome as short strings. StepWith turns
 * a model, a function and override text into a table holding one step; ChangedCells and KeyNames
 * turn the writes and messages of a verdict back into text that can be compared.
 */
#pragma once
// Builds step rows for the rule tables: the function defaults of a model, with
// the cells a case cares about overridden ("6=42.04|8=0").

#include "designer/StepDefaults.h"
#include "designer/StepTable.h"
#include "validation/CellReading.h"
#include "validation/CellVerdict.h"
#include "validation/ValidationMessages.h"

#include <QStringList>

namespace qvt::test {

// An item is split at its first '=', so the text after it may contain more of them and keeps its
// blanks; "1=" empties column 1. A '|' cannot be part of a value.
inline void ApplyOverrides(StepTable& table, int row, const QString& overrides) {
  // Splitting an empty string still yields one empty item, which would be read as column 0 and
  // written there.
  if (overrides.isEmpty()) return;
  for (const QString& item : overrides.split(u'|')) {
    const qsizetype equals = item.indexOf(u'=');
    table.SetCell(row, item.left(equals).toInt(), item.mid(equals + 1));
  }
}

// Row 1 of a fresh table: the defaults of `function` on `model`, then the overrides.
inline StepTable StepWith(const QByteArray& model, const QString& function,
                          const QString& overrides) {
  StepTable table;
  table.SetCell(1, kFunction, function);
  ApplyFunctionDefaults(table, 1, function, model);
  // Comes after the defaults so that the cells named by a case win.
  ApplyOverrides(table, 1, overrides);
  return table;
}

// The cells that differ after the writes, as "col=text|col=text" in column order.
inline QString ChangedCells(const StepRowCells& before, const std::vector<CellWrite>& writes) {
  // Applies the writes to a copy and compares afterwards. A write that repeats the old text is
  // therefore not listed, and of two writes to one column the last counts.
  StepRowCells after = before;
  for (const CellWrite& write : writes) after[static_cast<size_t>(write.column)] = write.text;
  QStringList changed;
  for (int column = 0; column < kStepColumnCount; ++column) {
    const auto c = static_cast<size_t>(column);
    if (after[c] != before[c]) changed << QStringLiteral("%1=%2").arg(column).arg(after[c]);
  }
  return changed.join(u'|');
}

// The enum's number is the index, so kNames must keep the order of ValidationMessage; a key added
// in the middle of the enum needs its name at the same place.
inline QString KeyName(ValidationMessage key) {
  static const char* const kNames[] = {"V1",
                                       "V2",
                                       "V3",
                                       "V4",
                                       "V5",
                                       "V6",
                                       "V7",
                                       "V8",
                                       "H1",
                                       "H2",
                                       "H3",
                                       "H4",
                                       "H5",
                                       "H6",
                                       "H7",
                                       "L1",
                                       "L2",
                                       "L3",
                                       "R1",
                                       "R2",
                                       "R3",
                                       "R4",
                                       "P1",
                                       "T1",
                                       "T2",
                                       "RT1",
                                       "RT2",
                                       "A1",
                                       "A2",
                                       "A3",
                                       "A4",
                                       "N1",
                                       "DcwRangeNoFamily",
                                       "DcwRangeNoFamilyExtended"};
  return QString::fromLatin1(kNames[static_cast<int>(key)]);
}

// Keeps the order of the keys, so a verdict with two messages reads "R1+R3" and one without
// messages gives an empty text.
inline QString KeyNames(const ValidationMessageKeys& keys) {
  QStringList names;
  for (ValidationMessage key : keys) names << KeyName(key);
  return names.join(u'+');
}

}  // namespace qvt::test

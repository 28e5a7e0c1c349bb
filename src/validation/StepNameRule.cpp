/*
 * Accepts a step name of one to ten characters that begins with a letter and goes on with letters,
 * digits or underscores. A name that passes is left as it was typed, with no text to write back.
 */
#include "common/TextUtils.h"
#include "validation/ColumnRules.h"
#include "validation/RuleSupport.h"

namespace qvt {

namespace {

bool IsLetter(QChar c) { return c >= u'A' && c <= u'Z'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool IsValidStepName(const QString& name) {
  if (name.isEmpty() || name.size() > 10) return false;
  // Lower-case letters are accepted: the test is made on the upper-cased name.
  const QString upper = UpperText(name);
  if (upper.isEmpty() || !IsLetter(upper.front())) return false;
  for (qsizetype i = 1; i < upper.size(); ++i) {
    const QChar c = upper[i];
    if (!IsLetter(c) && !IsDigit(c) && c != u'_') return false;
  }
  return true;
}

CellVerdict CheckStepName(const StepRowCells& cells, const RuleContext&) {
  const QString& name = cells[kStepName];
  // The empty test stands first because IsValidStepName refuses an empty name, while an empty cell
  // is no violation.
  if (name.isEmpty() || IsValidStepName(name)) return rules::Valid();
  return rules::Invalid({ValidationMessage::N1});
}

}  // namespace qvt

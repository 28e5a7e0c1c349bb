#pragma once
// One designer column of one step as it goes over the line: the setting, the
// query that reads it back and the exact reply that proves it was taken.

#include <QByteArray>
#include <QString>

namespace qvt {

struct FieldExchange {
  QByteArray commandName;    // e.g. "MANU:ACW:VOLT"; empty when nothing is sent
  QByteArray commandText;    // command name, one blank, argument
  QByteArray query;          // command name + "?"
  QByteArray expectedReply;  // the instrument's display text of the value
  QString fieldLabel;        // " ''Hi_Set'' ", used in the failure message
  int resultColumn = 0;      // the result-grid column showing this field
  // The cell cannot go to the instrument as it stands (not of its column's
  // kind, or a text that would change the command line). Nothing is sent and
  // the load stops at this field.
  bool argumentRefused = false;

  bool IsSent() const {
    return !argumentRefused && !commandName.isEmpty() && !query.isEmpty() &&
           !expectedReply.isEmpty();
  }
};

struct FieldLabel {
  const char* label;
  int resultColumn;
};

// Label and result column of designer column 0..19; the unit columns have
// none (empty label, result column 0).
FieldLabel FieldLabelOf(int column);

}  // namespace qvt

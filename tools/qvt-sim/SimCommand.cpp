/*
 * Splits one command into header, argument and query flag: ":manu:step 001" gives "MANU:STEP" and
 * "001". The "?" counts only at the header's end, before the first blank.
 */
#include "SimCommand.h"

namespace qvtsim {

SimCommand ParseSimCommand(const QByteArray& text) {
  SimCommand command;
  const QByteArray trimmed = text.trimmed();
  const qsizetype blank = trimmed.indexOf(' ');
  QByteArray header = blank < 0 ? trimmed : trimmed.left(blank);
  if (blank >= 0) command.argument = trimmed.mid(blank + 1).trimmed();
  if (header.startsWith(':')) header.remove(0, 1);
  if (header.endsWith('?')) {
    command.isQuery = true;
    header.chop(1);
  }
  command.header = header.toUpper();
  return command;
}

}  // namespace qvtsim

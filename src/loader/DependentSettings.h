#pragma once
// Before a step's high limit is written, the settings the instrument checks
// against it are brought down to their minimum, so that the new high limit is
// accepted whatever the previous step left in the instrument.

#include "designer/ModelCatalogue.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace qvt {

class CommandChannel;

struct PreparationExchange {
  QByteArray setting;
  QByteArray query;
  QByteArray expected;
};

// ACW and DCW: the query of the high limit the instrument holds now.
QByteArray PresentHighLimitQuery(const QString& function);

// The exchanges for a step of `function`; for ACW and DCW they depend on the
// instrument's present high limit presentHigh (mA), otherwise it is unused.
std::vector<PreparationExchange> PreparationExchanges(const QString& function, ModelFamily family,
                                                      double presentHigh);

// Reads the present high limit (ACW, DCW; at most five reads until the first
// five characters of the reply are a number) and makes the exchanges. When no
// number comes, the preparation ends without exchanges: the Hi_Set exchange
// that follows is verified on its own. Outcomes are not looked at.
void ResetDependentSettings(CommandChannel& channel, const QString& function, ModelFamily family);

}  // namespace qvt

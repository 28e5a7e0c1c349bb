#pragma once
// qvt-run verify FILE.pdf [--store URL]: checks a certificate against the
// record in the store. Says "matches", or names the first difference.

#include <QStringList>

namespace qvt::cli {

// `arguments` are those after "verify". Returns 0 when every certificate in
// the file matches its stored record, 1 when one does not (or cannot be
// checked), kExitUsage for a wrong command line.
int RunVerifyCommand(const QStringList& arguments);

}  // namespace qvt::cli

#include "app/EndRequests.h"

#include "app/Qvt.h"
#include "platform/TerminationRequests.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace qvt {

void EndOnOutsideRequests(TQVTForm& form, TerminationRequests& requests) {
  QObject::connect(&requests, &TerminationRequests::EndRequested, &form,
                   [&form, &requests](const QString&) {
                     // Off line when this returns: the instrument was told to stop and let go.
                     form.EndOnRequest();
                     requests.ConfirmEnded();
                   });
#if defined(Q_OS_WIN) && !defined(QT_NO_SESSIONMANAGER)
  // Log-off and shut-down. Elsewhere the session manager also asks for a
  // save at checkpoints, which must not take the program off line.
  QObject::connect(
      qGuiApp, &QGuiApplication::commitDataRequest, &form,
      [&form](QSessionManager&) { form.PrepareForSessionEnd(); }, Qt::DirectConnection);
#endif
}

}  // namespace qvt

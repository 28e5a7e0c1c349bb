// Entry point: one running copy per user, then the main window.

#include "app/ApplicationIdentity.h"
#include "app/EndRequests.h"
#include "app/ProgramStyle.h"
#include "app/Qvt.h"
#include "access/StationPolicyFile.h"
#include "app/SingleInstance.h"
#include "common_ui/QtDialogs.h"
#include "platform/TerminationRequests.h"

#include <QApplication>
#include <QFont>

#include <cstdio>

// The installed program's single instance is the user's own. Only the copy
// built for the tests (never installed) is built with a key of its own, so
// that a test never signals or meets the copy the user is working with.
#ifndef QVT_INSTANCE_KEY
#define QVT_INSTANCE_KEY "QVT-4000"
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qvt::SetApplicationIdentity();
  // From the first moment: a request that comes before the window waits for it.
  qvt::TerminationRequests endRequests;

  qvt::SingleInstance instance(QStringLiteral(QVT_INSTANCE_KEY));
  if (!instance.Acquire()) {
    const QString message = QStringLiteral("'' QVT-4000 '' has already been opened!");
    // Also on stderr: a start from a script or a second desktop sees why nothing opened.
    std::fprintf(stderr, "qvt-4000: %s\n", qPrintable(message));
    // Nothing to leave safe here: a request to end closes the notice.
    QObject::connect(&endRequests, &qvt::TerminationRequests::EndRequested, &app, [&endRequests] {
      QCoreApplication::exit(0);
      endRequests.ConfirmEnded();
    });
    qvt::QtDialogs dialogs;
    dialogs.ShowNotice(message);
    return 0;
  }

  QApplication::setStyle(new qvt::ProgramStyle);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  QApplication::setFont(font);

  qvt::FormServices services;
  // The station policy only from the system's place, never from the
  // environment: an operator must not point the program at a policy of
  // their own. The copy built for the tests reads a file of its build tree.
#ifdef QVT_POLICY_FILE
  services.policyFile = QStringLiteral(QVT_POLICY_FILE);
#else
  services.policyFile = qvt::SystemPolicyPath();
#endif
  qvt::TQVTForm form(services);
  qvt::EndOnOutsideRequests(form, endRequests);
  QObject::connect(&instance, &qvt::SingleInstance::ActivationRequested, &form, &qvt::TQVTForm::ComeForward);
  form.show();
  return app.exec();
}

// Entry point: one running copy per user, then the main window.

#include "app/EndRequests.h"
#include "app/Qvt.h"
#include "app/SingleInstance.h"
#include "common_ui/QtDialogs.h"
#include "platform/TerminationRequests.h"

#include <QApplication>
#include <QFont>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QVT-4000"));
  QApplication::setApplicationDisplayName(QStringLiteral("QVT-4000"));
  // From the first moment: a request that comes before the window waits for it.
  qvt::TerminationRequests endRequests;

  qvt::SingleInstance instance(QStringLiteral("QVT-4000"));
  if (!instance.Acquire()) {
    const QString message = QStringLiteral("'' QVT-4000 '' has already been opened!");
    // Also on stderr: a start from a script or a second desktop sees why nothing opened.
    std::fprintf(stderr, "qvt-4000: %s\n", qPrintable(message));
    // Nothing to leave safe here: a request to end closes the notice.
    QObject::connect(&endRequests, &qvt::TerminationRequests::EndRequested, &app,
                     [] { QCoreApplication::exit(0); });
    qvt::QtDialogs dialogs;
    dialogs.ShowNotice(message);
    return 0;
  }

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  QApplication::setFont(font);

  qvt::TQVTForm form;
  qvt::EndOnOutsideRequests(form, endRequests);
  QObject::connect(&instance, &qvt::SingleInstance::ActivationRequested, &form, &qvt::TQVTForm::ComeForward);
  form.show();
  return app.exec();
}

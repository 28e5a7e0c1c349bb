// qvt-run: check, load and run procedures without a window.

#include "cli/AdminCommands.h"
#include "cli/CliOptions.h"
#include "cli/ProcedureCommands.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ExportCommand.h"
#include "cli/StderrDialogs.h"
#include "cli/VerifyCommand.h"
#include "platform/TerminationRequests.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Qt's offscreen platform on Windows looks for fonts only beside Qt itself;
// the certificate's text comes from the system's fonts instead.
void UseSystemFontsOffscreen() {
#ifdef Q_OS_WIN
  if (qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) return;
  const QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
  qputenv("QT_QPA_FONTDIR", QString(windows + QStringLiteral("\\Fonts")).toLocal8Bit());
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader of the rows that goes away must not end the program in the
  // middle of a test; the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The certificate is drawn with QtGui's fonts and painter; only a run
  // that asks for one gets a GUI application, on the platform that needs no
  // display. Everything else starts as fast as a plain core program.
  std::unique_ptr<QCoreApplication> application;
  if (qvt::cli::AsksForReport(argc, argv)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseSystemFontsOffscreen();
    application = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication& app = *application;
  QCoreApplication::setApplicationName(QStringLiteral("qvt-run"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QVT_PROGRAM_VERSION));
  // Numbers in cells and commands always use '.'.
  QLocale::setDefault(QLocale::c());

  using namespace qvt::cli;
  if (IsAdminCommand(QCoreApplication::arguments().mid(1)))
    return RunAdminCommand(QCoreApplication::arguments().mid(1), InstalledAdminContext());
  if (IsProcedureCommand(QCoreApplication::arguments().mid(1)))
    return RunProcedureCommand(QCoreApplication::arguments().mid(1), InstalledAdminContext());
  // Its own command line: it reads a file and a store and touches no port.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1 && arguments[1] == QLatin1String("verify")) return RunVerifyCommand(arguments.mid(2));
  if (arguments.size() > 1 && arguments[1] == QLatin1String("export")) return RunExportCommand(arguments.mid(2));
  const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments().mid(1));
  if (parsed.options.help) {
    std::fputs((UsageText() + u'\n' + ExportUsageText() + u'\n' + AdminUsageText()).toLocal8Bit().constData(),
               stdout);
    return kExitPass;
  }
  if (parsed.options.version) {
    std::printf("qvt-run %s\n", QVT_PROGRAM_VERSION);
    return kExitPass;
  }
  if (!parsed.error.isEmpty()) {
    PrintProgramMessage(parsed.error);
    std::fputs("Try 'qvt-run --help'.\n", stderr);
    return kExitUsage;
  }
  // Installed before the port is opened and kept until it is closed: from
  // here on a signal asks for the stop and never ends the program at once.
  qvt::TerminationRequests termination;
  StopRequest stop;
  QObject::connect(&termination, &qvt::TerminationRequests::EndRequested, &app,
                   [&stop](const QString& how) {
                     stop.requested = true;
                     stop.how = how;
                     if (stop.heard) stop.heard();
                   });

  const int code = [&] {
    switch (parsed.options.command) {
      case Command::Check:
        return RunCheckCommand(parsed.options);
      case Command::Load:
        return RunLoadCommand(parsed.options, stop);
      case Command::Run:
        return RunRunCommand(parsed.options, stop);
      case Command::Forward:
        return RunForwardCommand(parsed.options, stop);
      case Command::None:
        break;
    }
    return kExitUsage;
  }();
  // The command has returned: a stop it was asked for is confirmed and the
  // port closed. A console closed meanwhile waits for this to let the
  // process go, so what was printed is out first.
  std::fflush(nullptr);
  termination.ConfirmEnded();
  return code;
}

#pragma once
// Requests to end the process that come from outside it: SIGTERM, SIGHUP and
// SIGINT on POSIX systems, the console's Ctrl+C, close, log-off and shut-down
// events on Windows. Each arrives as EndRequested on the thread that created
// this object, from its event loop, never inside a signal handler, so the
// receiver may use the serial line and Qt freely.
//
// One instance at a time; it installs the handlers on construction and puts
// the previous ones back on destruction.

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace qvt {

class TerminationRequests final : public QObject {
  Q_OBJECT
 public:
  explicit TerminationRequests(QObject* parent = nullptr);
  ~TerminationRequests() override;
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

  // False when the handlers could not be installed (or another instance has them).
  bool IsListening() const { return listening_; }

  // Delivers a request as the handlers do; for routes of their own, such as
  // the end of the desktop session. Only the first request is delivered.
  void Deliver(const QString& how);

  // Says that the program has done what an end asks of it: the stop was
  // confirmed and the instrument let go, or nothing was running. Windows
  // ends the process as soon as the handler of a console close, log-off or
  // shut-down returns, so that handler waits for this (at most
  // kSessionEndWaitMs, inside the system's own limit). Any thread may call it.
  void ConfirmEnded();

#ifdef Q_OS_WIN
  static constexpr unsigned long kSessionEndWaitMs = 4500;
  // The console control handler as the system calls it, on a thread of the
  // system's; TRUE when the event was taken.
  static int __stdcall HandleConsoleEvent(unsigned long type);
#endif

 signals:
  // Emitted once, for the first request; later ones are ignored while the
  // program ends. how names the request ("SIGTERM", "console close", ...).
  // On Windows the console handler waits until the receivers have returned
  // (Ctrl+C, Ctrl+Break) or until ConfirmEnded (close, log-off, shut-down).
  void EndRequested(const QString& how);

 private:
#ifdef Q_OS_UNIX
  void ReadSignalPipe();
  QSocketNotifier* notifier_ = nullptr;
#endif
  bool listening_ = false;
  bool delivered_ = false;
};

}  // namespace qvt

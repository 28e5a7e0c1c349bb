#pragma once
// The simulated tester: assembles received lines, splits them at ";:", hands
// each command to the handler registered for its header and sends the replies
// through the fault filter. Command groups register themselves
// (Register*Commands) so each group keeps its own state in its own file.

#include "PseudoTerminal.h"
#include "SimCommand.h"
#include "SimOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>

#include <deque>
#include <functional>

namespace qvtsim {

class SimInstrument : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<SimReply(const SimCommand&)>;

  SimInstrument(SimOptions options, PseudoTerminal& terminal, QObject* parent = nullptr);

  const SimOptions& Options() const { return options_; }
  void Register(const QByteArray& header, Handler handler);

  // A line the instrument sends on its own (the end-of-test "OK").
  void SendSpontaneous(const QByteArray& line);

  // The SCPI-style error queue read by "SYST:ERR?"; "*CLS" empties it.
  void PushError(int code);
  int PopError();  // 0 when empty
  void ClearErrors() { errors_.clear(); }

  // Called for every command line after it was handled (fault bookkeeping).
  void AddLineObserver(std::function<void(const QByteArray&)> observer);

  // Remote mode: "*RMTOFF" returns the instrument to its front panel.
  bool remote = true;

 private:
  void OnBytes(const QByteArray& bytes);
  void HandleLine(const QByteArray& line);
  void Emit(QByteArray bytes);
  void LogLine(const QByteArray& line);
  void HangUpAndReopen();

  SimOptions options_;
  PseudoTerminal& terminal_;
  QHash<QByteArray, Handler> handlers_;
  std::vector<std::function<void(const QByteArray&)>> observers_;
  QByteArray pending_;
  std::deque<int> errors_;
  QFile log_;
  QElapsedTimer clock_;
  int linesReceived_ = 0;
  int repliesSent_ = 0;
  bool hangupDone_ = false;
};

}  // namespace qvtsim

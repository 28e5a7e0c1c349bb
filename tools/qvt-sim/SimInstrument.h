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

#include <QTimer>

#include <deque>
#include <functional>
#include <map>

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
  // A whole line has reached the instrument (after its line time).
  void LineArrived(const QByteArray& line);
  void HandleLine(const QByteArray& line);
  // Bytes leave at the line rate after anything still being sent.
  void Transmit(const QByteArray& bytes, qint64 earliestUs);
  // Microseconds per byte at the rate the program set, 0 without --line-time.
  qint64 ByteTimeUs() const;
  qint64 NowUs() const { return clock_.nsecsElapsed() / 1000; }
  void At(qint64 dueUs, std::function<void()> action);
  void RunDue();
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
  // Timed actions of the line-time, reply and busy faults, earliest first;
  // equal times keep their order.
  std::multimap<qint64, std::function<void()>> due_;
  QTimer dueTimer_;
  qint64 receivingUntilUs_ = 0;
  qint64 sendingUntilUs_ = 0;
  qint64 lastAcceptedUs_ = -1;
};

}  // namespace qvtsim

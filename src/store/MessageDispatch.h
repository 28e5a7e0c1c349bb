#pragma once
// The forwarder's part that sends the messages of ended runs to their sinks:
// each sink on its own, in the order the runs ended, one at a time. A mark is
// forgotten only after its sink took the message, so a kill at any moment
// loses none and at worst sends one again (named by the same run uid, which
// the sink keeps once). A sink that fails waits a growing pause, and says so
// once per fault; one that refuses a message is told once and never again.
// One forwarder at a time sends from a station's file (the window and
// qvt-run, or two qvt-run forward, may share it): a round of sending holds
// a lock file beside the store, and a forwarder that finds it held leaves
// the round to the other. Runs on the forwarder's thread only.

#include "store/MessageSink.h"
#include "store/SqliteResultStore.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace qvt {

class MessageDispatch {
 public:
  struct Events {
    // Every message that waits, and those of them one of these sinks takes
    // (the rest wait for an address or folder no longer set here).
    std::function<void(int waiting, int forTheseSinks)> waitingChanged;
    std::function<void(const QString& text)> problem;  // a sink's fault, once until it works again
    std::function<void()> back;                        // a sink that failed works again
    std::function<void()> delivered;
    std::function<void(const QString& text)> refused;  // once per message refused
  };
  struct Pauses {
    int firstRetryMs = 500;
    int maxRetryMs = 30000;
    int pollMs = 2000;
  };

  MessageDispatch(QString localPath, MessageSinks sinks, Pauses pauses, const std::atomic<bool>& stopping,
                  Events events);
  ~MessageDispatch();

  bool Any() const { return !sinks_.empty(); }
  QStringList Keys() const;
  // On the thread, before anything else: `context` owns the timer.
  void Init(QObject& context);
  // Sends what waits for every sink that is not pausing after a fault.
  void Pump();
  // As Pump, with every pause cut short: someone waits for the queue.
  void Hurry();
  // Counts what waits and tells when that changed.
  void Count();
  // On the thread, at the end: the sinks go with it.
  void Shutdown();

 private:
  struct SinkState {
    std::shared_ptr<MessageSink> sink;
    int retryMs = 0;
    qint64 notBeforeMs = 0;  // the pause after a fault, on the monotonic clock
    QString warned;          // the fault last told, until the sink works again
  };
  bool OpenLocal();
  // False when the sink must wait (a fault) or the station's file failed.
  bool SendNext(SinkState& state, bool* sentOne);
  void Schedule();

  QString localPath_;
  std::vector<SinkState> sinks_;
  Pauses pauses_;
  const std::atomic<bool>& stopping_;
  Events events_;
  std::unique_ptr<SqliteResultStore> local_;
  QLockFile sending_;
  QTimer* timer_ = nullptr;
  int lastCount_ = -1;
  int lastForSinks_ = -1;
  bool busy_ = false;
  bool again_ = false;
  bool shutDownAfterPump_ = false;
};

}  // namespace qvt

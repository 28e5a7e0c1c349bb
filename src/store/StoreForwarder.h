#pragma once
// Sends what a station wrote to its own store on to the shared server: in
// the order written, in batches of one transaction each, and forgets a mark
// only after the server has committed it, so that a kill at any moment loses
// nothing and at worst sends a batch twice (which the server stores once).
// The station's audit entries follow the rows: each chain is sent from the
// place after the server's last entry of that station, so the station's
// own table is their queue and the server's copy is the whole chain (the
// entries written before a server was named as well).
// It runs on a thread of its own with its own connections to both stores;
// the window and the run never wait for it. While the server cannot be used
// it tries again with a growing pause, and says what is wrong once per fault.
// The same thread sends the messages of ended runs to the plant's sinks
// (MessageDispatch), from the same station file; a forwarder may have a
// server, sinks, or both.

#include "store/MessageSink.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace qvt {

class ForwardWorker;

// What the forwarder's thread counts, shared with it so that a thread left
// behind at the end (still connecting) never writes into a freed object.
struct ForwardCounts {
  std::atomic<int> waitingRows{0};
  std::atomic<int> sentRows{0};
  // Audit entries the server does not hold yet, as last compared; -1 until
  // the server was asked.
  std::atomic<int> waitingAudit{-1};
  std::atomic<int> heldAudit{0};  // of chains that do not go on as the server's
  // Nudges asked for, and the last one whose count is in waitingRows.
  std::atomic<quint64> nudgesAsked{0};
  std::atomic<quint64> nudgesCounted{0};
  std::atomic<int> waitingMessages{0};  // every one, whatever sink it waits for
  std::atomic<int> messagesForSinks{0};  // those the forwarder's sinks take
  std::atomic<int> deliveredMessages{0};
  std::atomic<int> refusedMessages{0};
};

class StoreForwarder : public QObject {
  Q_OBJECT
 public:
  struct Options {
    int batchRows = 500;     // marks per server transaction
    int firstRetryMs = 500;  // the first pause after a failure; it doubles
    int maxRetryMs = 30000;
    int pollMs = 2000;       // looks again when nothing nudged it
  };

  // `localUrl`: the station's file (sqlite:); `serverUrl`: postgresql://...
  StoreForwarder(QString localUrl, QString serverUrl, Options options, QObject* parent = nullptr);
  StoreForwarder(QString localUrl, QString serverUrl, QObject* parent = nullptr)
      : StoreForwarder(std::move(localUrl), std::move(serverUrl), Options{}, parent) {}
  // `serverUrl` may be empty when there are `sinks`; the forwarder then sends
  // messages only. The sinks are the forwarder's from now on.
  StoreForwarder(QString localUrl, QString serverUrl, MessageSinks sinks, Options options,
                 QObject* parent = nullptr);
  // Stops the thread within about two seconds, cutting short a call that
  // waits on the server; whatever still waits stays in the station's store.
  ~StoreForwarder() override;

  void Start();
  // Something was written: send it now. Any thread; never waits.
  void Nudge();
  // Result rows not yet on the server, as last counted: after every row
  // written and every batch sent.
  int WaitingRows() const { return counts_->waitingRows.load(); }
  // Audit entries not yet on the server, as last compared; -1 before.
  int WaitingAuditEntries() const { return counts_->waitingAudit.load(); }
  // Audit entries kept here because their chain does not go on as the
  // server's copy of it: they go nowhere until an administrator decides.
  int HeldAuditEntries() const { return counts_->heldAudit.load(); }
  // Result rows this forwarder has sent since it started.
  int SentRows() const { return counts_->sentRows.load(); }
  bool HasServer() const { return !server_.isEmpty(); }
  bool HasSinks() const { return !sinkKeys_.isEmpty(); }
  // The sinks' names in the station's queue.
  const QStringList& SinkKeys() const { return sinkKeys_; }
  // Messages of ended runs not yet delivered, as last counted: those for a
  // sink set here and those for one no longer set.
  int WaitingMessages() const { return counts_->waitingMessages.load(); }
  int DeliveredMessages() const { return counts_->deliveredMessages.load(); }
  int RefusedMessages() const { return counts_->refusedMessages.load(); }
  // Tries the server and the sinks now, then runs the caller's event loop
  // until nothing waits (rows, audit entries and messages), `ms` have passed
  // or `interrupted` says so; the rows still waiting.
  int WaitUntilSent(int ms, const std::function<bool()>& interrupted = {});
  // How the link to the server was made, as last connected; empty before.
  QString LinkText() const;
  // The server as messages show it (never with a password).
  QString Server() const { return server_; }

 signals:
  void waitingRowsChanged(int rows);
  // The server committed every mark up to `lastSeq`.
  void forwarded(qint64 lastSeq);
  // A fault, for the operator; once until the server works again.
  void problem(const QString& text);
  // The server wants a password the password file does not hold. When
  // connected, this replaces the problem message: prompt, put the answer in
  // sessionpasswords::Remember(server, ...) and Nudge().
  void passwordNeeded(const QString& server);
  // The server works again after a problem.
  void serverBack();
  void waitingMessagesChanged(int messages);
  // A sink failed; once until it works again.
  void messageProblem(const QString& text);
  // A sink refused a message, which is kept on record and not sent again.
  void messageRefused(const QString& text);
  // Every sink that failed works again.
  void sinksBack();
  // Connected to the server; `text` says whether the link is encrypted and
  // the server's certificate verified.
  void serverLink(const QString& text);

 private:
  friend class ForwardWorker;

  QString server_;
  QStringList sinkKeys_;
  std::shared_ptr<ForwardCounts> counts_ = std::make_shared<ForwardCounts>();
  QThread* thread_ = nullptr;
  std::unique_ptr<ForwardWorker> worker_;
};

}  // namespace qvt

#include "store/StoreForwarder.h"

#include "store/MessageDispatch.h"
#include "store/PostgreSqlResultStore.h"
#include "store/SessionPasswords.h"
#include "store/SqliteResultStore.h"
#include "store/StoreMessages.h"
#include "store/StoreUrl.h"

#include <QEventLoop>
#include <QStringList>
#include <QMetaMethod>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// How long the end of the program may wait for the forwarder: the calls in
// flight are cut short after the first part of it.
constexpr unsigned long kOrderlyStopMs = 300;
constexpr unsigned long kInterruptedStopMs = 1500;

QMutex linkTextMutex;

}  // namespace

namespace qvt {

// Everything here runs on the forwarder's thread, except the constructor and
// the destructor (which run while that thread is not).
class ForwardWorker {
 public:
  ForwardWorker(StoreForwarder& owner, StoreUrl local, StoreUrl server, bool hasServer, MessageSinks sinks,
                StoreForwarder::Options options)
      : owner_(owner),
        counts_(owner.counts_),
        local_(std::move(local)),
        serverUrl_(std::move(server)),
        hasServer_(hasServer),
        options_(options),
        messages_(local_.path, std::move(sinks),
                  {options.firstRetryMs, options.maxRetryMs, options.pollMs}, stopping_, MessageEvents()) {}

  QObject& Context() { return context_; }

  void Init() {
    timer_ = new QTimer(&context_);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, &context_, [this] { Pump(); });
    retryMs_ = options_.firstRetryMs;
    if (hasServer_) Pump();
    messages_.Init(context_);
  }

  void Nudged() {
    nudgePending_.store(false);
    if (stopping_.load()) return;
    const quint64 asked = counts_->nudgesAsked.load();
    // The count follows every row written, during an outage too.
    if (!localStore_) OpenLocal();
    CountWaiting();
    counts_->nudgesCounted.store(asked);
    // During a pause after a fault the pause decides; a nudge would turn
    // an outage into a stream of attempts.
    if (hasServer_ && !inFault_) Pump();
    messages_.Pump();
  }

  // Someone waits for the queue: try at once, and soon again after a fault.
  void Hurry() {
    if (stopping_.load()) return;
    const quint64 asked = counts_->nudgesAsked.load();
    if (!localStore_) OpenLocal();
    CountWaiting();
    counts_->nudgesCounted.store(asked);
    retryMs_ = options_.firstRetryMs;
    if (timer_) timer_->stop();
    if (hasServer_) Pump();
    messages_.Hurry();
  }

  void Shutdown() {
    if (timer_) timer_->stop();
    delete timer_;
    timer_ = nullptr;
    CloseServer();
    localStore_.reset();
    messages_.Shutdown();
  }

  std::atomic<bool> nudgePending_{false};
  std::atomic<bool> stopping_{false};
  // The server connection's socket while one is open, for Interrupt.
  std::atomic<int> serverSocket_{-1};
  QString linkText_;  // under linkTextMutex

 private:
  void Pump() {
    if (stopping_.load()) return;
    if (!OpenStores()) return;
    for (;;) {
      if (stopping_.load()) return;
      StoreStatus status;
      const std::vector<ForwardItem> items = localStore_->NextForwardItems(options_.batchRows, &status);
      if (!status.ok) {
        localStore_.reset();
        return Failed(status, false);
      }
      if (items.empty()) break;
      status = server_->StoreForwarded(items);
      if (!status.ok) {
        // A fresh connection next time: the old one may be dead.
        CloseServer();
        return Failed(status);
      }
      status = localStore_->AcknowledgeForwarded(items.back().seq);
      if (!status.ok) {
        // Sent but not marked: it goes again, and the server keeps it once.
        localStore_.reset();
        return Failed(status, false);
      }
      int rows = 0;
      for (const ForwardItem& item : items) rows += item.kind == ForwardItem::Kind::Row ? 1 : 0;
      counts_->sentRows.fetch_add(rows);
      if (stopping_.load()) return;
      emit owner_.forwarded(items.back().seq);
      CountWaiting();
    }
    CountWaiting();
    if (!ForwardAudit()) return;
    Recovered();
    timer_->start(options_.pollMs);
  }

  // Each station's chain from the place after the server's last entry of
  // it. A chain whose end on the server is not this store's entry at that
  // place (a store made anew after a damaged one was set aside, or another
  // program writing the station's entries straight to the server) is not
  // sent: its entries stay here and the operator is told once.
  bool ForwardAudit() {
    StoreStatus status;
    const QStringList stations = localStore_->AuditStations(&status);
    if (!status.ok) {
      localStore_.reset();
      Failed(status, false);
      return false;
    }
    int waiting = 0;
    int held = 0;
    for (const QString& station : stations) {
      for (;;) {
        if (stopping_.load()) return false;
        const std::optional<AuditEntry> last = server_->LastAuditEntry(station, &status);
        if (!status.ok) {
          CloseServer();
          Failed(status);
          return false;
        }
        AuditQuery query;
        query.station = station;
        query.fromSeq = last ? last->seq : 1;
        query.limit = options_.batchRows + (last ? 1 : 0);
        std::vector<AuditEntry> entries = localStore_->AuditEntries(query, &status);
        if (!status.ok) {
          localStore_.reset();
          Failed(status, false);
          return false;
        }
        if (last) {
          if (entries.empty() || entries.front().seq != last->seq || entries.front().entryHash != last->entryHash) {
            if (!divergedWarned_.contains(station) && !stopping_.load()) {
              divergedWarned_ << station;
              emit owner_.problem(storetext::kAuditDiverged.arg(station, serverUrl_.Display()).arg(last->seq));
            }
            break;
          }
          entries.erase(entries.begin());
        }
        if (entries.empty()) break;
        status = server_->StoreForwardedAudit(entries);
        if (!status.ok) {
          CloseServer();
          Failed(status);
          return false;
        }
        if (qsizetype(entries.size()) < options_.batchRows) break;
      }
      // What is still to go. A chain that is not sent is held, not waiting:
      // nobody waits for it, yet the commands that wrote it must say so.
      StoreStatus countStatus;
      const std::optional<AuditEntry> onServer = server_->LastAuditEntry(station, &countStatus);
      const std::optional<AuditEntry> here = countStatus.ok ? localStore_->LastAuditEntry(station, &countStatus)
                                                            : std::nullopt;
      if (!countStatus.ok || !here) continue;
      if (divergedWarned_.contains(station))
        held += int(std::max<qint64>(1, here->seq - (onServer ? onServer->seq : 0)));
      else
        waiting += int(std::max<qint64>(0, here->seq - (onServer ? onServer->seq : 0)));
    }
    counts_->waitingAudit.store(std::max(0, waiting));
    counts_->heldAudit.store(held);
    return true;
  }

  bool OpenLocal(StoreStatus* status = nullptr) {
    StoreStatus ignored;
    localStore_ = SqliteResultStore::Open(local_.path, status ? status : &ignored);
    return localStore_ != nullptr;
  }

  void CloseServer() {
    serverSocket_.store(-1);
    server_.reset();
  }

  bool OpenStores() {
    StoreStatus status;
    if (!localStore_ && !OpenLocal(&status)) {
      Failed(status, false);
      return false;
    }
    // The mark counts what the recorder wrote since, even while the server
    // cannot be used.
    CountWaiting();
    if (!server_) {
      server_ = PostgreSqlResultStore::Open(serverUrl_, sessionpasswords::Recall(serverUrl_.Display()), &status);
      if (!server_) {
        Failed(status);
        return false;
      }
      serverSocket_.store(server_->Socket());
      const QString link = LinkSecurityText(server_->Security());
      {
        QMutexLocker lock(&linkTextMutex);
        linkText_ = link;
      }
      if (!stopping_.load()) emit owner_.serverLink(link);
    }
    return true;
  }

  void CountWaiting() {
    if (!localStore_) return;
    StoreStatus status;
    const int waiting = localStore_->WaitingRows(&status);
    if (status.ok && counts_->waitingRows.exchange(waiting) != waiting && !stopping_.load())
      emit owner_.waitingRowsChanged(waiting);
    messages_.Count();
  }

  MessageDispatch::Events MessageEvents() {
    MessageDispatch::Events events;
    events.waitingChanged = [this](int waiting, int forTheseSinks) {
      counts_->messagesForSinks.store(forTheseSinks);
      counts_->waitingMessages.store(waiting);
      if (!stopping_.load()) emit owner_.waitingMessagesChanged(waiting);
    };
    events.problem = [this](const QString& text) {
      if (!stopping_.load()) emit owner_.messageProblem(text);
    };
    events.back = [this] {
      if (!stopping_.load()) emit owner_.sinksBack();
    };
    events.delivered = [this] { counts_->deliveredMessages.fetch_add(1); };
    events.refused = [this](const QString& text) {
      counts_->refusedMessages.fetch_add(1);
      if (!stopping_.load()) emit owner_.messageRefused(text);
    };
    return events;
  }

  // `fromServer` false: the station's own store failed, which the recorder
  // already tells the operator about.
  void Failed(const StoreStatus& status, bool fromServer = true) {
    if (fromServer && status.fault == StoreFault::Authentication) {
      // A typed-in password that the server refuses is asked for again.
      const QString server = serverUrl_.Display();
      if (!sessionpasswords::Recall(server).isEmpty()) sessionpasswords::Forget(server);
    }
    if (stopping_.load()) return;
    if (fromServer && status.fault != warnedFault_) {
      warnedFault_ = status.fault;
      const bool prompts =
          owner_.isSignalConnected(QMetaMethod::fromSignal(&StoreForwarder::passwordNeeded));
      if (status.fault == StoreFault::NeedsPassword && prompts)
        emit owner_.passwordNeeded(serverUrl_.Display());
      else
        emit owner_.problem(ForwardText(status));
    }
    // The pause decides when to try again; only an awaited password may
    // come sooner, with the nudge that follows it.
    inFault_ = status.fault != StoreFault::NeedsPassword;
    hadFault_ = true;
    if (timer_) timer_->start(retryMs_);
    retryMs_ = std::min(options_.maxRetryMs, retryMs_ * 2);
  }

  // The store's message names the server and the reason; the forwarder's
  // says what becomes of the rows.
  QString ForwardText(const StoreStatus& status) const {
    QString text = status.message.section(u'\n', 0, 0);
    const QString reason = text.section(QStringLiteral("\": "), 1);
    return storetext::kForwardFault.arg(serverUrl_.Display(), reason.isEmpty() ? text : reason);
  }

  void Recovered() {
    retryMs_ = options_.firstRetryMs;
    if (hadFault_ && !stopping_.load()) emit owner_.serverBack();
    inFault_ = false;
    hadFault_ = false;
    warnedFault_ = StoreFault::None;
  }

  // Told only while not stopping: the owner may be gone after that.
  StoreForwarder& owner_;
  std::shared_ptr<ForwardCounts> counts_;
  StoreUrl local_;
  StoreUrl serverUrl_;
  bool hasServer_;
  StoreForwarder::Options options_;
  QObject context_;
  QTimer* timer_ = nullptr;
  std::unique_ptr<SqliteResultStore> localStore_;
  std::unique_ptr<PostgreSqlResultStore> server_;
  int retryMs_ = 500;
  bool inFault_ = false;
  bool hadFault_ = false;
  StoreFault warnedFault_ = StoreFault::None;
  QStringList divergedWarned_;  // stations whose chain is not sent, told once
  MessageDispatch messages_;
};

StoreForwarder::StoreForwarder(QString localUrl, QString serverUrl, Options options, QObject* parent)
    : StoreForwarder(std::move(localUrl), std::move(serverUrl), MessageSinks{}, options, parent) {}

StoreForwarder::StoreForwarder(QString localUrl, QString serverUrl, MessageSinks sinks, Options options,
                               QObject* parent)
    : QObject(parent) {
  const bool hasServer = !serverUrl.trimmed().isEmpty();
  const StoreUrl server = ParseStoreUrl(serverUrl);
  if (hasServer) server_ = server.Display();
  for (const std::shared_ptr<MessageSink>& sink : sinks)
    if (sink) sinkKeys_ << sink->Key();
  worker_ = std::make_unique<ForwardWorker>(*this, ParseStoreUrl(localUrl), server, hasServer, std::move(sinks),
                                            options);
  thread_ = new QThread(this);
  thread_->setObjectName(QStringLiteral("store forwarder"));
  worker_->Context().moveToThread(thread_);
}

StoreForwarder::~StoreForwarder() {
  if (!thread_->isRunning()) return;
  ForwardWorker* worker = worker_.get();
  worker->stopping_.store(true);
  QMetaObject::invokeMethod(
      &worker->Context(),
      [worker] {
        worker->Shutdown();
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  if (thread_->wait(kOrderlyStopMs)) return;
  // A call waits on a server that does not answer (stopped, or a lock held
  // elsewhere): cut it short; the rows it carried stay queued.
  PostgreSqlResultStore::Interrupt(worker->serverSocket_.load());
  if (thread_->wait(kInterruptedStopMs)) return;
  // Still connecting: the connect timeout ends it; the end of the program
  // does not wait for that. The worker, told to stop, touches nothing of
  // this object any more.
  thread_->setParent(nullptr);
  thread_ = nullptr;
  (void)worker_.release();
}

int StoreForwarder::WaitUntilSent(int ms, const std::function<bool()>& interrupted) {
  if (!thread_->isRunning()) return counts_->waitingRows.load();
  const quint64 asked = counts_->nudgesAsked.fetch_add(1) + 1;
  QMetaObject::invokeMethod(&worker_->Context(), [worker = worker_.get()] { worker->Hurry(); },
                            Qt::QueuedConnection);
  QEventLoop loop;
  QTimer poll;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    const bool counted = counts_->nudgesCounted.load() >= asked;
    // Without a server no audit entry goes anywhere from here.
    const bool empty = counts_->waitingRows.load() == 0 && (!HasServer() || counts_->waitingAudit.load() == 0) &&
                       counts_->messagesForSinks.load() == 0;
    if ((counted && empty) || (interrupted && interrupted())) loop.quit();
  });
  poll.start(20);
  deadline.start(ms);
  loop.exec();
  return counts_->waitingRows.load();
}

QString StoreForwarder::LinkText() const {
  QMutexLocker lock(&linkTextMutex);
  return worker_ ? worker_->linkText_ : QString();
}

void StoreForwarder::Start() {
  if (thread_->isRunning()) return;
  thread_->start();
  QMetaObject::invokeMethod(&worker_->Context(), [this] { worker_->Init(); }, Qt::QueuedConnection);
}

void StoreForwarder::Nudge() {
  counts_->nudgesAsked.fetch_add(1);
  if (!thread_->isRunning() || worker_->nudgePending_.exchange(true)) return;
  QMetaObject::invokeMethod(&worker_->Context(), [worker = worker_.get()] { worker->Nudged(); },
                            Qt::QueuedConnection);
}

}  // namespace qvt

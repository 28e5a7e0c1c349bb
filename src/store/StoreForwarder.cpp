#include "store/StoreForwarder.h"

#include "store/PostgreSqlResultStore.h"
#include "store/SessionPasswords.h"
#include "store/SqliteResultStore.h"
#include "store/StoreMessages.h"
#include "store/StoreUrl.h"

#include <QMetaMethod>
#include <QThread>
#include <QTimer>

namespace qvt {

// Everything here runs on the forwarder's thread, except the constructor and
// the destructor (which run while that thread is not).
class ForwardWorker {
 public:
  ForwardWorker(StoreForwarder& owner, StoreUrl local, StoreUrl server, StoreForwarder::Options options)
      : owner_(owner), local_(std::move(local)), serverUrl_(std::move(server)), options_(options) {}

  QObject& Context() { return context_; }

  void Init() {
    timer_ = new QTimer(&context_);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, &context_, [this] { Pump(); });
    retryMs_ = options_.firstRetryMs;
    Pump();
  }

  void Nudged() {
    nudgePending_.store(false);
    // During a pause after a fault the pause decides; a nudge would turn
    // an outage into a stream of attempts.
    if (!inFault_) Pump();
  }

  void Shutdown() {
    if (timer_) timer_->stop();
    delete timer_;
    timer_ = nullptr;
    server_.reset();
    localStore_.reset();
  }

  std::atomic<bool> nudgePending_{false};
  std::atomic<bool> stopping_{false};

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
        server_.reset();
        return Failed(status);
      }
      status = localStore_->AcknowledgeForwarded(items.back().seq);
      if (!status.ok) {
        // Sent but not marked: it goes again, and the server keeps it once.
        localStore_.reset();
        return Failed(status, false);
      }
      emit owner_.forwarded(items.back().seq);
      CountWaiting();
    }
    CountWaiting();
    Recovered();
    timer_->start(options_.pollMs);
  }

  bool OpenStores() {
    StoreStatus status;
    if (!localStore_) {
      localStore_ = SqliteResultStore::Open(local_.path, &status);
      if (!localStore_) {
        Failed(status, false);
        return false;
      }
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
    }
    return true;
  }

  void CountWaiting() {
    if (!localStore_) return;
    StoreStatus status;
    const int waiting = localStore_->WaitingRows(&status);
    if (status.ok && owner_.waitingRows_.exchange(waiting) != waiting) emit owner_.waitingRowsChanged(waiting);
  }

  // `fromServer` false: the station's own store failed, which the recorder
  // already tells the operator about.
  void Failed(const StoreStatus& status, bool fromServer = true) {
    if (fromServer && status.fault == StoreFault::Authentication) {
      // A typed-in password that the server refuses is asked for again.
      const QString server = serverUrl_.Display();
      if (!sessionpasswords::Recall(server).isEmpty()) sessionpasswords::Forget(server);
    }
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
    if (hadFault_) emit owner_.serverBack();
    inFault_ = false;
    hadFault_ = false;
    warnedFault_ = StoreFault::None;
  }

  StoreForwarder& owner_;
  StoreUrl local_;
  StoreUrl serverUrl_;
  StoreForwarder::Options options_;
  QObject context_;
  QTimer* timer_ = nullptr;
  std::unique_ptr<SqliteResultStore> localStore_;
  std::unique_ptr<PostgreSqlResultStore> server_;
  int retryMs_ = 500;
  bool inFault_ = false;
  bool hadFault_ = false;
  StoreFault warnedFault_ = StoreFault::None;
};

StoreForwarder::StoreForwarder(QString localUrl, QString serverUrl, Options options, QObject* parent)
    : QObject(parent) {
  const StoreUrl server = ParseStoreUrl(serverUrl);
  server_ = server.Display();
  worker_ = std::make_unique<ForwardWorker>(*this, ParseStoreUrl(localUrl), server, options);
  thread_ = new QThread(this);
  thread_->setObjectName(QStringLiteral("store forwarder"));
  worker_->Context().moveToThread(thread_);
}

StoreForwarder::~StoreForwarder() {
  if (thread_->isRunning()) {
    worker_->stopping_.store(true);
    QMetaObject::invokeMethod(&worker_->Context(), [this] { worker_->Shutdown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
  }
  worker_.reset();
}

void StoreForwarder::Start() {
  if (thread_->isRunning()) return;
  thread_->start();
  QMetaObject::invokeMethod(&worker_->Context(), [this] { worker_->Init(); }, Qt::QueuedConnection);
}

void StoreForwarder::Nudge() {
  if (!thread_->isRunning() || worker_->nudgePending_.exchange(true)) return;
  QMetaObject::invokeMethod(&worker_->Context(), [this] { worker_->Nudged(); }, Qt::QueuedConnection);
}

}  // namespace qvt

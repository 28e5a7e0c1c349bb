/*
 * Gives a store a thread of its own. Jobs reach it through worker_, an object living on that
 * thread, so they wait in its event queue and run one after another; Run returns at once,
 * RunAndWait when the job is done.
 */
#include "history/StoreReader.h"

#include "store/OpenResultStore.h"

namespace qvt {

StoreReader::StoreReader() {
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.setObjectName(QStringLiteral("store reader"));
  thread_.start();
}

StoreReader::StoreReader(ResultStore& store) : StoreReader() { store_ = &store; }

StoreReader::~StoreReader() {
  // Jobs already queued still come up before the blocking call, but find the flag set and do
  // nothing. The blocking call needs the thread's event loop, so quit() comes after it.
  stopping_ = true;
  // The store goes on the thread that opened it, after the job that runs.
  QMetaObject::invokeMethod(
      worker_, [this] { owned_.reset(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void StoreReader::Run(std::function<void(ResultStore&)> job) {
  QMetaObject::invokeMethod(
      worker_,
      [this, job = std::move(job)] {
        if (!stopping_ && store_) job(*store_);
      },
      Qt::QueuedConnection);
}

// Capturing `job` by reference holds because the caller is blocked until it has run. Called from
// the reader's own thread, this would deadlock.
void StoreReader::RunAndWait(const std::function<void(ResultStore&)>& job) {
  QMetaObject::invokeMethod(
      worker_,
      [this, &job] {
        if (store_) job(*store_);
      },
      Qt::BlockingQueuedConnection);
}

std::unique_ptr<StoreReader> StoreReader::Open(const QString& url, StoreStatus* status,
                                               const PasswordPrompt& prompt) {
  std::unique_ptr<StoreReader> reader(new StoreReader);
  StoreStatus opened;
  // A first try with what the session knows; a password the server asks for
  // is asked here, and the store opened again with it.
  QString asked;
  auto open = [&](const PasswordPrompt& answer) {
    QMetaObject::invokeMethod(
        reader->worker_,
        [&] {
          reader->owned_ = OpenResultStore(url, &opened, answer);
          reader->store_ = reader->owned_.get();
        },
        Qt::BlockingQueuedConnection);
  };
  open([&](const QString& server) -> std::optional<QString> {
    asked = server;
    return std::nullopt;
  });
  // The prompt runs between the two tries, while the reader's thread is idle. Without a password,
  // the first try's status stands.
  if (!reader->store_ && !asked.isEmpty() && prompt) {
    const std::optional<QString> password = prompt(asked);
    if (password && !password->isEmpty())
      open([&](const QString&) -> std::optional<QString> { return password; });
  }
  if (status) *status = opened;
  if (!reader->store_) return nullptr;
  return reader;
}

}  // namespace qvt

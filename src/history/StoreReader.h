#pragma once
// The store read on a thread of its own, so that a slow query never holds up
// the window that asked. The store is opened, read and closed on that thread
// alone (a SQL connection belongs to the thread that opened it); jobs run one
// at a time, in the order given.

#include "store/ResultStore.h"
#include "store/SessionPasswords.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qvt {

class StoreReader final {
 public:
  // Reads through `store`, which outlives the reader and takes calls from
  // any one thread at a time.
  explicit StoreReader(ResultStore& store);
  ~StoreReader();  // waits for the job that runs; the ones not started are dropped
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // Opens the store at `url` on the reader's own thread. Null, with `status`
  // saying why, when it cannot be opened. A server password is asked with
  // `prompt` on the calling thread, never on the reader's.
  static std::unique_ptr<StoreReader> Open(const QString& url, StoreStatus* status,
                                           const PasswordPrompt& prompt = {});

  // Runs `job` on the reader's thread; `done` gets what it returned on the
  // thread of `context`, and is dropped when `context` is gone by then.
  template <typename Job, typename Done>
  void Post(Job job, QObject* context, Done done) {
    using Result = std::invoke_result_t<Job, ResultStore&>;
    QPointer<QObject> target(context);
    QObject* relay = &relay_;
    Run([job = std::move(job), relay, target, done = std::move(done)](ResultStore& store) mutable {
      auto result = std::make_shared<Result>(job(store));
      // Back on the thread that made the reader first, where `target` may be asked
      // whether it is still there.
      QMetaObject::invokeMethod(
          relay,
          [target, done, result]() mutable {
            if (target) done(std::move(*result));
          },
          Qt::QueuedConnection);
    });
  }

  // Runs `job` on the reader's thread and waits for what it returns.
  template <typename Job>
  auto Call(Job job) -> std::invoke_result_t<Job, ResultStore&> {
    using Result = std::invoke_result_t<Job, ResultStore&>;
    if constexpr (std::is_void_v<Result>) {
      RunAndWait([&](ResultStore& store) { job(store); });
    } else {
      std::optional<Result> result;
      RunAndWait([&](ResultStore& store) { result.emplace(job(store)); });
      return std::move(*result);
    }
  }

 private:
  StoreReader();
  void Run(std::function<void(ResultStore&)> job);
  void RunAndWait(const std::function<void(ResultStore&)>& job);

  QObject relay_;  // on the thread that made the reader: where results arrive
  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_
  std::unique_ptr<ResultStore> owned_;
  ResultStore* store_ = nullptr;
  std::atomic<bool> stopping_{false};
};

}  // namespace qvt

#pragma once
// Puts every run on record as it happens: each call writes durably before it
// returns. A store that fails (cannot be opened, locked, damaged, full,
// read-only) never stops a run: the operator is warned once per fault, what
// could not be written is kept and written, in order, as soon as the store
// works again, which is tried at every next result. A damaged file is moved
// aside, never deleted, and a new store is started.

#include "common/Dialogs.h"
#include "run/RunJournal.h"
#include "store/ResultStore.h"

#include <QHash>

#include <deque>
#include <functional>
#include <memory>

namespace qvt {

class StoreRecorder : public RunJournal {
 public:
  using Opener = std::function<std::unique_ptr<ResultStore>(const QString& url, StoreStatus*)>;

  // `opener` defaults to OpenResultStore; tests pass their own.
  StoreRecorder(QString url, Dialogs& dialogs, QString caption, Opener opener = {});
  ~StoreRecorder() override;

  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;

  const QString& Url() const { return url_; }
  // The open store, opened now if need be; null while it cannot be used.
  ResultStore* Store();
  // Called after every write that reached the store (a forwarder's nudge).
  void SetAfterWrite(std::function<void()> afterWrite) { afterWrite_ = std::move(afterWrite); }
  // The store's number of the latest run (also after it ended); 0 while its
  // beginning waits for the store.
  qint64 CurrentRunStoreId() const { return currentStoreRunId_; }
  // Where the warnings go instead of a box (the window's non-blocking
  // notice); unset, they are boxes of `dialogs`.
  void SetWarningSink(std::function<void(const QString&)> sink) { warningSink_ = std::move(sink); }
  // Called when the store works again after a warned fault.
  void SetRecovered(std::function<void()> recovered) { recovered_ = std::move(recovered); }
  // Told once the store made anew after a damaged file was moved aside is
  // open (the audit trail's entry goes into it): the file's name, and the
  // name it was moved to. Told again at the next write while it fails.
  using MovedAside = std::function<bool(ResultStore& fresh, const QString& from, const QString& to)>;
  void SetMovedAside(MovedAside movedAside) { movedAside_ = std::move(movedAside); }
  // Writes that are waiting for the store.
  std::size_t PendingCount() const { return pending_.size(); }

  // More than this many waiting writes (a store gone for hours of a
  // million-row run) are not kept: the grid and Save still have them.
  static constexpr std::size_t kMaxPending = 100000;

 private:
  enum class Kind { Begin, Row, End };
  struct Pending {
    Kind kind;
    int run;  // this recorder's number of the run
    RunOpening opening;
    RunRow row;
    RunClosing closing;
  };

  void Enqueue(Pending pending);
  void Flush();
  bool Write(const Pending& pending, StoreStatus* status);
  void HandleFault(const StoreStatus& status);
  void Warn(StoreFault fault, const QString& text);
  void Say(const QString& text);
  bool MoveDamagedStoreAside();
  bool RestartReplacedStore();
  // Puts the running run's beginning and the rows the open store holds of it
  // in front of what waits, to be written again into a new store.
  void RequeueRunningRun();
  // Opens the store anew and writes what waits; false, warned, on a fault.
  void ReopenAndWrite();
  // Tells movedAside_ of a move not yet told, once the store is open.
  void TellMovedAside();

  QString url_;
  Dialogs& dialogs_;
  QString caption_;
  Opener opener_;
  std::function<void()> afterWrite_;
  std::function<void(const QString&)> warningSink_;
  std::function<void()> recovered_;
  MovedAside movedAside_;
  QString movedFrom_, movedTo_;  // a move not told yet
  std::unique_ptr<ResultStore> store_;
  std::deque<Pending> pending_;
  QHash<int, qint64> storeRunIds_;  // runs begun in the store now open
  int currentRun_ = 0;
  bool currentRunOpen_ = false;
  qint64 currentStoreRunId_ = 0;
  RunOpening currentOpening_;
  StoreFault warnedFault_ = StoreFault::None;
};

}  // namespace qvt

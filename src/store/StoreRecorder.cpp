#include "store/StoreRecorder.h"

#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreMessages.h"
#include "store/StoreUrl.h"

#include <QDir>
#include <QUuid>

namespace qvt {

StoreRecorder::StoreRecorder(QString url, Dialogs& dialogs, QString caption, Opener opener)
    : url_(std::move(url)), dialogs_(dialogs), caption_(std::move(caption)), opener_(std::move(opener)) {
  if (!opener_) opener_ = [](const QString& u, StoreStatus* s) { return OpenResultStore(u, s); };
}

StoreRecorder::~StoreRecorder() = default;

ResultStore* StoreRecorder::Store() {
  if (!store_) {
    StoreStatus status;
    store_ = opener_(url_, &status);
    if (!store_) HandleFault(status);
  }
  return store_.get();
}

void StoreRecorder::RunStarted(const RunOpening& opening) {
  currentRun_ += 1;
  currentRunOpen_ = true;
  currentStoreRunId_ = 0;
  currentOpening_ = opening;
  // One identity wherever the run is written, again or forwarded: a server
  // keeps it once.
  if (currentOpening_.uid.isEmpty()) currentOpening_.uid = QUuid::createUuid().toString(QUuid::Id128);
  Enqueue({Kind::Begin, currentRun_, currentOpening_, {}, {}});
}

void StoreRecorder::RowFinished(const RunRow& row) {
  if (!currentRunOpen_) return;
  Enqueue({Kind::Row, currentRun_, {}, row, {}});
}

void StoreRecorder::RunEnded(const RunClosing& closing) {
  if (!currentRunOpen_) return;
  currentRunOpen_ = false;
  Enqueue({Kind::End, currentRun_, {}, {}, closing});
}

void StoreRecorder::Enqueue(Pending pending) {
  // A run's beginning and end are always kept, so that no run is recorded
  // with another's rows or left open by a full queue.
  if (pending.kind != Kind::Row || pending_.size() < kMaxPending) pending_.push_back(std::move(pending));
  Flush();
}

bool StoreRecorder::Write(const Pending& pending, StoreStatus* status) {
  if (pending.kind == Kind::Begin) {
    qint64 id = 0;
    *status = store_->BeginRun(pending.opening, &id);
    if (status->ok) storeRunIds_.insert(pending.run, id);
    if (status->ok && pending.run == currentRun_) currentStoreRunId_ = id;
    return status->ok;
  }
  const auto id = storeRunIds_.constFind(pending.run);
  // A run whose beginning was never written has nowhere to go.
  if (id == storeRunIds_.constEnd()) return true;
  if (pending.kind == Kind::Row) {
    *status = store_->AppendRow(id.value(), pending.row);
  } else {
    *status = store_->EndRun(id.value(), pending.closing);
    if (status->ok) storeRunIds_.erase(id);
  }
  return status->ok;
}

void StoreRecorder::Flush() {
  if (!Store()) return;
  bool wrote = false;
  while (!pending_.empty()) {
    StoreStatus status = store_->CheckInPlace();
    if (!status.ok || !Write(pending_.front(), &status)) {
      HandleFault(status);
      break;
    }
    pending_.pop_front();
    wrote = true;
  }
  if (pending_.empty() && warnedFault_ != StoreFault::None) {
    warnedFault_ = StoreFault::None;
    if (recovered_) recovered_();
  }
  if (store_) TellMovedAside();
  if (wrote && afterWrite_) afterWrite_();
}

void StoreRecorder::HandleFault(const StoreStatus& status) {
  if (status.fault == StoreFault::Corrupt && MoveDamagedStoreAside()) return;
  if (status.fault == StoreFault::Replaced && RestartReplacedStore()) return;
  // The next attempt opens the store afresh: a lock may have gone, a disk
  // been emptied, a folder made writable.
  store_.reset();
  Warn(status.fault, status.message);
}

void StoreRecorder::Warn(StoreFault fault, const QString& text) {
  if (fault == warnedFault_) return;
  warnedFault_ = fault;
  Say(text);
}

void StoreRecorder::Say(const QString& text) {
  if (warningSink_) warningSink_(text);
  else dialogs_.ShowWarning(text, caption_);
}

void StoreRecorder::RequeueRunningRun() {
  const auto id = storeRunIds_.constFind(currentRun_);
  std::vector<RunRow> rows;
  if (currentRunOpen_ && id != storeRunIds_.constEnd() && store_) {
    // The open connection still reads the file it opened, deleted or not.
    StoreStatus status;
    if (const std::optional<StoredRun> run = store_->LoadRun(id.value(), &status)) rows = run->rows;
  }
  storeRunIds_.clear();
  if (!currentRunOpen_) return;
  if (!pending_.empty() && pending_.front().kind == Kind::Begin && pending_.front().run == currentRun_) return;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    pending_.push_front({Kind::Row, currentRun_, {}, *row, {}});
  pending_.push_front({Kind::Begin, currentRun_, currentOpening_, {}, {}});
}

void StoreRecorder::ReopenAndWrite() {
  // Start the new store at once, so that nothing waits for the next result.
  StoreStatus reopened;
  store_ = opener_(url_, &reopened);
  if (!store_) {
    Warn(reopened.fault, reopened.message);
    return;
  }
  bool wrote = false;
  while (!pending_.empty()) {
    StoreStatus written;
    if (!Write(pending_.front(), &written)) {
      store_.reset();
      Warn(written.fault, written.message);
      break;
    }
    pending_.pop_front();
    wrote = true;
  }
  if (wrote && afterWrite_) afterWrite_();
}

bool StoreRecorder::RestartReplacedStore() {
  if (ParseStoreUrl(url_).kind != StoreUrl::Kind::Sqlite) return false;
  RequeueRunningRun();
  store_.reset();
  if (warnedFault_ != StoreFault::Replaced) {
    warnedFault_ = StoreFault::Replaced;
    Say(storetext::kStoreRestarted.arg(QDir::toNativeSeparators(ParseStoreUrl(url_).path)));
  }
  ReopenAndWrite();
  return true;
}

bool StoreRecorder::MoveDamagedStoreAside() {
  const StoreUrl url = ParseStoreUrl(url_);
  if (url.kind != StoreUrl::Kind::Sqlite) return false;
  // The rows of the running run that can still be read go into the new store.
  RequeueRunningRun();
  store_.reset();
  QString movedTo;
  QString errorText;
  const QString file = QDir::toNativeSeparators(url.path);
  if (!SqliteResultStore::MoveAside(url.path, QDateTime::currentDateTimeUtc(), &movedTo, &errorText)) {
    Warn(StoreFault::Corrupt, storetext::kStoreNotMovedAside.arg(file, errorText));
    return true;
  }
  warnedFault_ = StoreFault::Corrupt;
  Say(storetext::kStoreMovedAside.arg(file, QDir::toNativeSeparators(movedTo)));
  movedFrom_ = file;
  movedTo_ = QDir::toNativeSeparators(movedTo);
  ReopenAndWrite();
  TellMovedAside();
  return true;
}

void StoreRecorder::TellMovedAside() {
  if (movedTo_.isEmpty() || !store_) return;
  if (!movedAside_ || movedAside_(*store_, movedFrom_, movedTo_)) {
    movedFrom_.clear();
    movedTo_.clear();
  }
}

}  // namespace qvt

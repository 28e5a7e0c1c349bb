#include "store/MessageDispatch.h"

#include "run/MesMessage.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qvt {

namespace {

qint64 NowMs() { return QDeadlineTimer::current().deadline(); }

}  // namespace

MessageDispatch::MessageDispatch(QString localPath, MessageSinks sinks, Pauses pauses,
                                 const std::atomic<bool>& stopping, Events events)
    : localPath_(std::move(localPath)),
      pauses_(pauses),
      stopping_(stopping),
      events_(std::move(events)),
      sending_(localPath_ + QStringLiteral(".mes-lock")) {
  // Held by a live process for as long as a delivery takes; only a holder
  // that died leaves a stale lock.
  sending_.setStaleLockTime(0);
  for (std::shared_ptr<MessageSink>& sink : sinks)
    if (sink) sinks_.push_back({std::move(sink), pauses_.firstRetryMs, 0, QString()});
}

MessageDispatch::~MessageDispatch() = default;

QStringList MessageDispatch::Keys() const {
  QStringList keys;
  for (const SinkState& state : sinks_) keys << state.sink->Key();
  return keys;
}

void MessageDispatch::Init(QObject& context) {
  if (!Any()) return;
  timer_ = new QTimer(&context);
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, &context, [this] { Pump(); });
  Pump();
}

bool MessageDispatch::OpenLocal() {
  if (local_) return true;
  StoreStatus status;
  local_ = SqliteResultStore::Open(localPath_, &status);
  return local_ != nullptr;
}

void MessageDispatch::Count() {
  if (!Any() || !OpenLocal()) return;
  StoreStatus status;
  const int forSinks = local_->WaitingMessages(Keys(), &status);
  int waiting = 0;
  if (status.ok)
    for (const SqlResultStore::WaitingSink& sink : local_->WaitingMessagesBySink(&status)) waiting += sink.messages;
  if (!status.ok) {
    local_.reset();
    return;
  }
  if ((waiting != lastCount_ || forSinks != lastForSinks_) && !stopping_.load()) {
    lastCount_ = waiting;
    lastForSinks_ = forSinks;
    if (events_.waitingChanged) events_.waitingChanged(waiting, forSinks);
  }
}

void MessageDispatch::Hurry() {
  for (SinkState& state : sinks_) {
    state.notBeforeMs = 0;
    state.retryMs = pauses_.firstRetryMs;
  }
  Pump();
}

void MessageDispatch::Pump() {
  if (!Any() || stopping_.load()) return;
  // A delivery waits in an event loop of its own, where a nudge or the timer
  // may call again: that call only asks for one more round.
  if (busy_) {
    again_ = true;
    return;
  }
  busy_ = true;
  do {
    again_ = false;
    if (!OpenLocal()) break;
    // Another forwarder holds the round: it sends, this one only counts. A
    // folder that takes no lock file at all still sends, rather than never.
    const bool mine = sending_.tryLock(0) || sending_.error() != QLockFile::LockFailedError;
    if (mine) {
      for (SinkState& state : sinks_) {
        if (stopping_.load()) break;
        if (state.notBeforeMs > NowMs()) continue;
        bool sentOne = false;
        while (!stopping_.load() && SendNext(state, &sentOne) && sentOne) Count();
      }
      if (sending_.isLocked()) sending_.unlock();
    }
    Count();
  } while (again_ && !stopping_.load());
  busy_ = false;
  if (shutDownAfterPump_) return Shutdown();
  Schedule();
}

bool MessageDispatch::SendNext(SinkState& state, bool* sentOne) {
  *sentOne = false;
  StoreStatus status;
  const std::optional<SqliteResultStore::MessageMark> mark = local_->NextMessage(state.sink->Key(), &status);
  if (!status.ok) {
    local_.reset();
    return false;
  }
  if (!mark) return true;
  const std::optional<StoredRun> run = local_->LoadRun(mark->runId, &status);
  if (!status.ok) {
    local_.reset();
    return false;
  }
  // A run that is gone, or on record as an engineer's, is owed nothing.
  if (!run || run->opening.engineering) {
    *sentOne = local_->MessageDelivered(mark->seq).ok;
    return *sentOne;
  }
  const Delivery delivery = state.sink->Deliver(run->opening.uid, MesMessageBody(*run), stopping_);
  if (stopping_.load()) return false;
  switch (delivery.outcome) {
    case Delivery::Outcome::Delivered:
      if (!local_->MessageDelivered(mark->seq).ok) {
        // Taken but not forgotten: it goes again, under the same uid.
        local_.reset();
        return false;
      }
      if (events_.delivered) events_.delivered();
      break;
    case Delivery::Outcome::Refused:
      if (!local_->MessageRefused(mark->seq, delivery.text).ok) {
        local_.reset();
        return false;
      }
      if (events_.refused) events_.refused(delivery.text);
      break;
    case Delivery::Outcome::Retry:
      if (delivery.text != state.warned) {
        state.warned = delivery.text;
        if (events_.problem) events_.problem(delivery.text);
      }
      state.notBeforeMs = NowMs() + state.retryMs;
      state.retryMs = std::min(pauses_.maxRetryMs, state.retryMs * 2);
      return false;
  }
  if (!state.warned.isEmpty()) {
    state.warned.clear();
    if (events_.back) events_.back();
  }
  state.retryMs = pauses_.firstRetryMs;
  state.notBeforeMs = 0;
  *sentOne = true;
  return true;
}

void MessageDispatch::Schedule() {
  if (!timer_ || stopping_.load()) return;
  qint64 next = std::numeric_limits<qint64>::max();
  const qint64 now = NowMs();
  for (const SinkState& state : sinks_)
    if (state.notBeforeMs > now) next = std::min(next, state.notBeforeMs - now);
  timer_->start(static_cast<int>(std::min<qint64>(next, pauses_.pollMs)));
}

void MessageDispatch::Shutdown() {
  // Asked from inside a delivery's own event loop: the sink is still at
  // work further up; it ends once that delivery has given up.
  if (busy_) {
    shutDownAfterPump_ = true;
    return;
  }
  if (timer_) timer_->stop();
  if (sending_.isLocked()) sending_.unlock();
  delete timer_;
  timer_ = nullptr;
  local_.reset();
  // The sinks' network objects belong to this thread.
  sinks_.clear();
}

}  // namespace qvt

/*
 * Keeps the shift's run counters and per-device yield in memory and mirrors the counters in the
 * settings; the result store's figures replace them when it answers. The constructor fixes the
 * start of the shift, Load fills the counts from that time on, and CountRun and CountAttempt then
 * add to them. Reset starts a new shift and leaves the store untouched.
 */
#include "station/ShiftTally.h"

#include <QHash>

namespace qvt {

namespace {
const QString kShiftStartKey = QStringLiteral("Shift/StartUtc");
const QString kPassedKey = QStringLiteral("Shift/Passed");
const QString kFailedKey = QStringLiteral("Shift/Failed");
const QString kStoppedKey = QStringLiteral("Shift/Stopped");
const QString kErrorsKey = QStringLiteral("Shift/Errors");
}  // namespace

std::optional<double> ShiftCounts::YieldPercent() const {
  if (Tested() == 0) return std::nullopt;
  // The leading 100.0 makes this floating-point arithmetic: 41 passed and 1 failed give 97.6,
  // where dividing the integers first would give 0.
  return 100.0 * passed / Tested();
}

QString PercentText(std::optional<double> percent) {
  if (!percent) return QStringLiteral("\u2013");
  return QString::number(*percent, 'f', 1) + QStringLiteral(" %");
}

QString YieldText(const ShiftCounts& counts) { return PercentText(counts.YieldPercent()); }

std::optional<double> DeviceYield::FirstPassPercent() const {
  if (devices == 0) return std::nullopt;
  return 100.0 * firstPassed / devices;
}

std::optional<double> DeviceYield::FinalPercent() const {
  if (devices == 0) return std::nullopt;
  return 100.0 * finallyPassed / devices;
}

// Folds the attempts into one entry per serial. A pass at attempt 1, once set, stays, while the
// last result is overwritten by each later attempt, which is why the order must be oldest first. A
// serial that fails attempt 1 and passes attempt 2 gives devices 1, firstPassed 0, finallyPassed
// 1.
DeviceYield CountDeviceYield(const std::vector<DeviceAttempt>& attempts) {
  struct Device {
    bool firstPassed = false;
    bool lastPassed = false;
  };
  QHash<QString, Device> devices;
  for (const DeviceAttempt& attempt : attempts) {
    if (attempt.attempt < 1 || attempt.dutSerial.isEmpty()) continue;
    Device& device = devices[attempt.dutSerial];
    if (attempt.attempt == 1 && attempt.passed) device.firstPassed = true;
    device.lastPassed = attempt.passed;
  }
  DeviceYield yield;
  yield.devices = static_cast<int>(devices.size());
  for (const Device& device : devices) {
    yield.firstPassed += device.firstPassed ? 1 : 0;
    yield.finallyPassed += device.lastPassed ? 1 : 0;
  }
  return yield;
}

ShiftTally::ShiftTally(QSettings& settings, StoreSource store, QString hostName,
                       std::function<QDateTime()> clock)
    : settings_(settings), store_(std::move(store)), hostName_(std::move(hostName)), clock_(std::move(clock)) {
  shiftStart_ = QDateTime::fromString(settings_.value(kShiftStartKey).toString(), Qt::ISODateWithMs);
  // Without a readable start in the settings the shift begins now, and the time is written so that
  // the next program start finds the same shift.
  if (!shiftStart_.isValid()) {
    shiftStart_ = clock_().toUTC();
    settings_.setValue(kShiftStartKey, shiftStart_.toString(Qt::ISODateWithMs));
  }
  shiftStart_ = shiftStart_.toUTC();
}

void ShiftTally::LoadKept() {
  counts_.passed = settings_.value(kPassedKey, 0).toInt();
  counts_.failed = settings_.value(kFailedKey, 0).toInt();
  counts_.stopped = settings_.value(kStoppedKey, 0).toInt();
  counts_.errors = settings_.value(kErrorsKey, 0).toInt();
}

StoreStatus ShiftTally::Load() {
  // The kept copy goes in first, so that the early returns below still leave counts to show.
  LoadKept();
  if (!store_) return StoreStatus::Ok();
  ResultStore* store = store_();
  if (!store)
    return StoreStatus::Failed(QStringLiteral("The result store cannot be used: the counters "
                                              "show this station's own count."));
  StoreStatus status;
  // Runs end "now" at the latest; a day ahead covers a clock that was set back.
  const VerdictCounts stored =
      store->CountVerdicts(shiftStart_, clock_().toUTC().addDays(1), hostName_, &status);
  if (!status.ok) return status;
  counts_.passed = stored.passed;
  counts_.failed = stored.failed;
  counts_.stopped = stored.stopped;
  counts_.errors = stored.errors;
  SaveCounts();
  attempts_ = store->DeviceAttempts(shiftStart_, clock_().toUTC().addDays(1), hostName_, &status);
  devices_ = CountDeviceYield(attempts_);
  return status;
}

void ShiftTally::CountRun(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::Pass: counts_.passed += 1; break;
    case RunVerdict::Fail: counts_.failed += 1; break;
    case RunVerdict::Stop: counts_.stopped += 1; break;
    case RunVerdict::Error: counts_.errors += 1; break;
    // An incomplete run changes no counter, so there is nothing to save.
    case RunVerdict::Incomplete: return;
  }
  SaveCounts();
}

void ShiftTally::CountAttempt(const DeviceAttempt& attempt) {
  attempts_.push_back(attempt);
  // Recounted from the whole list, since a new attempt may change the last result of a device
  // already counted.
  devices_ = CountDeviceYield(attempts_);
}

void ShiftTally::Reset() {
  attempts_.clear();
  devices_ = {};
  shiftStart_ = clock_().toUTC();
  settings_.setValue(kShiftStartKey, shiftStart_.toString(Qt::ISODateWithMs));
  counts_ = {};
  SaveCounts();
}

void ShiftTally::SaveCounts() {
  settings_.setValue(kPassedKey, counts_.passed);
  settings_.setValue(kFailedKey, counts_.failed);
  settings_.setValue(kStoppedKey, counts_.stopped);
  settings_.setValue(kErrorsKey, counts_.errors);
  // Written out at once rather than later, so that a program that ends abruptly keeps the last
  // count.
  settings_.sync();
}

}  // namespace qvt

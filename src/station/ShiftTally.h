#pragma once
// The counters of the shift: devices tested, passed and failed, and the
// yield. The shift begins when the operator resets the counters; that time
// is kept in the settings, and the counts are read back from the result
// store at start, so a restart loses nothing. The settings keep a copy of
// the counts for a start at which the store cannot answer. Stopped runs are no verdict on
// the device: they are counted apart and left out of "tested" and the yield.

#include "run/RunRecord.h"
#include "store/ResultStore.h"

#include <QDateTime>
#include <QSettings>

#include <functional>
#include <optional>
#include <vector>

namespace qvt {

struct ShiftCounts {
  int passed = 0;
  int failed = 0;
  int stopped = 0;
  int errors = 0;  // ended by an instrument or line error: no verdict on the device

  int Tested() const { return passed + failed; }
  // Per cent of the tested devices that passed; nothing before the first.
  std::optional<double> YieldPercent() const;
  bool operator==(const ShiftCounts&) const = default;
};

// "97.6 %", or "–" before the first device.
QString YieldText(const ShiftCounts& counts);

// The yield per device, where attempts are counted: of the devices that got
// a verdict this shift, those that passed at their first attempt and those
// whose last attempt passed. Runs without a counted attempt are left out.
struct DeviceYield {
  int devices = 0;
  int firstPassed = 0;
  int finallyPassed = 0;
  std::optional<double> FirstPassPercent() const;
  std::optional<double> FinalPercent() const;
  bool operator==(const DeviceYield&) const = default;
};
// `attempts` oldest first.
DeviceYield CountDeviceYield(const std::vector<DeviceAttempt>& attempts);
// "97.6 %", or "–" before the first device.
QString PercentText(std::optional<double> percent);

// The result store as it is now; null while it cannot be used.
using StoreSource = std::function<ResultStore*()>;

class ShiftTally {
 public:
  // An empty `store`: the counts are kept in `settings` only.
  ShiftTally(QSettings& settings, StoreSource store, QString hostName,
             std::function<QDateTime()> clock);

  // Reads the shift's counts; a store that cannot answer says why in the
  // returned status, and the settings' copy is shown meanwhile.
  StoreStatus Load();
  // Only the copy kept in the settings at the last change: no store read.
  void LoadKept();
  const ShiftCounts& Counts() const { return counts_; }
  QDateTime ShiftStartUtc() const { return shiftStart_; }

  void CountRun(RunVerdict verdict);
  // A PASS or FAIL of a device whose attempt was counted.
  void CountAttempt(const DeviceAttempt& attempt);
  const DeviceYield& Devices() const { return devices_; }
  void Reset();

 private:
  void SaveCounts();

  QSettings& settings_;
  StoreSource store_;
  QString hostName_;
  std::function<QDateTime()> clock_;
  QDateTime shiftStart_;
  ShiftCounts counts_;
  std::vector<DeviceAttempt> attempts_;  // of the shift, oldest first
  DeviceYield devices_;
};

}  // namespace qvt

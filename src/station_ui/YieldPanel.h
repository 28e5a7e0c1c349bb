#pragma once
// The shift's counters: tested, passed, failed and the yield, with a button
// that asks before it starts a new shift.

#include "station/ShiftTally.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;

namespace qvt {

class YieldPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit YieldPanel(QWidget* parent = nullptr);
  void ShowCounts(const ShiftCounts& counts);
  // Nullopt: the run yield as always. Otherwise the first-pass and the
  // final yield per device take its place.
  void ShowDeviceYield(const std::optional<DeviceYield>& devices);

  QLabel* testedLabel = nullptr;
  QLabel* passedLabel = nullptr;
  QLabel* failedLabel = nullptr;
  QLabel* yieldLabel = nullptr;
  QLabel* yieldCaption = nullptr;
  QLabel* firstPassLabel = nullptr;
  QLabel* finalYieldLabel = nullptr;
  QPushButton* resetButton = nullptr;

 signals:
  void ResetRequested();
};

}  // namespace qvt

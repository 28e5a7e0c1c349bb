#pragma once
// The shift's counters: tested, passed, failed and the yield, with a button
// that asks before it starts a new shift.

#include "station/ShiftTally.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace qvt {

class YieldPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit YieldPanel(QWidget* parent = nullptr);
  void ShowCounts(const ShiftCounts& counts);

  QLabel* testedLabel = nullptr;
  QLabel* passedLabel = nullptr;
  QLabel* failedLabel = nullptr;
  QLabel* yieldLabel = nullptr;
  QPushButton* resetButton = nullptr;

 signals:
  void ResetRequested();
};

}  // namespace qvt

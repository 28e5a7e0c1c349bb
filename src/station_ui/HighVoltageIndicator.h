#pragma once
// Tells the operator whether the instrument's output may carry high voltage:
// red "HV ON" while it may, amber "HV ?" with "state unknown" after the line
// was lost with the output on, a dim "HV OFF" otherwise.

#include "link/HighVoltageTracker.h"

#include <QFrame>

class QLabel;

namespace qvt {

class HighVoltageIndicator final : public QFrame {
  Q_OBJECT
 public:
  explicit HighVoltageIndicator(QWidget* parent = nullptr);
  void ShowState(HighVoltage state);
  HighVoltage State() const { return state_; }
  QString Text() const;  // both lines, for tests and screen readers

  QLabel* mainLabel = nullptr;
  QLabel* noteLabel = nullptr;

 private:
  HighVoltage state_ = HighVoltage::Off;
};

}  // namespace qvt

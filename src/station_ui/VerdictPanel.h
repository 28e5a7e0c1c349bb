#pragma once
// The device's overall verdict, large, in the grid's colours (PASS green,
// FAIL red, STOP yellow), with its serial number and, for a failure, the
// first failed step and what failed. Empty while a run goes on.

#include "run/RunRecord.h"
#include "station/RunOutcome.h"

#include <QFrame>

#include <optional>

class QLabel;

namespace qvt {

class VerdictPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit VerdictPanel(QWidget* parent = nullptr);

  void ShowVerdict(RunVerdict verdict, const QString& dutSerial,
                   const std::optional<StepFailure>& failure);
  void Clear();

  QString VerdictText() const;
  QString SerialText() const;
  QString FailureText() const;  // the whole line, also when the label elides it

  QLabel* verdictLabel = nullptr;
  QLabel* serialLabel = nullptr;
  QLabel* failureLabel = nullptr;  // "Step 2 Leak: high"
  QLabel* detailLabel = nullptr;   // "1.234 mA > Hi_Set 1.000 mA"

 private:
  void Paint(const QColor& background, const QColor& text);
  void SetElided(QLabel* label, const QString& text);
  QString failureLine_;
  QString serialText_;
};

}  // namespace qvt

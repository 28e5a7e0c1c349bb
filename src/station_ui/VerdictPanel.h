#pragma once
// The device's overall verdict, large, in the grid's colours (PASS green,
// FAIL red, STOP yellow), with its serial number and, for a failure, the
// first failed step and what failed. While a run goes on: which step of how
// many is being tested (and the loop of how many).

#include "run/RunJournal.h"
#include "run/RunRecord.h"
#include "station/RunOutcome.h"

#include <QFrame>

#include <optional>

class QLabel;

namespace qvt {

// What the panel shows, for a second view of it (the large verdict).
struct VerdictShown {
  std::optional<RunVerdict> verdict;  // empty while idle and while a run goes on
  QString verdictText;                // "PASS", or "–" when there is none
  QString serialLine;                 // "DUT: SN-1", or empty
  QString headline;                   // "Step 2 Leak: high", "Testing step 2 of 5", or empty
  QString detail;                     // "1.234 mA > Hi_Set 1.000 mA", "Loop 3 of 10", or empty
};

class VerdictPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit VerdictPanel(QWidget* parent = nullptr);

  void ShowVerdict(RunVerdict verdict, const QString& dutSerial,
                   const std::optional<StepFailure>& failure);
  // A run goes on: where it stands.
  void ShowProgress(const StepUnderTest& position, const QString& dutSerial);
  void Clear();

  QString VerdictText() const;
  QString SerialText() const;
  QString FailureText() const;  // the whole line, also when the label elides it
  const VerdictShown& Shown() const { return shown_; }

  QLabel* verdictLabel = nullptr;
  QLabel* serialLabel = nullptr;
  QLabel* failureLabel = nullptr;  // "Step 2 Leak: high"
  QLabel* detailLabel = nullptr;   // "1.234 mA > Hi_Set 1.000 mA"

 signals:
  void Changed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Paint(const QColor& background, const QColor& text);
  void SetVerdictText(const QString& text);
  void SetElided(QLabel* label, const QString& text);
  void ShowLines();
  QString failureLine_;
  VerdictShown shown_;
};

// The progress lines of a run: "Testing step 2 of 5", and "Loop 3 of 10"
// when the run has more than one loop (else empty).
QString StepProgressLine(const StepUnderTest& position);
QString LoopProgressLine(const StepUnderTest& position);

}  // namespace qvt

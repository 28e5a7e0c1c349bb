#include "TestCommands.h"

#include "ManualCommands.h"
#include "SimInstrument.h"
#include "SimMeasurement.h"
#include "SimModelLimits.h"

#include <QTimer>

#include <algorithm>

namespace qvtsim {

namespace {

// The program reads the confirmation of "FUNC:TEST ON" 450 ms after sending
// it; an "OK" before that would land in that reply and make it resend.
constexpr int kShortestTestMs = 600;

class TestRun : public QObject {
 public:
  TestRun(SimInstrument& sim, std::shared_ptr<const ManualModeState> manual)
      : QObject(&sim),
        sim_(sim),
        manual_(std::move(manual)),
        irWithUnits_(SimModelLimits(sim.Options().model, sim.Options().firmware).IrWithUnits()),
        badReplies_(std::max(0, sim.Options().FaultNumber(QStringLiteral("badmeas"), 0))),
        noEndReport_(sim.Options().FindFault(QStringLiteral("nook")) != nullptr) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Finish(); });
  }

  void Register() {
    sim_.Register("FUNC:TEST", [this](const SimCommand& c) -> SimReply {
      if (c.argument == "ON") Start();
      if (c.argument == "OFF") Stop();
      return std::nullopt;
    });
    sim_.Register("FUNC:TEST?", [this](const SimCommand&) -> SimReply {
      if (testing_) return QByteArray("TEST ON");
      // A stopped test reports its end like a finished one, ahead of this reply.
      if (stopReportPending_) {
        stopReportPending_ = false;
        return QByteArray("OK\r\nTEST OFF");
      }
      return QByteArray("TEST OFF");
    });
    sim_.Register("MEAS?", [this](const SimCommand&) -> SimReply {
      if (badReplies_ > 0) {
        --badReplies_;
        return FormatUnusableReply(last_, irWithUnits_).chopped(2);
      }
      return FormatMeasurementReply(last_, irWithUnits_).chopped(2);
    });
  }

 private:
  void Start() {
    if (testing_) return;  // a repeated start does not restart the running test
    const SimStepSettings& step = manual_->SelectedSettings();
    const double ramp = step.function == SimFunction::GB ? 0.0 : step.rampS;
    const double seconds = (ramp + step.Active().timerS) * sim_.Options().timeScale;
    testing_ = true;
    stopReportPending_ = false;
    timer_.start(std::max(kShortestTestMs, static_cast<int>(seconds * 1000)));
  }

  void Stop() {
    if (!testing_) return;
    timer_.stop();
    testing_ = false;
    if (!noEndReport_) stopReportPending_ = true;
  }

  void Finish() {
    testing_ = false;
    const SimStepSettings& step = manual_->SelectedSettings();
    last_ = MeasureStep(step, step.Active().timerS);
    last_.verdict = NextVerdict();
    if (!noEndReport_) sim_.SendSpontaneous("OK");
  }

  // The plan repeats; without one the device passes.
  QByteArray NextVerdict() {
    const QStringList& plan = sim_.Options().verdicts;
    if (plan.isEmpty()) return "PASS";
    const QString verdict = plan.at(planIndex_ % plan.size()).trimmed().toUpper();
    ++planIndex_;
    return verdict.toLatin1();
  }

  SimInstrument& sim_;
  std::shared_ptr<const ManualModeState> manual_;
  const bool irWithUnits_;
  int badReplies_;
  const bool noEndReport_;
  QTimer timer_;
  bool testing_ = false;
  bool stopReportPending_ = false;
  qsizetype planIndex_ = 0;
  SimMeasurement last_;
};

}  // namespace

void RegisterTestCommands(SimInstrument& sim, std::shared_ptr<const ManualModeState> manual) {
  // Owned by the instrument (QObject parent), alive as long as its handlers.
  auto* run = new TestRun(sim, std::move(manual));
  run->Register();
}

}  // namespace qvtsim

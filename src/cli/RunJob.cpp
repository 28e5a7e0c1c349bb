/*
 * Runs one loaded procedure from the command line and turns its outcome into an exit code. A
 * context object fixes what the record says of station, instrument, procedure and operator; the
 * job then wires timers, serial line, session and stop request to the run controller. Events that
 * may change the run's course only schedule a review, which decides from the event loop whether to
 * continue, stop or finish; the watchdog ends the run by itself. The exit code is read from the
 * row printer's verdict, so a stop goes out before it.
 */
#include "cli/RunJob.h"

#include "designer/NumberText.h"
#include "designer/ProcedureFile.h"
#include "designer/ProcedureFileName.h"
#include "run/RunRecord.h"
#include "recording/StationSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>

namespace qvt::cli {

namespace {

constexpr int kStepTimerMs = 10;
// Beyond the step's own ramp and timer: the exchanges that start it, the
// instrument's settling and the measurement query.
constexpr int kStepMarginMs = 30000;

// "AB12_ProDes.txt" gives "AB12", whatever the case of the suffix; a name without that suffix is
// kept whole, extension included.
QString ProcedureNameOf(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const QString suffix = QStringLiteral("_ProDes.txt");
  if (name.endsWith(suffix, Qt::CaseInsensitive)) name.chop(suffix.size());
  return name;
}

}  // namespace

QByteArray ProcedureStepLines(const StepTable& table) {
  QByteArray lines;
  // Row 0 is left out, here and in the deadline; a table with no further row gives empty text.
  for (int row = 1; row < table.RowCount(); ++row) {
    std::array<QByteArray, kStepColumnCount> fields;
    for (int column = 0; column < kStepColumnCount; ++column) {
      const QString text = table.Cell(row, column);
      fields[static_cast<std::size_t>(column)] = text.isEmpty() ? kEmptyFieldText : text.toUtf8();
    }
    lines += FormatStepLine(fields) + "\r\n";
  }
  return lines;
}

// A ramp of 5 s and a timer of 60 s give 65 * 1000 + 30000 = 95000 ms. Negative values count as 0,
// and the sum is capped at 4000 s, so the result never exceeds 4030000 ms and fits an int.
int StepDeadlineMs(const StepTable& table) {
  double longest = 0;
  for (int row = 1; row < table.RowCount(); ++row) {
    double ramp = 0;
    double timer = 0;
    ReadCellNumber(table.Cell(row, kRamp), &ramp);
    ReadCellNumber(table.Cell(row, kTimer), &timer);
    longest = std::max(longest, std::max(0.0, ramp) + std::max(0.0, timer));
  }
  return static_cast<int>(std::min(longest, 4000.0) * 1000.0) + kStepMarginMs;
}

// Everything is read once, here: later changes to settings or form state do not reach the opening,
// and only the release can still be set afterwards.
CommandLineRunContext::CommandLineRunContext(const CliOptions& options, const StepTable& table,
                                             const FormState& state) {
  // The station's name as the window puts it on record.
  QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  const StationSettings station = LoadStationSettings(settings);
  const QString stationName = station.stationName;
  opening_.station.hostName = stationName.isEmpty() ? QSysInfo::machineHostName() : stationName;
  opening_.station.programVersion = QCoreApplication::applicationVersion();
  opening_.instrument.model = QString::fromLatin1(state.ModelName);
  opening_.instrument.serialNo = QString::fromLatin1(state.SerialNo);
  opening_.instrument.firmware = QString::fromLatin1(state.FwVersion);
  // The instrument's calibration as the station keeps it, printed on the certificate.
  const InstrumentCalibrationEntry calibration = station.calibrations.value(opening_.instrument.serialNo.trimmed());
  // The lookup trims the serial number, while the record keeps it as the form state holds it.
  opening_.calibration = {calibration.certificateNo, calibration.dueDate};
  opening_.procedure.name = ProcedureNameOf(options.file);
  opening_.procedure.filePath = QFileInfo(options.file).absoluteFilePath();
  opening_.procedure.stepLines = ProcedureStepLines(table);
  // This hash covers the lines rebuilt from the loaded table, so it does not depend on what the
  // file on disk holds by now.
  opening_.procedure.sha256Hex =
      QCryptographicHash::hash(opening_.procedure.stepLines, QCryptographicHash::Sha256).toHex();
  // The file's own hash, taken as the window takes it: only while the file
  // still holds the steps that were loaded.
  opening_.procedure.fileSha256Hex = DescribeProcedure(table, opening_.procedure.filePath).fileSha256Hex;
  opening_.operatorName = options.operatorName;
  opening_.operatorId = options.userId;
  opening_.dutSerial = options.dutSerial;
  opening_.partNumber = options.partNumber;
  opening_.attempt = options.attempt;
  opening_.engineering = options.engineering;
}

// Members are built in the order the header declares them. The view comes before the review timer
// its callback starts, so that callback must not fire during construction.
RunJob::RunJob(const CliOptions& options, const StepTable& table, CliSession& session,
               StderrDialogs& dialogs, StopRequest& stop, RecordingChain& chain)
    : options_(options),
      table_(table),
      session_(session),
      dialogs_(dialogs),
      stop_(stop),
      context_(options, table, session.State()),
      view_(options.loops, options.singleMode, [this] { ScheduleReview(); }),
      printer_(options.json, stdout, options.quiet),
      controller_(session.State(), session.Channel(), dialogs, table, results_, view_,
                  [this] { stepTimer_.start(); }, nullptr) {
  stepTimer_.setSingleShot(true);
  stepTimer_.setInterval(kStepTimerMs);
  connect(&stepTimer_, &QTimer::timeout, this, [this] { controller_.StepTimerTimer(); });
  reviewTimer_.setSingleShot(true);
  // An interval of 0 defers the review to the next pass of the event loop, and several requests
  // before then collapse into one.
  reviewTimer_.setInterval(0);
  connect(&reviewTimer_, &QTimer::timeout, this, &RunJob::Review);
  watchdog_.setSingleShot(true);
  watchdog_.setInterval(StepDeadlineMs(table));
  connect(&watchdog_, &QTimer::timeout, this, [this] {
    if (finished_) return;
    PrintProgramMessage(QStringLiteral("no result from the instrument within %1 s")
                            .arg(watchdog_.interval() / 1000));
    // The stop must precede Finish, because the journal may still change the verdict from which
    // the exit code is taken.
    StopTest(/*fault=*/true);
    Finish(ExitCodeOfEndedRun());
  });
  connect(&session.Line(), &SerialLine::CharactersReceived, this,
          [this](int count) { controller_.QVTComRxChar(count); });
  session.SetOnOffline([this] {
    stepTimer_.stop();
    controller_.ResetForOffline();
    ScheduleReview();
  });
  session.SetBeforeRelease([this] { StopTest(); });
  controller_.SetStopRequested([this] { return stop_.requested; });
  // Each printed row restarts the watchdog, so the deadline bounds the wait for the next row and
  // not the length of the whole run.
  printer_.SetRowHook([this] { watchdog_.start(); });
  printer_.NameRun(context_.CurrentContext());
  chain.AddSink(&printer_);
  controller_.SetJournal(&chain, &context_);
  stop_.heard = [this] { ScheduleReview(); };
}

RunJob::~RunJob() {
  // The session outlives the job: nothing of the job may be called back.
  session_.SetOnOffline(nullptr);
  session_.SetBeforeRelease(nullptr);
  stop_.heard = nullptr;
}

void RunJob::ScheduleReview() {
  if (!finished_) reviewTimer_.start();
}

int RunJob::Execute() {
  watchdog_.start();
  // A start that is refused leaves no test running; the review scheduled next notices this and
  // ends the job instead of leaving it to the watchdog.
  controller_.StartBtnClick();
  ScheduleReview();
  // Quitting an event loop that is not yet running has no effect, so a job already finished must
  // not enter it.
  if (!finished_) loop_.exec();
  session_.Release();
  return exitCode_;
}

// The exit code is the one Finish stored, so this belongs after Execute. Fields set here replace
// fields of the same name in the caller's object.
void RunJob::PrintSummary(const QJsonObject& more) {
  QJsonObject extra = more;
  extra.insert(QStringLiteral("model"), QString::fromLatin1(session_.State().ModelName));
  extra.insert(QStringLiteral("serial"), QString::fromLatin1(session_.State().SerialNo));
  extra.insert(QStringLiteral("firmware"), QString::fromLatin1(session_.State().FwVersion));
  extra.insert(QStringLiteral("procedure"), options_.file);
  if (options_.pacing == Pacing::Reply) {
    const PacingSession& pacing = session_.PacingOfSession();
    extra.insert(QStringLiteral("pacing"), PacingName(pacing.InUse()));
    extra.insert(QStringLiteral("pacingFellBack"), pacing.FellBack());
  }
  // The connection found the port's mark of a test an earlier program left
  // running, and stopped that test before anything else.
  extra.insert(QStringLiteral("left_running_stopped"), session_.StoppedTestLeftRunning());
  printer_.PrintSummary(extra, exitCode_);
}

// The first call wins: later ones change neither the exit code nor the timers.
void RunJob::Finish(int exitCode) {
  if (finished_) return;
  finished_ = true;
  exitCode_ = exitCode;
  watchdog_.stop();
  stepTimer_.stop();
  loop_.quit();
}

bool RunJob::StopTest(bool fault) {
  // Set before anything is sent, so that a later review does not answer the same stop request
  // again.
  stopping_ = true;
  stepTimer_.stop();
  // With no stop on offer or the line closed, the controller is not called and the result is true.
  if (!controller_.Buttons().stop || !session_.Line().IsOpen()) return true;
  FormState& state = session_.State();
  if (fault) controller_.StopOnFault();
  else controller_.StopBtnClick();
  // The line is checked again because it may have closed during the stop exchange itself.
  const bool confirmed = !state.ExchangeFailed && session_.Line().IsOpen();
  if (!confirmed)
    PrintProgramMessage(QStringLiteral("the instrument did not confirm FUNC:TEST OFF on %1")
                            .arg(session_.Device()));
  return confirmed;
}

// The device's verdict decides, as it does the summary: a failed device is
// 1 however the run then ended.
int RunJob::ExitCodeOfEndedRun() const {
  switch (printer_.Verdict()) {
    case RunVerdict::Pass:
      return kExitPass;
    case RunVerdict::Fail:
      return kExitFail;
    case RunVerdict::Stop:
      return kExitStopped;
    case RunVerdict::Error:
    // Incomplete is also the printer's initial verdict, so a run that never started ends with the
    // instrument's exit code.
    case RunVerdict::Incomplete:
      break;
  }
  return kExitInstrument;
}

// The order of the checks matters: a lost connection comes first, and a stop request goes before a
// hold, so it wins even when holds are to be continued. A test still running matches none of them
// and waits for the next review.
void RunJob::Review() {
  if (finished_) return;
  const FormState& state = session_.State();
  if (session_.WentOffline()) {
    PrintProgramMessage(QStringLiteral("the connection to %1 was lost during the run").arg(session_.Device()));
    Finish(ExitCodeOfEndedRun());
    return;
  }
  if (stop_.requested && !stopping_) {
    PrintProgramMessage(QStringLiteral("stopping the test (%1)").arg(stop_.how));
    StopTest();
    Finish(ExitCodeOfEndedRun());
    return;
  }
  const RunButtons& buttons = controller_.Buttons();
  // A hold shows as start and stop both on offer while the test is neither running nor finished.
  const bool held = !state.TestRunning && !state.RunFinished && buttons.start && buttons.stop;
  if (held) {
    if (options_.continueOnHold) {
      controller_.StartBtnClick();
      ScheduleReview();
      return;
    }
    PrintProgramMessage(QStringLiteral("step %1 holds; stopping (--on-hold stop)").arg(state.CurStep));
    StopTest();
    Finish(ExitCodeOfEndedRun());
    return;
  }
  // Ended (or never started: the run control has said why).
  if (!state.TestRunning) Finish(ExitCodeOfEndedRun());
}

}  // namespace qvt::cli

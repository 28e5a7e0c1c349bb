#include "cli/RunOutputs.h"

#include "access/StationPolicyFile.h"

#include "cli/StderrDialogs.h"
#include "recording/DataFolders.h"
#include "store/SqliteResultStore.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace qvt::cli {

QString ChosenStore(const CliOptions& options) {
  // The window's own settings: the same station.
  const QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  return ChooseStationStore(options.storeUrl, qEnvironmentVariable(kStoreEnvironment),
                            settings.value(kStoreSettingKey).toString(), StandardDataFolders().results,
                            false);
}

RunOutputs::RunOutputs(const CliOptions& options, Dialogs& dialogs) : options_(options), dialogs_(dialogs) {}

RunOutputs::~RunOutputs() = default;

QString RunOutputs::Prepare() {
  const PolicyFileRead policy = ReadPolicyFile(SystemPolicyPath());
  if (policy.state == PolicyFileState::Unreadable || policy.state == PolicyFileState::Malformed) {
    // A policy that cannot be read never opens the station.
    refusedByPolicy_ = true;
    return policy.message;
  }
  const StationStoreChoice station =
      StationStoreUnderPolicy(policy.policy.storeUrl, options_.storeUrl, ChosenStore(options_));
  if (!station.conflict.isEmpty()) return station.conflict;
  if (!policy.policy.storeUrl.isEmpty()) {
    if (QString problem = PolicyStoreAccessProblem(policy.policy.storeUrl, /*write=*/true); !problem.isEmpty()) {
      refusedByPolicy_ = true;
      return problem;
    }
  }
  chosenUrl_ = station.url;
  chain_ = std::make_unique<RecordingChain>(chosenUrl_, StandardDataFolders().results, dialogs_,
                                            QStringLiteral("Warning"));
  // Named as it was chosen: the option, or the environment or setting.
  const QString source = options_.storeUrl.isEmpty() ? QStringLiteral("store") : QStringLiteral("--store");
  if (!chain_->Refusal().isEmpty()) return QStringLiteral("%1: %2").arg(source, chain_->Refusal());
  if (!options_.reportDir.isEmpty()) {
    // The folder must be usable before the instrument is touched.
    if (!QDir().mkpath(options_.reportDir) || !QFileInfo(options_.reportDir).isWritable())
      return QStringLiteral("--report: the folder '%1' cannot be written").arg(options_.reportDir);
    AutoReportSettings settings;
    settings.enabled = true;
    settings.reportsFolder = QFileInfo(options_.reportDir).absoluteFilePath();
    settings.report.programVersion = QCoreApplication::applicationVersion();
    chain_->SetReports(settings);
  }
  if (StoreRecorder* recorder = chain_->Recorder(); recorder && !recorder->Store())
    return QStringLiteral("%1: %2 cannot be used").arg(source, StoreShown());
  if (StoreForwarder* forwarder = chain_->Forwarder()) {
    QObject::connect(forwarder, &StoreForwarder::problem, forwarder,
                     [this](const QString& text) { dialogs_.ShowWarning(text, QStringLiteral("Warning")); });
    chain_->StartForwarding();
  }
  return QString();
}

QString RunOutputs::ReportPath() const { return chain_ ? chain_->LastReportPath() : QString(); }

std::size_t RunOutputs::Unwritten() const {
  StoreRecorder* recorder = chain_ ? chain_->Recorder() : nullptr;
  return recorder ? recorder->PendingCount() : 0;
}

QString RunOutputs::StoreShown() const {
  if (!chain_ || !chain_->Records()) return ParseStoreUrl(chosenUrl_).Display();
  const StoreChoice& stores = chain_->Stores();
  return ParseStoreUrl(stores.HasServer() ? stores.serverUrl : stores.localUrl).Display();
}

ForwardOutcome RunOutputs::FinishForwarding(const std::function<bool()>& interrupted) {
  ForwardOutcome outcome;
  StoreForwarder* forwarder = chain_ ? chain_->Forwarder() : nullptr;
  if (!forwarder) return outcome;
  outcome.server = true;
  outcome.waiting = forwarder->WaitUntilSent(options_.forwardWaitSeconds * 1000, interrupted);
  outcome.forwarded = forwarder->SentRows();
  // The station's file says what still waits, whatever the forwarder last
  // counted (a wait of 0 s may end before it counts at all).
  StoreStatus status;
  if (auto local = SqliteResultStore::Open(ParseStoreUrl(chain_->Stores().localUrl).path, &status)) {
    const int waiting = local->WaitingRows(&status);
    if (status.ok) outcome.waiting = waiting;
  }
  if (outcome.waiting > 0)
    PrintProgramMessage(QStringLiteral("%1 rows still wait for the result server %2 in %3; they go at the next "
                                       "start of qvt-run or the window, or with 'qvt-run forward'")
                            .arg(outcome.waiting)
                            .arg(forwarder->Server(),
                                 QDir::toNativeSeparators(ParseStoreUrl(chain_->Stores().localUrl).path)));
  return outcome;
}

}  // namespace qvt::cli

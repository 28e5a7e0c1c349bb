#include "cli/RunOutputs.h"

#include "access/StationPolicyFile.h"

#include "cli/StderrDialogs.h"
#include "recording/DataFolders.h"
#include "recording/StationSettings.h"
#include "store/MessageSink.h"
#include "store/OpenResultStore.h"
#include "store/SqliteResultStore.h"
#include "store/StoreUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace qvt::cli {

QString ChosenStore(const CliOptions& options) {
  // The window's own settings: the same station.
  const QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  return ChooseStationStore(options.storeUrl, qEnvironmentVariable(kStoreEnvironment),
                            settings.value(kStoreSettingKey).toString(), StandardDataFolders().results,
                            false);
}

MesSinkSettings ChosenMesSinks(const CliOptions& options) {
  const QSettings settings(QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000"));
  MesSinkSettings mes = LoadMesSinkSettings(settings);
  if (!options.mesUrl.isEmpty()) {
    mes.url = options.mesUrl;
    mes.tokenFile = options.mesTokenFile;
  } else if (!options.mesTokenFile.isEmpty()) {
    mes.tokenFile = options.mesTokenFile;
  }
  if (!options.mesDir.isEmpty()) mes.folder = options.mesDir;
  return mes;
}

namespace {

// What to say of messages that wait for a sink not among `keys`; empty when
// one of `keys` takes them (an older mark, named by its kind alone, goes to
// the sink of that kind).
QString NotSetHere(const SqlResultStore::WaitingSink& waiting, const QStringList& keys) {
  const QString kind = MessageSinkKind(waiting.sink);
  const QString destination = MessageSinkDestination(waiting.sink);
  const auto ofKind = [&kind](const QString& key) { return MessageSinkKind(key) == kind; };
  if (keys.contains(waiting.sink) || (destination.isEmpty() && std::any_of(keys.cbegin(), keys.cend(), ofKind)))
    return QString();
  if (destination.isEmpty())
    return QStringLiteral("%1 results wait for an MES %2 sink, which is not set here").arg(waiting.messages).arg(kind);
  const QString option = kind == u"folder" ? QStringLiteral("--mes-dir") : QStringLiteral("--mes-url");
  return QStringLiteral("%1 results wait for %2, which is not set here; 'qvt-run forward %3 %2' sends them")
      .arg(waiting.messages)
      .arg(destination, option);
}

// The messages that wait in `local`, for any sink; those for a sink not
// among `keys` are named with the command that sends them. -1 when the
// store cannot tell.
int CountWaitingMessages(SqlResultStore& local, const QStringList& keys) {
  StoreStatus status;
  const std::vector<SqlResultStore::WaitingSink> bySink = local.WaitingMessagesBySink(&status);
  if (!status.ok) return -1;
  int waiting = 0;
  for (const SqlResultStore::WaitingSink& sink : bySink) {
    waiting += sink.messages;
    if (const QString text = NotSetHere(sink, keys); !text.isEmpty()) PrintProgramMessage(text);
  }
  return waiting;
}

}  // namespace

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
  if (forwardingOnly_) {
    // Forwarding sends from the station's file and must not make one: an
    // address that is none, or MES settings that cannot be used, are told
    // as always; a file that is not there yet holds nothing to send.
    QString mesRefusal;
    const MesSinkSettings mes = ChosenMesSinks(options_);
    const bool withSinks = mes.Any() && !MakeMessageSinks(mes, &mesRefusal).empty();
    if (!mesRefusal.isEmpty()) return mesRefusal;
    // A refused store is told below, file or none.
    if (chosenUrl_.trimmed().isEmpty() || StoreRefusal(chosenUrl_).isEmpty()) {
      stationFile_ = StationFileOf(chosenUrl_, StandardDataFolders().results, withSinks);
      if (!stationFile_.isEmpty() && !QFileInfo::exists(stationFile_)) {
        nothingStored_ = true;
        return QString();
      }
    }
  }
  chain_ = std::make_unique<RecordingChain>(chosenUrl_, StandardDataFolders().results, dialogs_,
                                            QStringLiteral("Warning"), ChosenMesSinks(options_));
  // Named as it was chosen: the option, or the environment or setting.
  const QString source = options_.storeUrl.isEmpty() ? QStringLiteral("store") : QStringLiteral("--store");
  if (!chain_->Refusal().isEmpty()) return QStringLiteral("%1: %2").arg(source, chain_->Refusal());
  if (!chain_->MesRefusal().isEmpty()) return chain_->MesRefusal();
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
    const auto warn = [this](const QString& text) { dialogs_.ShowWarning(text, QStringLiteral("Warning")); };
    QObject::connect(forwarder, &StoreForwarder::problem, forwarder, warn);
    QObject::connect(forwarder, &StoreForwarder::messageProblem, forwarder, warn);
    QObject::connect(forwarder, &StoreForwarder::messageRefused, forwarder, warn);
    chain_->StartForwarding();
  }
  return QString();
}

QString RunOutputs::PrepareForwarding() {
  forwardingOnly_ = true;
  return Prepare();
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

int RunOutputs::ReportMessagesWaitingWithNothingSet() const {
  // The file a run with only an MES sink wrote into.
  const QString path = StationFileOf(QString(), StandardDataFolders().results, true);
  if (path.isEmpty() || !QFileInfo::exists(path)) return -1;
  StoreStatus status;
  auto local = SqliteResultStore::Open(path, &status);
  return local ? std::max(0, CountWaitingMessages(*local, {})) : 0;
}

ForwardOutcome RunOutputs::FinishForwarding(const std::function<bool()>& interrupted) {
  ForwardOutcome outcome;
  StoreForwarder* forwarder = chain_ ? chain_->Forwarder() : nullptr;
  if (!forwarder) return outcome;
  outcome.server = forwarder->HasServer();
  outcome.mes = forwarder->HasSinks();
  outcome.waiting = forwarder->WaitUntilSent(options_.forwardWaitSeconds * 1000, interrupted);
  outcome.forwarded = forwarder->SentRows();
  outcome.auditWaiting = std::max(0, forwarder->WaitingAuditEntries());
  outcome.auditHeld = forwarder->HeldAuditEntries();
  outcome.mesWaiting = forwarder->WaitingMessages();
  outcome.mesDelivered = forwarder->DeliveredMessages();
  outcome.mesRefused = forwarder->RefusedMessages();
  // The station's file says what still waits, whatever the forwarder last
  // counted (a wait of 0 s may end before it counts at all).
  const QString localPath = ParseStoreUrl(chain_->Stores().localUrl).path;
  StoreStatus status;
  if (auto local = SqliteResultStore::Open(localPath, &status)) {
    const int waiting = local->WaitingRows(&status);
    if (status.ok) outcome.waiting = waiting;
    // Every message that waits counts, the ones for a sink not set here too,
    // and those are named with the command that sends them.
    if (const int messages = CountWaitingMessages(*local, forwarder->SinkKeys()); messages >= 0)
      outcome.mesWaiting = messages;
  }
  if (outcome.mesWaiting > 0)
    PrintProgramMessage(QStringLiteral("%1 results still wait for the MES in %2; they go at the next start of "
                                       "qvt-run or the window, or with 'qvt-run forward'")
                            .arg(outcome.mesWaiting)
                            .arg(QDir::toNativeSeparators(localPath)));
  if (outcome.server && outcome.waiting > 0)
    PrintProgramMessage(QStringLiteral("%1 rows still wait for the result server %2 in %3; they go at the next "
                                       "start of qvt-run or the window, or with 'qvt-run forward'")
                            .arg(outcome.waiting)
                            .arg(forwarder->Server(),
                                 QDir::toNativeSeparators(ParseStoreUrl(chain_->Stores().localUrl).path)));
  if (outcome.server && outcome.auditWaiting > 0)
    PrintProgramMessage(QStringLiteral("%1 audit entries still wait for the result server %2; they go at the next "
                                       "start of qvt-run or the window, or with 'qvt-run forward'")
                            .arg(outcome.auditWaiting)
                            .arg(forwarder->Server()));
  if (outcome.server && outcome.auditHeld > 0)
    PrintProgramMessage(QStringLiteral("%1 audit entries cannot be sent to the result server %2: the station's trail "
                                       "does not go on as the server's copy of it; they are kept in %3 until an "
                                       "administrator settles the conflict")
                            .arg(outcome.auditHeld)
                            .arg(forwarder->Server(), QDir::toNativeSeparators(localPath)));
  return outcome;
}

}  // namespace qvt::cli

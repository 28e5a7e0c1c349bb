#include "recording/RecordingChain.h"

#include "store/OpenResultStore.h"
#include "store/StoreMessages.h"

namespace qvt {

namespace {

QString RefusalOf(const QString& url) {
  const StoreUrl parsed = ParseStoreUrl(url);
  if (parsed.kind != StoreUrl::Kind::Invalid) return QString();
  return parsed.problem.isEmpty() ? storetext::kBadUrl.arg(parsed.Display()) : parsed.problem;
}

}  // namespace

RecordingChain::RecordingChain(const QString& chosenUrl, const QString& resultFolder, Dialogs& dialogs,
                               QString caption)
    : reportJournal_(
          report_, nullptr,
          [&dialogs, caption](const QString& message) { dialogs.ShowWarning(message, caption); },
          // The certificate names the run by its number in the station's store.
          [this] { return recorder_ ? recorder_->CurrentRunStoreId() : 0; }) {
  if (chosenUrl.trimmed().isEmpty()) return;
  refusal_ = RefusalOf(chosenUrl);
  // A refused address reaches no server, not even libpq's default one; the
  // station's own file still takes every row.
  stores_ = refusal_.isEmpty() ? ChooseStores(chosenUrl, resultFolder)
                               : StoreChoice{DefaultStoreUrl(resultFolder), QString()};
  // Every row goes to the station's own file first; with a server, the same
  // transaction marks it for the forwarder.
  recorder_ = std::make_unique<StoreRecorder>(
      stores_.localUrl, dialogs, std::move(caption),
      [queue = stores_.HasServer()](const QString& url, StoreStatus* status) {
        return OpenLocalStore(url, queue, status);
      });
  if (!stores_.HasServer()) return;
  forwarder_ = std::make_unique<StoreForwarder>(stores_.localUrl, stores_.serverUrl);
  recorder_->SetAfterWrite([forwarder = forwarder_.get()] { forwarder->Nudge(); });
}

RecordingChain::~RecordingChain() = default;

void RecordingChain::StartForwarding() {
  if (forwarder_) forwarder_->Start();
}

// The order of the chain: the store (which nudges the forwarder), the
// certificate, then the sinks.
void RecordingChain::RunStarted(const RunOpening& opening) {
  if (recorder_) recorder_->RunStarted(opening);
  reportJournal_.RunStarted(opening);
  sinks_.RunStarted(opening);
}

void RecordingChain::RowFinished(const RunRow& row) {
  if (recorder_) recorder_->RowFinished(row);
  reportJournal_.RowFinished(row);
  sinks_.RowFinished(row);
}

void RecordingChain::RunEnded(const RunClosing& closing) {
  if (recorder_) recorder_->RunEnded(closing);
  reportJournal_.RunEnded(closing);
  sinks_.RunEnded(closing);
}

QString ChooseStationStore(const QString& commandLine, const QString& environment, const QString& setting,
                           const QString& resultFolder, bool defaultWhenNone) {
  for (const QString& chosen : {commandLine, environment, setting})
    if (!chosen.trimmed().isEmpty()) return chosen.trimmed();
  return defaultWhenNone ? DefaultStoreUrl(resultFolder) : QString();
}

}  // namespace qvt

#include "recording/RecordingChain.h"

#include "store/OpenResultStore.h"

namespace qvt {

namespace {

QString RefusalOf(const QString& url) { return StoreRefusal(url); }

// The messages wait in the station's own file, whichever store was chosen.
QString ChainStoreUrl(const QString& chosenUrl, const QString& resultFolder, bool withMesSinks) {
  return chosenUrl.trimmed().isEmpty() && withMesSinks ? DefaultStoreUrl(resultFolder) : chosenUrl.trimmed();
}

StoreChoice StoresOf(const QString& url, const QString& resultFolder) {
  // A refused address reaches no server, not even libpq's default one; the
  // station's own file still takes every row.
  return RefusalOf(url).isEmpty() ? ChooseStores(url, resultFolder)
                                  : StoreChoice{DefaultStoreUrl(resultFolder), QString()};
}

}  // namespace

RecordingChain::RecordingChain(const QString& chosenUrl, const QString& resultFolder, Dialogs& dialogs,
                               QString caption, const MesSinkSettings& mes)
    : reportJournal_(
          report_, nullptr,
          [&dialogs, caption](const QString& message) { dialogs.ShowWarning(message, caption); },
          // The certificate names the run by its number in the station's store.
          [this] { return recorder_ ? recorder_->CurrentRunStoreId() : 0; }),
      attempts_([this] { return recorder_ ? recorder_->Store() : nullptr; }) {
  MessageSinks sinks = mes.Any() ? MakeMessageSinks(mes, &mesRefusal_) : MessageSinks{};
  const QString url = ChainStoreUrl(chosenUrl, resultFolder, !sinks.empty());
  if (url.isEmpty()) return;
  refusal_ = RefusalOf(url);
  stores_ = StoresOf(url, resultFolder);
  attempts_.SetServer(stores_.serverUrl);
  QStringList sinkKeys;
  for (const std::shared_ptr<MessageSink>& sink : sinks) sinkKeys << sink->Key();
  // Every row goes to the station's own file first; with a server, the same
  // transaction marks it for the forwarder.
  recorder_ = std::make_unique<StoreRecorder>(
      stores_.localUrl, dialogs, std::move(caption),
      [queue = stores_.HasServer(), sinkKeys](const QString& local, StoreStatus* status) {
        return OpenLocalStore(local, queue, status, sinkKeys);
      });
  if (!stores_.HasServer() && sinks.empty()) return;
  // The sinks go to the forwarder's thread, which sends from the same file.
  forwarder_ = std::make_unique<StoreForwarder>(stores_.localUrl, stores_.HasServer() ? stores_.serverUrl : QString(),
                                                std::move(sinks), StoreForwarder::Options{});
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

QString StationFileOf(const QString& chosenUrl, const QString& resultFolder, bool withMesSinks) {
  const QString url = ChainStoreUrl(chosenUrl, resultFolder, withMesSinks);
  return url.isEmpty() ? QString() : ParseStoreUrl(StoresOf(url, resultFolder).localUrl).path;
}

}  // namespace qvt

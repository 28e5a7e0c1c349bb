#pragma once
// The one chain every run of a station goes through, for the window and for
// qvt-run alike, declared here once: the station's own store first (each
// call is durable when it returns), then the forwarder to a shared server
// (nudged by every write), then the certificate, then whatever shows the
// run (the grid, a printed line). Nothing is shown before it is on record.

#include "common/Dialogs.h"
#include "mes/MesSinkSettings.h"
#include "recording/DeviceAttempts.h"
#include "recording/JournalFanOut.h"
#include "report/AutoReport.h"
#include "run/RunJournal.h"
#include "store/StoreForwarder.h"
#include "store/StoreRecorder.h"
#include "store/StoreUrl.h"

#include <QString>

#include <memory>

namespace qvt {

class RecordingChain final : public RunJournal {
 public:
  // `chosenUrl`: the store the station was told to use (see
  // ChooseStationStore); empty records nothing. With a server, the rows go
  // to the station's own file in `resultFolder` first. The forwarder is made
  // here but not started (StartForwarding), so the caller can listen first.
  // `mes`: where the message of every ended run goes for the plant's MES
  // (nothing by default); its queue is the station's own file, which is then
  // used even when no store was chosen.
  RecordingChain(const QString& chosenUrl, const QString& resultFolder, Dialogs& dialogs, QString caption,
                 const MesSinkSettings& mes = {});
  ~RecordingChain() override;
  RecordingChain(const RecordingChain&) = delete;
  RecordingChain& operator=(const RecordingChain&) = delete;

  // Empty when the chosen store may be used; else why not (an address with
  // a password, one that is no address). Nothing connects to a refused one;
  // the rows then go to the station's own file only.
  const QString& Refusal() const { return refusal_; }
  bool Records() const { return recorder_ != nullptr; }
  // Empty when the MES sinks as set may be used; else why not (then none is).
  const QString& MesRefusal() const { return mesRefusal_; }

  // Told of every call after the store and the certificate.
  void AddSink(RunJournal* sink) { sinks_.Add(sink); }
  void SetReports(AutoReportSettings settings) { report_.SetSettings(std::move(settings)); }
  const AutoReport& Reports() const { return report_; }
  const QString& LastReportPath() const { return reportJournal_.LastReportPath(); }

  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;
  // Nothing is on record of it: only the sinks hear it.
  void StepStarted(const StepUnderTest& position) override { sinks_.StepStarted(position); }

  // Null when nothing is recorded.
  StoreRecorder* Recorder() { return recorder_.get(); }
  const StoreChoice& Stores() const { return stores_; }
  // Null without a server or an MES sink.
  StoreForwarder* Forwarder() { return forwarder_.get(); }
  void StartForwarding();
  // The attempts of a device at every station of the store: the station's
  // own file and, with one, the server.
  DeviceAttempts& Attempts() { return attempts_; }

 private:
  StoreChoice stores_;
  QString refusal_;
  QString mesRefusal_;
  std::unique_ptr<StoreRecorder> recorder_;
  std::unique_ptr<StoreForwarder> forwarder_;
  AutoReport report_;
  AutoReportJournal reportJournal_;
  JournalFanOut sinks_;
  DeviceAttempts attempts_;
};

// The store a station uses: the command line's, else the environment's
// (QVT_STORE), else the station setting's; else the default file in
// `resultFolder` when `defaultWhenNone`, or nothing.
QString ChooseStationStore(const QString& commandLine, const QString& environment, const QString& setting,
                           const QString& resultFolder, bool defaultWhenNone);

// The station's own file that a chain made with these records into (and
// makes when it is missing); empty when it records nothing.
QString StationFileOf(const QString& chosenUrl, const QString& resultFolder, bool withMesSinks);

}  // namespace qvt

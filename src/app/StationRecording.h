#pragma once
// The station's record of its runs as the window keeps it: the store the
// runs go to and what each run is on record with (station, instrument,
// procedure, operator and device).

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "recording/RecordingChain.h"
#include "recording/StationSettings.h"
#include "run/RunJournal.h"

#include <functional>
#include <memory>

namespace qvt {

struct StationSources {
  const FormState& state;
  const StepTable& steps;
  std::function<QString()> procedurePath;
  std::function<QString()> dutSerial;
  std::function<QString()> operatorName;
  // The release the procedure runs under (named users only); may be empty.
  std::function<ReleaseInfo(const ProcedureInfo&)> release = {};
};

class StationRecording final : public RunContextSource {
 public:
  // `resultFolder`: the reports folder is beside it.
  // `mes`: the MES sinks of the station settings, read at start.
  StationRecording(StationSources sources, const QString& storeUrl, const QString& resultFolder,
                   Dialogs& dialogs, const MesSinkSettings& mes = {});

  RunOpening CurrentContext() const override;
  // Fills in what the production line knows of a run as it starts.
  void SetLineFields(std::function<void(RunOpening&)> fill) { lineFields_ = std::move(fill); }
  // The station's chain: the store, the forwarder, the certificate, then
  // the window's own followers (added with AddSink).
  RecordingChain& Chain() { return chain_; }
  // The window always records; a refused address records into nothing.
  StoreRecorder* Recorder() { return chain_.Recorder(); }
  // The station's own file, and the shared server its rows go on to.
  const StoreChoice& Stores() const { return chain_.Stores(); }
  // Null without a server or an MES sink. Not started: the window connects it first.
  StoreForwarder* Forwarder() { return chain_.Forwarder(); }

  const StationSettings& Settings() const { return settings_; }
  void SetSettings(const StationSettings& settings);
  const AutoReport& Reports() const { return chain_.Reports(); }
  // What the certificates of this station show.
  ReportSettings CurrentReportSettings() const;

  static QString HostName();

 private:
  StationSources sources_;
  std::function<void(RunOpening&)> lineFields_;
  RecordingChain chain_;
  StationSettings settings_;
  QString resultFolder_;
};

}  // namespace qvt

#pragma once
// The station's record of its runs as the window keeps it: the store the
// runs go to and what each run is on record with (station, instrument,
// procedure, operator and device).

#include "app/StationSettings.h"
#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "run/RunJournal.h"
#include "report/AutoReport.h"
#include "store/StoreForwarder.h"
#include "store/StoreRecorder.h"
#include "store/StoreUrl.h"

#include <functional>
#include <memory>

namespace qvt {

struct StationSources {
  const FormState& state;
  const StepTable& steps;
  std::function<QString()> procedurePath;
  std::function<QString()> dutSerial;
  std::function<QString()> operatorName;
};

class StationRecording final : public RunContextSource {
 public:
  // `resultFolder`: the reports folder is beside it.
  StationRecording(StationSources sources, const QString& storeUrl, const QString& resultFolder,
                   Dialogs& dialogs);

  RunOpening CurrentContext() const override;
  // The store first, then the certificate: a run is on record before any
  // time goes into its PDF.
  RunJournal& Journal() { return reportJournal_; }
  StoreRecorder& Recorder() { return recorder_; }
  // The station's own file, and the shared server its rows go on to.
  const StoreChoice& Stores() const { return stores_; }
  // Null without a server. Not started: the window connects it first.
  StoreForwarder* Forwarder() { return forwarder_.get(); }

  const StationSettings& Settings() const { return settings_; }
  void SetSettings(const StationSettings& settings);
  const AutoReport& Reports() const { return autoReport_; }
  // What the certificates of this station show.
  ReportSettings CurrentReportSettings() const;

  static QString HostName();

 private:
  StationSources sources_;
  StoreChoice stores_;
  StoreRecorder recorder_;
  std::unique_ptr<StoreForwarder> forwarder_;
  StationSettings settings_;
  QString resultFolder_;
  AutoReport autoReport_;
  AutoReportJournal reportJournal_;
};

}  // namespace qvt

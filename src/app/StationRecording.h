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
#include "store/StoreRecorder.h"

#include <functional>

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

  const StationSettings& Settings() const { return settings_; }
  void SetSettings(const StationSettings& settings);
  const AutoReport& Reports() const { return autoReport_; }
  // What the certificates of this station show.
  ReportSettings CurrentReportSettings() const;

  static QString HostName();

 private:
  StationSources sources_;
  StoreRecorder recorder_;
  StationSettings settings_;
  QString resultFolder_;
  AutoReport autoReport_;
  AutoReportJournal reportJournal_;
};

}  // namespace qvt

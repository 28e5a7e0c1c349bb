#pragma once
// The station's record of its runs as the window keeps it: the store the
// runs go to and what each run is on record with (station, instrument,
// procedure, operator and device).

#include "app/StationSettings.h"
#include "common/Dialogs.h"
#include "common/FormState.h"
#include "designer/StepTable.h"
#include "run/RunJournal.h"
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
  StationRecording(StationSources sources, const QString& storeUrl, Dialogs& dialogs);

  RunOpening CurrentContext() const override;
  RunJournal& Journal() { return recorder_; }
  StoreRecorder& Recorder() { return recorder_; }

  const StationSettings& Settings() const { return settings_; }
  void SetSettings(const StationSettings& settings) { settings_ = settings; }

  static QString HostName();

 private:
  StationSources sources_;
  StoreRecorder recorder_;
  StationSettings settings_;
};

}  // namespace qvt

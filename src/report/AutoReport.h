#pragma once
// The certificate a station writes by itself when a run ends.

#include "report/ReportSettings.h"
#include "run/RunJournal.h"
#include "run/RunRecord.h"

#include <QString>

#include <functional>

namespace qvt {

struct AutoReportSettings {
  bool enabled = false;
  QString reportsFolder;  // see ReportsFolderBeside
  ReportSettings report;
};

// "reports" next to the result folder: ".../QVT-4000/TestMeasureResult" gives
// ".../QVT-4000/reports".
QString ReportsFolderBeside(const QString& resultFolder);

class AutoReport {
 public:
  explicit AutoReport(AutoReportSettings settings = {}) : settings_(std::move(settings)) {}

  const AutoReportSettings& Settings() const { return settings_; }
  void SetSettings(AutoReportSettings settings) { settings_ = std::move(settings); }

  // Writes the run's certificate into the reports folder when the station
  // asks for it; Ok and nothing written when it does not. `writtenPath`
  // gets the file written (empty when none). The run itself is only read.
  ReportStatus ReportEndedRun(const StoredRun& run, QString* writtenPath = nullptr) const;

 private:
  AutoReportSettings settings_;
};

// Follows a run as a journal and writes its certificate when it ends. Every
// call goes on to `next` first (the store, say), so the record is safe before
// any time is spent on the PDF; a report that cannot be written is passed to
// `onFailure` for a warning and changes nothing else.
class AutoReportJournal : public RunJournal {
 public:
  using FailureHandler = std::function<void(const QString& message)>;
  // The store's number of the run just ended (0: not in a store yet).
  using RunNumberSource = std::function<qint64()>;

  // `onFailure` also hears a report that was written with a warning.
  AutoReportJournal(const AutoReport& report, RunJournal* next, FailureHandler onFailure,
                    RunNumberSource runNumber = {})
      : report_(report), next_(next), onFailure_(std::move(onFailure)), runNumber_(std::move(runNumber)) {}

  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;

  // The file of the last report written, for a status line.
  const QString& LastReportPath() const { return lastPath_; }

 private:
  const AutoReport& report_;
  RunJournal* next_;
  FailureHandler onFailure_;
  RunNumberSource runNumber_;
  StoredRun run_;
  bool open_ = false;
  QString lastPath_;
};

}  // namespace qvt

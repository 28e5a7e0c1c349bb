#pragma once
// The "History" window: the store's runs, newest first, filtered by part of
// the DUT serial number, a date range, the verdict, the procedure and (when
// the store holds several stations) the station. A run opens into its rows;
// the selected runs export as CSV, JSON or a test result file. The store is
// read on a thread of its own: the list fills in as the runs arrive.

#include "common/Dialogs.h"
#include "history/RunExport.h"
#include "history/StoreReader.h"
#include "report/ReportSettings.h"
#include "store/SessionPasswords.h"
#include "store/ResultStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qvt {

class RunListModel;
class RunWindow;

struct HistoryContext {
  QString resultDir;  // where the save dialog starts
  QByteArray versionText = QByteArrayLiteral("Version:1.250612");
  QString exeDateText;
  QString caption = QStringLiteral("Warning");
  QString hostName;  // this station; empty: the machine's host name
  QString reportsDir;      // where the per-run certificates go
  ReportSettings report;   // what the certificates show
};

class HistoryWindow final : public QWidget {
  Q_OBJECT
 public:
  // Where the line counts attempts: "First attempts only" shows.
  void ShowFirstAttemptsFilter(bool shown);
  // Reads through `reader`, which the window closes when it goes.
  HistoryWindow(std::unique_ptr<StoreReader> reader, Dialogs& dialogs, HistoryContext context,
                QWidget* parent = nullptr);
  // Reads through `store` (on the reader's thread), which outlives the window.
  HistoryWindow(ResultStore& store, Dialogs& dialogs, HistoryContext context,
                QWidget* parent = nullptr);
  ~HistoryWindow() override;

  RunListModel& Model() { return *model_; }
  StoreReader& Reader() { return *reader_; }
  RunFilter CurrentFilter() const;
  void ApplyFilter();
  // Counts again and shows runs written since.
  void Refresh();

  // Selected rows as run ids, oldest first: the order the grid had them.
  std::vector<qint64> SelectedRunIds() const;
  void OpenCurrentRun();
  RunWindow* OpenRun(qint64 runId);
  RunWindow* FindRunWindow(qint64 runId) const;
  void ExportSelected(ExportFormat format);
  // Certificates of the selected runs: one PDF with a page per run, one PDF
  // each into the reports folder, or printed.
  void ReportSelected();
  void ReportEachSelected();
  void PrintSelected();

  // The clock of the result file's date and time lines; tests fix it.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  QTableView* RunList = nullptr;
  QLineEdit* DutFilter = nullptr;
  QCheckBox* FromCheck = nullptr;
  QDateEdit* FromDate = nullptr;
  QCheckBox* ToCheck = nullptr;
  QCheckBox* FirstAttemptsCheck = nullptr;  // shown where attempts are counted
  QDateEdit* ToDate = nullptr;
  QComboBox* VerdictFilter = nullptr;
  QLineEdit* ProcedureFilter = nullptr;
  QLabel* StationLabel = nullptr;
  QComboBox* StationFilter = nullptr;
  QLabel* CountLabel = nullptr;
  QLabel* StatusLabel = nullptr;
  QPushButton* OpenBtn = nullptr;
  QPushButton* ExportCsvBtn = nullptr;
  QPushButton* ExportJsonBtn = nullptr;
  QPushButton* ExportResultBtn = nullptr;
  QPushButton* ReportBtn = nullptr;
  QPushButton* ReportEachBtn = nullptr;
  QPushButton* PrintBtn = nullptr;
  QPushButton* RefreshBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

 private:
  void BuildWindow();
  // The selected runs read from the store; empty (with a warning shown)
  // when nothing is selected or a run cannot be read.
  std::vector<StoredRun> LoadSelectedRuns();
  void ShowStationFilterWhenShared();
  void ShowCount();
  bool ConfirmOverwrite(const QString& path);
  void ExportResultFiles(const std::vector<qint64>& ids);
  ReportSettings ReprintSettings() const;

  std::unique_ptr<StoreReader> reader_;
  QString location_;
  QString notice_;  // what the store says of itself, shown while nothing else is
  Dialogs& dialogs_;
  HistoryContext context_;
  RunListModel* model_ = nullptr;
  QTimer typingPause_;  // a filter typed applies when the typing pauses
  QString storeProblem_;
};

// Opens the window, or brings the one already open forward. Non-modal; the
// parent (the main window) owns it, and the store and dialogs must outlive it.
HistoryWindow* OpenHistoryWindow(ResultStore& store, Dialogs& dialogs, const HistoryContext& context,
                                 QWidget* parent);

// The same over the store at `storeUrl`, opened for the window alone: a
// connection of its own beside the recorder's, so a store the recorder sets
// aside or reopens never leaves the window reading a closed one. Null, after
// a warning that names the store and the reason, when it cannot be opened.
// A server that needs a password asks through `prompt` (once a session).
HistoryWindow* OpenHistoryWindow(const QString& storeUrl, Dialogs& dialogs,
                                 const HistoryContext& context, QWidget* parent,
                                 const PasswordPrompt& prompt = {});

}  // namespace qvt

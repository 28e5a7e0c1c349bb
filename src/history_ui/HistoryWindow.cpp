/*
 * Shows the stored runs in a list and turns filter widgets, selection and buttons into store
 * reads, exports and reports. Filter changes meet in ApplyFilter, which hands CurrentFilter to the
 * list model; the model reads through reader_ and reports back by signals that set the count and
 * status labels. Exports, reports and printing start from SelectedRunIds and fetch what they need
 * with reader_->Call, which blocks the window until the reader's thread has answered. The free
 * functions at the end open the window or bring the existing one forward.
 */
#include "history_ui/HistoryWindow.h"

#include "history/FilterDays.h"
#include "history/HistoryMessages.h"
#include "history_ui/ElidedLabel.h"
#include "history_ui/RunListModel.h"
#include "history_ui/RunWindow.h"
#include "report/ReportFileName.h"
#include "report/RunReport.h"
#include "report_ui/ReportPrinting.h"
#include "run/RunMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

namespace qvt {

namespace {

// The timer starts over with each edit, so a name typed quickly is looked up once, 300 ms after
// the last key, and not once per letter.
constexpr int kTypingPauseMs = 300;
constexpr int kDutSerialMaxLength = 64;

QString VerdictLabel(RunVerdict verdict) { return RunVerdictText(verdict); }

}  // namespace

HistoryWindow::HistoryWindow(ResultStore& store, Dialogs& dialogs, HistoryContext context,
                             QWidget* parent)
    : HistoryWindow(std::make_unique<StoreReader>(store), dialogs, std::move(context), parent) {}

HistoryWindow::HistoryWindow(std::unique_ptr<StoreReader> reader, Dialogs& dialogs, HistoryContext context,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), reader_(std::move(reader)), dialogs_(dialogs), context_(std::move(context)) {
  if (context_.hostName.isEmpty()) context_.hostName = QSysInfo::machineHostName();
  setWindowTitle(historytext::kWindowTitle);
  setObjectName(QStringLiteral("HistoryWindow"));
  // Both texts are copied out on the reader's thread, so later code can show them without going to
  // the store again. The constructor waits here for the answer.
  std::tie(location_, notice_) =
      reader_->Call([](ResultStore& store) { return std::pair(store.Location(), store.Notice()); });
  // The model comes before BuildWindow, which hands it to the list view. The labels its signals
  // write to exist only after BuildWindow; the queued connection for StoreProblem holds a message
  // back until the event loop runs, when StatusLabel is there.
  model_ = new RunListModel(*reader_, this);
  typingPause_.setSingleShot(true);
  typingPause_.setInterval(kTypingPauseMs);
  connect(&typingPause_, &QTimer::timeout, this, &HistoryWindow::ApplyFilter);
  connect(model_, &RunListModel::StoreProblem, this, [this](const QString& message) {
    storeProblem_ = message;
    StatusLabel->setText(message.isEmpty() ? notice_ : message);
  }, Qt::QueuedConnection);
  connect(model_, &RunListModel::Counted, this, &HistoryWindow::ShowCount);
  BuildWindow();
  ShowStationFilterWhenShared();
  ApplyFilter();
}

// The list reads the store until its model goes: the model goes first.
HistoryWindow::~HistoryWindow() {
  // Child objects are deleted by the base class destructor, after the members. Left to that, the
  // model would still be there when reader_ has already gone, so it is taken off the view and
  // deleted while reader_ lives.
  RunList->setModel(nullptr);
  delete model_;
  model_ = nullptr;
}

// Makes all widgets first and connects them last. Filling a combo box already changes its current
// index, and ApplyFilter reads every filter widget, so an earlier connection would run it while
// some of those pointers are still null.
void HistoryWindow::BuildWindow() {
  auto* layout = new QVBoxLayout(this);

  auto* filters = new QHBoxLayout;
  auto label = [&](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  DutFilter = new QLineEdit(this);
  DutFilter->setObjectName(QStringLiteral("DutFilter"));
  DutFilter->setMaxLength(kDutSerialMaxLength);
  DutFilter->setPlaceholderText(QStringLiteral("part of the serial number"));
  DutFilter->setClearButtonEnabled(true);
  filters->addWidget(label(QStringLiteral("&DUT"), DutFilter));
  filters->addWidget(DutFilter, 2);

  const QDate today = QDate::currentDate();
  FromCheck = new QCheckBox(QStringLiteral("&From"), this);
  FromCheck->setObjectName(QStringLiteral("FromCheck"));
  FromDate = new QDateEdit(today.addDays(-30), this);
  FromDate->setObjectName(QStringLiteral("FromDate"));
  ToCheck = new QCheckBox(QStringLiteral("&To"), this);
  ToCheck->setObjectName(QStringLiteral("ToCheck"));
  ToDate = new QDateEdit(today, this);
  ToDate->setObjectName(QStringLiteral("ToDate"));
  // The dates start as the last 30 days but stay disabled, and out of the filter, until their
  // check boxes are ticked.
  for (QDateEdit* date : {FromDate, ToDate}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    date->setEnabled(false);
    date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 48);
  }
  filters->addWidget(FromCheck);
  filters->addWidget(FromDate);
  filters->addWidget(ToCheck);
  filters->addWidget(ToDate);

  VerdictFilter = new QComboBox(this);
  VerdictFilter->setObjectName(QStringLiteral("VerdictFilter"));
  // This entry carries no data, and that is how CurrentFilter tells "no verdict chosen" from a
  // real one; the entries below carry their enum value.
  VerdictFilter->addItem(historytext::kAllVerdicts);
  for (RunVerdict verdict : {RunVerdict::Pass, RunVerdict::Fail, RunVerdict::Stop, RunVerdict::Error,
                             RunVerdict::Incomplete})
    VerdictFilter->addItem(VerdictLabel(verdict), static_cast<int>(verdict));
  filters->addWidget(label(QStringLiteral("&Verdict"), VerdictFilter));
  filters->addWidget(VerdictFilter);

  ProcedureFilter = new QLineEdit(this);
  ProcedureFilter->setObjectName(QStringLiteral("ProcedureFilter"));
  ProcedureFilter->setPlaceholderText(QStringLiteral("procedure name"));
  ProcedureFilter->setClearButtonEnabled(true);
  filters->addWidget(label(QStringLiteral("&Procedure"), ProcedureFilter));
  filters->addWidget(ProcedureFilter, 1);
  FirstAttemptsCheck = new QCheckBox(QStringLiteral("First attempts only"), this);
  FirstAttemptsCheck->setObjectName(QStringLiteral("FirstAttemptsCheck"));
  FirstAttemptsCheck->hide();
  filters->addWidget(FirstAttemptsCheck);

  StationFilter = new QComboBox(this);
  StationFilter->setObjectName(QStringLiteral("StationFilter"));
  // Only this station is offered by name. The box is editable so that the name of another station
  // can be typed.
  StationFilter->setEditable(true);
  StationFilter->addItem(historytext::kAllStations);
  StationFilter->addItem(context_.hostName);
  StationLabel = label(QStringLiteral("&Station"), StationFilter);
  filters->addWidget(StationLabel);
  filters->addWidget(StationFilter, 1);
  layout->addLayout(filters);

  RunList = new QTableView(this);
  RunList->setObjectName(QStringLiteral("RunList"));
  RunList->setModel(model_);
  RunList->setSelectionBehavior(QAbstractItemView::SelectRows);
  RunList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  RunList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RunList->setWordWrap(false);
  RunList->verticalHeader()->hide();
  // Fixed sizes: the view never measures rows, so it never reads pages it does not show.
  RunList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  RunList->verticalHeader()->setDefaultSectionSize(RunList->fontMetrics().height() + 8);
  QHeaderView* header = RunList->horizontalHeader();
  header->setHighlightSections(false);
  // One width per model column, in column order. A column added to the model without a width here
  // would get 0 and not be seen.
  const int widths[RunListModel::kColumnCount] = {150, 200, 130, 190, 100, 100};
  for (int c = 0; c < RunListModel::kColumnCount; ++c) header->resizeSection(c, widths[c]);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(RunListModel::kDut, QHeaderView::Stretch);
  // The store sorts, so a list of a million runs sorts by any column too.
  header->setSortIndicator(RunListModel::kDate, Qt::DescendingOrder);
  // Turning sorting on sorts at once by the header's current indicator, so the indicator must be
  // set before this line for the list to start with the date column, descending.
  RunList->setSortingEnabled(true);
  layout->addWidget(RunList, 1);

  auto* buttons = new QHBoxLayout;
  CountLabel = new QLabel(this);
  CountLabel->setObjectName(QStringLiteral("CountLabel"));
  // A long export path must not push Close off the screen.
  StatusLabel = new ElidedLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setTextFormat(Qt::PlainText);
  buttons->addWidget(CountLabel);
  buttons->addWidget(StatusLabel, 1);
  auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  OpenBtn = button(QStringLiteral("Open"), "OpenBtn");
  ExportCsvBtn = button(QStringLiteral("Export CSV..."), "ExportCsvBtn");
  ExportJsonBtn = button(QStringLiteral("Export JSON..."), "ExportJsonBtn");
  ExportResultBtn = button(QStringLiteral("Export Result File..."), "ExportResultBtn");
  ReportBtn = button(QStringLiteral("Report PDF..."), "ReportBtn");
  ReportEachBtn = button(QStringLiteral("Reports per Run"), "ReportEachBtn");
  PrintBtn = button(QStringLiteral("Print..."), "PrintBtn");
  RefreshBtn = button(QStringLiteral("Refresh"), "RefreshBtn");
  CloseBtn = button(QStringLiteral("Close"), "CloseBtn");
  layout->addLayout(buttons);

  connect(DutFilter, &QLineEdit::textEdited, &typingPause_, qOverload<>(&QTimer::start));
  connect(ProcedureFilter, &QLineEdit::textEdited, &typingPause_, qOverload<>(&QTimer::start));
  for (QLineEdit* edit : {DutFilter, ProcedureFilter}) {
    connect(edit, &QLineEdit::returnPressed, this, &HistoryWindow::ApplyFilter);
    // The clear button changes the text without an edit.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (text.isEmpty()) ApplyFilter();
    });
  }
  // A tick both enables the date box and, through the connections below, applies the filter, so
  // the date shown counts at once without being edited.
  connect(FromCheck, &QCheckBox::toggled, FromDate, &QWidget::setEnabled);
  connect(ToCheck, &QCheckBox::toggled, ToDate, &QWidget::setEnabled);
  for (QCheckBox* check : {FromCheck, ToCheck, FirstAttemptsCheck})
    connect(check, &QCheckBox::toggled, this, &HistoryWindow::ApplyFilter);
  for (QDateEdit* date : {FromDate, ToDate})
    connect(date, &QDateEdit::dateChanged, this, &HistoryWindow::ApplyFilter);
  connect(VerdictFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::ApplyFilter);
  connect(StationFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::ApplyFilter);
  // A typed station applies on Enter or when the box loses the focus, not letter by letter as the
  // names above do after a pause.
  connect(StationFilter->lineEdit(), &QLineEdit::editingFinished, this, &HistoryWindow::ApplyFilter);

  connect(RunList, &QAbstractItemView::activated, this, &HistoryWindow::OpenCurrentRun);
  connect(OpenBtn, &QPushButton::clicked, this, &HistoryWindow::OpenCurrentRun);
  connect(ExportCsvBtn, &QPushButton::clicked, this, [this] { ExportSelected(ExportFormat::Csv); });
  connect(ExportJsonBtn, &QPushButton::clicked, this, [this] { ExportSelected(ExportFormat::Json); });
  connect(ExportResultBtn, &QPushButton::clicked, this,
          [this] { ExportSelected(ExportFormat::ResultFile); });
  connect(ReportBtn, &QPushButton::clicked, this, &HistoryWindow::ReportSelected);
  connect(ReportEachBtn, &QPushButton::clicked, this, &HistoryWindow::ReportEachSelected);
  connect(PrintBtn, &QPushButton::clicked, this, &HistoryWindow::PrintSelected);
  connect(RefreshBtn, &QPushButton::clicked, this, &HistoryWindow::Refresh);
  // Closing only hides the window unless WA_DeleteOnClose is set. A hidden window keeps its
  // filters and its reader, and OpenHistoryWindow finds it again under its parent.
  connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);

  resize(1100, 560);
}

// Compares the count of all runs with the count of this station's runs, on the reader's thread so
// that the window does not wait. With 120 runs in all and 80 from here, the choice is shown; with
// 80 and 80, or an empty store, it is not. If either count fails, the store is taken as not
// shared. The host name is captured by value because the job runs after this method has returned.
void HistoryWindow::ShowStationFilterWhenShared() {
  // Only a store that more than this station writes to needs the choice.
  reader_->Post(
      [host = context_.hostName](ResultStore& store) {
        StoreStatus all;
        StoreStatus here;
        RunFilter thisStation;
        thisStation.hostName = host;
        const int allRuns = store.CountRuns({}, &all);
        const int stationRuns = store.CountRuns(thisStation, &here);
        return all.ok && here.ok && allRuns != stationRuns;
      },
      this,
      [this](bool shared) {
        // isHidden() differs from `shared` exactly when the visibility is already right: shown is
        // false against true, hidden is true against false. Then the filter is unchanged too and
        // the list is not read again.
        if (StationFilter->isHidden() != shared) return;
        StationLabel->setVisible(shared);
        StationFilter->setVisible(shared);
        // A station chosen before counts only while the choice is shown.
        if (StationFilter->currentIndex() != 0 || StationFilter->currentText() != historytext::kAllStations)
          ApplyFilter();
      });
}

// Uses the same test as the station choice: nothing happens when the box is already as asked.
// CurrentFilter ignores a hidden box, so showing or hiding a ticked one changes the result and the
// list must be filtered again; an unticked one makes no difference.
void HistoryWindow::ShowFirstAttemptsFilter(bool shown) {
  if (FirstAttemptsCheck->isHidden() != shown) return;
  FirstAttemptsCheck->setVisible(shown);
  if (FirstAttemptsCheck->isChecked()) ApplyFilter();
}

// Builds the filter afresh from the widgets and keeps no state of its own. A field is set only
// when its control takes part: a date with its box ticked, a verdict with data behind it, attempts
// and station while their controls are not hidden. A filter that the user cannot see therefore
// never narrows the list.
RunFilter HistoryWindow::CurrentFilter() const {
  RunFilter filter;
  filter.dutSerialPart = DutFilter->text().trimmed();
  if (FromCheck->isChecked()) filter.fromUtc = FromDayStartUtc(FromDate->date());
  if (ToCheck->isChecked()) filter.toUtc = ToDayEndUtc(ToDate->date());
  const QVariant verdict = VerdictFilter->currentData();
  if (verdict.isValid()) filter.verdict = static_cast<RunVerdict>(verdict.toInt());
  filter.procedureName = ProcedureFilter->text().trimmed();
  filter.firstAttemptsOnly = !FirstAttemptsCheck->isHidden() && FirstAttemptsCheck->isChecked();
  if (!StationFilter->isHidden()) {
    const QString station = StationFilter->currentText().trimmed();
    if (station != historytext::kAllStations) filter.hostName = station;
  }
  return filter;
}

void HistoryWindow::ApplyFilter() {
  // The timer may still be running when Enter or another control applies the filter. Stopping it
  // keeps the same filter from being applied a second time a moment later.
  typingPause_.stop();
  model_->SetFilter(CurrentFilter());
}

// The station check is only queued here, so the filter below goes by the choice as it is shown
// now. If the answer then changes that choice while a station is selected, the check applies the
// filter once more.
void HistoryWindow::Refresh() {
  ShowStationFilterWhenShared();
  ApplyFilter();
}

void HistoryWindow::ShowCount() {
  const int count = model_->rowCount();
  CountLabel->setText(count == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(count));
  // A store problem stays in view until the model reports an empty message. Otherwise each new
  // count puts the store's notice back, which also replaces an older "exported to" message.
  if (storeProblem_.isEmpty()) StatusLabel->setText(notice_);
}

// Turns the selection into distinct row numbers and reads them from the bottom up. Ranges 2-4 and
// 4-5 give rows 2, 3, 4, 5 and so the ids of rows 5, 4, 3, 2. That is oldest first while the list
// is sorted newest first; under another sorting it is simply the list reversed. A row for which
// the model has no summary is left out, so there can be fewer ids than selected rows.
std::vector<qint64> HistoryWindow::SelectedRunIds() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : RunList->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<qint64> ids;
  ids.reserve(rows.size());
  // The list is newest first; exports go oldest first.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    if (const std::optional<RunSummary> run = model_->SummaryNow(*row)) ids.push_back(run->id);
  return ids;
}

// Run windows are made as direct children of this window, so the child list itself is the record
// of open runs and no separate one has to be kept in step.
RunWindow* HistoryWindow::FindRunWindow(qint64 runId) const {
  for (RunWindow* window : findChildren<RunWindow*>(QString(), Qt::FindDirectChildrenOnly))
    if (window->RunId() == runId) return window;
  return nullptr;
}

// Goes by the current row, not the selection: with five rows selected, one run opens.
void HistoryWindow::OpenCurrentRun() {
  const QModelIndex current = RunList->currentIndex();
  if (!current.isValid()) return;
  if (const std::optional<RunSummary> run = model_->SummaryNow(current.row())) OpenRun(run->id);
}

// A run that already has a window is brought forward without reading the store again. Otherwise
// the run is loaded while the caller waits. Null comes back after a warning, either with the
// store's own message or, when the read went well but found nothing, with the "not found" text.
RunWindow* HistoryWindow::OpenRun(qint64 runId) {
  RunWindow* window = FindRunWindow(runId);
  if (!window) {
    StoreStatus status;
    const std::optional<StoredRun> run =
        reader_->Call([&](ResultStore& store) { return store.LoadRun(runId, &status); });
    if (!status.ok || !run) {
      dialogs_.ShowWarning(status.ok ? historytext::kRunNotFound.arg(runId) : status.message,
                           context_.caption);
      return nullptr;
    }
    window = new RunWindow(*run, this);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// True means "go on": at once when nothing exists at the path, otherwise only after the user
// agrees.
bool HistoryWindow::ConfirmOverwrite(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  return dialogs_.AskOkCancel(runtext::kOverwrite, context_.caption);
}

// CSV and JSON put all selected runs into one file. A result file from here holds a single run, so
// several runs go to ExportResultFiles, which asks for a folder instead of a name. An empty
// selection gets a warning, a cancelled dialog ends quietly.
void HistoryWindow::ExportSelected(ExportFormat format) {
  const std::vector<qint64> ids = SelectedRunIds();
  if (ids.empty()) {
    dialogs_.ShowWarning(historytext::kNothingSelected, context_.caption);
    return;
  }
  QString title = historytext::kExportCsvTitle;
  QString filter = historytext::kCsvFilter;
  QString suffix = QStringLiteral("csv");
  if (format == ExportFormat::Json) {
    title = historytext::kExportJsonTitle;
    filter = historytext::kJsonFilter;
    suffix = QStringLiteral("json");
  } else if (format == ExportFormat::ResultFile) {
    title = historytext::kExportResultTitle;
    filter = historytext::kResultFilter;
    suffix = QStringLiteral("txt");
  }
  if (format == ExportFormat::ResultFile && ids.size() > 1) {
    ExportResultFiles(ids);
    return;
  }
  // Named by run number: a DUT serial is outside input and never becomes a path.
  const QString proposedName = ids.size() == 1 ? QStringLiteral("Run_%1").arg(ids.front())
                                               : QStringLiteral("Runs_%1").arg(ids.size());
  const QString proposed = ExportPath(QDir(context_.resultDir).filePath(proposedName), format);
  const QString chosen = dialogs_.AskSaveFileName(title, proposed, filter, suffix);
  if (chosen.isEmpty()) return;
  if (!ConfirmOverwrite(chosen)) return;
  const QString path = ExportPath(chosen, format);
  // ExportPath can turn the chosen name into a different one, which the user has not been asked
  // about yet. When it does, the file that is really written gets its own question.
  if (path != chosen && !ConfirmOverwrite(path)) return;

  // The clock is read once, here, so whatever is written in this export carries the same time. The
  // lambda below may capture locals by reference because Call does not return before it has
  // finished.
  const ResultFileContext fileContext{clock(), context_.versionText, context_.exeDateText};
  const ExportOutcome outcome =
      reader_->Call([&](ResultStore& store) { return ExportRuns(store, ids, format, path, fileContext); });
  if (!outcome.ok) {
    dialogs_.ShowWarning(outcome.message, context_.caption);
    return;
  }
  // Both values go into one arg() call, which replaces the markers in a single pass, so a "%1" or
  // "%2" inside the path stays as it is.
  StatusLabel->setText(QStringLiteral("%1 exported to %2")
                           .arg(ids.size() == 1 ? QStringLiteral("1 run")
                                                : QStringLiteral("%1 runs").arg(ids.size()),
                                QDir::toNativeSeparators(path)));
}

// One result file per run, each named by its run number, into one folder.
void HistoryWindow::ExportResultFiles(const std::vector<qint64>& ids) {
  const QString folder = dialogs_.AskFolder(historytext::kExportFolderTitle, context_.resultDir);
  if (folder.isEmpty()) return;
  // All questions come before the first file is written: one refusal ends the export with the
  // folder untouched, not half filled.
  for (const qint64 id : ids) {
    const QString path = QDir(folder).filePath(PerRunResultFileName(id));
    if (!ConfirmOverwrite(path)) return;
  }
  const ResultFileContext fileContext{clock(), context_.versionText, context_.exeDateText};
  QStringList written;
  const ExportOutcome outcome = reader_->Call(
      [&](ResultStore& store) { return ExportResultFilePerRun(store, ids, folder, fileContext, &written); });
  // A failure part of the way through can leave some files written. The warning and the count are
  // therefore independent, and both may be shown for the same export.
  if (!outcome.ok) dialogs_.ShowWarning(outcome.message, context_.caption);
  if (!written.isEmpty())
    StatusLabel->setText(QStringLiteral("%1 result files written to %2")
                             .arg(written.size())
                             .arg(QDir::toNativeSeparators(folder)));
}

// A certificate from the history was issued when its run ended: this is a
// later print of it, and says so on every page.
ReportSettings HistoryWindow::ReprintSettings() const {
  // Works on a copy, so the mark for a later print never gets into the settings the window was
  // opened with.
  ReportSettings settings = context_.report;
  settings.reprint = true;
  return settings;
}

// All or nothing: if the third of five runs cannot be loaded, the two already read are dropped and
// the list comes back empty. Callers take an empty list as "already explained to the user" and
// just return. Every run is held in memory at once, which counts for a large selection.
std::vector<StoredRun> HistoryWindow::LoadSelectedRuns() {
  const std::vector<qint64> ids = SelectedRunIds();
  if (ids.empty()) {
    dialogs_.ShowWarning(historytext::kNothingSelected, context_.caption);
    return {};
  }
  std::vector<StoredRun> runs;
  runs.reserve(ids.size());
  for (const qint64 id : ids) {
    StoreStatus status;
    std::optional<StoredRun> run = reader_->Call([&](ResultStore& store) { return store.LoadRun(id, &status); });
    // A missing run decides here, and the status only picks the words: with an ok status the run
    // is gone from the store, otherwise the store's message says what went wrong.
    if (!run) {
      dialogs_.ShowWarning(status.ok ? QStringLiteral("Run %1 is no longer in %2")
                                           .arg(id)
                                           .arg(QDir::toNativeSeparators(location_))
                                     : status.message,
                           context_.caption);
      return {};
    }
    runs.push_back(std::move(*run));
  }
  return runs;
}

// Writes the selected runs into one PDF that the user names. One run proposes a name made from its
// DUT serial and start time, three runs propose "Reports_3.pdf". The runs are loaded before the
// dialog opens, so a run that cannot be read is reported before a name is asked for.
void HistoryWindow::ReportSelected() {
  const std::vector<StoredRun> runs = LoadSelectedRuns();
  if (runs.empty()) return;
  const QString proposedName =
      runs.size() == 1 ? ReportFileName(runs.front().opening.dutSerial,
                                        runs.front().opening.startedUtc,
                                        context_.report.timeZone)
                       : QStringLiteral("Reports_%1.pdf").arg(runs.size());
  const QString folder = context_.reportsDir.isEmpty() ? context_.resultDir : context_.reportsDir;
  // The folder is made before the dialog, so that the dialog has an existing place to start in.
  QDir().mkpath(folder);
  const QString chosen =
      dialogs_.AskSaveFileName(QStringLiteral("Save Report"), QDir(folder).filePath(proposedName),
                               QStringLiteral("PDF(*.pdf)"), QStringLiteral("pdf"));
  if (chosen.isEmpty()) return;
  if (!ConfirmOverwrite(chosen)) return;
  const ReportStatus status = WriteRunReport(chosen, runs, ReprintSettings());
  if (!status.ok) {
    dialogs_.ShowWarning(status.message, context_.caption);
    return;
  }
  // A report can be written and still carry a warning, so this is shown on the way to the success
  // message and does not end the method.
  if (!status.warning.isEmpty()) dialogs_.ShowWarning(status.warning, context_.caption);
  StatusLabel->setText(QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(chosen)));
}

// Asks for neither a name nor a folder: the files go to the reports folder, or to the result
// folder when none is set. Error, warning and count are shown independently, since some reports
// may have been written before one failed.
void HistoryWindow::ReportEachSelected() {
  const std::vector<StoredRun> runs = LoadSelectedRuns();
  if (runs.empty()) return;
  const QString folder = context_.reportsDir.isEmpty() ? context_.resultDir : context_.reportsDir;
  QStringList written;
  const ReportStatus status = WriteRunReportPerRun(folder, runs, ReprintSettings(), &written);
  if (!status.ok) dialogs_.ShowWarning(status.message, context_.caption);
  if (!status.warning.isEmpty()) dialogs_.ShowWarning(status.warning, context_.caption);
  if (!written.isEmpty())
    StatusLabel->setText(QStringLiteral("%1 report(s) written to %2")
                             .arg(written.size())
                             .arg(QDir::toNativeSeparators(folder)));
}

void HistoryWindow::PrintSelected() {
  const std::vector<StoredRun> runs = LoadSelectedRuns();
  if (runs.empty()) return;
  ReportStatus status;
  if (PrintRunReports(this, runs, ReprintSettings(), &status)) {
    StatusLabel->setText(QStringLiteral("%1 report(s) sent to the printer").arg(runs.size()));
    return;
  }
  // False with a status that is still ok means nothing was printed and there is nothing to report,
  // so the method ends without a message.
  if (!status.ok) dialogs_.ShowWarning(status.message, context_.caption);
}

// When `parent` already has a history window, even a closed and hidden one, that window is
// refreshed and the store, dialogs and context passed here are not used. A new window loads its
// list in the constructor and needs no refresh. Without a parent there is nothing to search, so
// each call makes a new window, which the caller has to delete.
HistoryWindow* OpenHistoryWindow(ResultStore& store, Dialogs& dialogs, const HistoryContext& context,
                                 QWidget* parent) {
  HistoryWindow* window =
      parent ? parent->findChild<HistoryWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!window) window = new HistoryWindow(store, dialogs, context, parent);
  else window->Refresh();
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace qvt

namespace qvt {

HistoryWindow* OpenHistoryWindow(const QString& storeUrl, Dialogs& dialogs,
                                 const HistoryContext& context, QWidget* parent,
                                 const PasswordPrompt& prompt) {
  // The search comes before the store is opened, so a second call neither makes another connection
  // nor asks for a password. The window found keeps the store it has, whatever `storeUrl` says.
  if (parent) {
    if (auto* open = parent->findChild<HistoryWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
      open->Refresh();
      open->show();
      open->raise();
      open->activateWindow();
      return open;
    }
  }
  StoreStatus status;
  std::unique_ptr<StoreReader> reader = StoreReader::Open(storeUrl, &status, prompt);
  if (!reader) {
    dialogs.ShowWarning(status.message, context.caption);
    return nullptr;
  }
  auto* window = new HistoryWindow(std::move(reader), dialogs, context, parent);
  // Without a parent nobody else would delete the window, so it deletes itself on closing, and its
  // reader and connection go with it. With a parent it is only hidden, and the next call finds it
  // above.
  if (!parent) window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace qvt

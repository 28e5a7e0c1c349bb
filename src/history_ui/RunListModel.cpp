/*
 * Shows the stored runs as a table while holding only a few pages of them. Setting a filter posts
 * one read that brings the count and the first page, and the table is reset when its answer
 * arrives. After that, drawing a cell looks up the page of its row; a page not held is asked for,
 * the cell stays empty, and dataChanged has it drawn again once the page is in. The number in
 * generation_ ties each posted read to its filter, so answers for an older list are dropped.
 */
#include "history_ui/RunListModel.h"

#include "report/ReportColours.h"
#include "run_ui/RunColours.h"

#include <QBrush>

#include <algorithm>

namespace qvt {

namespace {

// Indexed by Column, so the order here must follow that enum.
constexpr const char* kHeaders[RunListModel::kColumnCount] = {"Date", "DUT", "Operator",
                                                              "Procedure", "Model", "Verdict"};

}  // namespace

RunListModel::RunListModel(StoreReader& reader, QObject* parent)
    : QAbstractTableModel(parent), reader_(reader) {}

void RunListModel::SetFilter(const RunFilter& asked) {
  // The order is the list's own: a new filter keeps the column sorted by.
  RunFilter filter = asked;
  filter.sortBy = sortBy_;
  filter.ascending = ascending_;
  asked_ = filter;
  // Raising the number outdates the reads still queued, page reads of the list now shown included:
  // with 4 shown and 5 asked for, a page read posted under 4 finds 5 and leaves the store alone.
  const int generation = ++*generation_;
  counting_ = true;
  struct CountRead {
    int count = 0;
    PageRead first;
  };
  // The read captures the shared pointer, not the model, so the counter stays alive for a read
  // that outlasts the model.
  reader_.Post(
      [filter, generation, latest = generation_](ResultStore& store) {
        CountRead counted;
        if (*latest != generation) {
          counted.first.skipped = true;
          return counted;
        }
        counted.count = std::max(0, store.CountRuns(filter, &counted.first.status));
        // The page is read only when the count succeeded and found something. Both share one
        // status, so a failed page read also ends as an empty list with its message reported.
        if (counted.first.status.ok && counted.count > 0)
          counted.first.runs = store.FindRuns(filter, 0, kPageSize, &counted.first.status);
        return counted;
      },
      this,
      [this, filter, generation](CountRead counted) {
        // Checked a second time because a newer filter may have been set while the store was
        // reading. counting_ then stays true for the newer answer to clear.
        if (counted.first.skipped || generation != *generation_) return;
        beginResetModel();
        filter_ = filter;
        shownGeneration_ = generation;
        pages_.clear();
        // Answers for the old list return before they erase their page number. A number left here
        // would keep that page from ever being asked for under the new filter.
        pagesAsked_.clear();
        count_ = counted.first.status.ok ? counted.count : 0;
        if (counted.first.status.ok && count_ > 0) Keep(0, std::move(counted.first.runs));
        counting_ = false;
        endResetModel();
        // Reported after the reset has ended, so a slot that reads the model finds the new rows in
        // place.
        Report(counted.first.status);
        emit Counted(count_);
      });
}

// Success counts as an empty text, so one comparison with the last text sent both silences a
// repeated message and lets the first success after a fault through to clear it.
void RunListModel::Report(const StoreStatus& status) const {
  const QString problem = status.ok ? QString() : status.message;
  if (problem == problem_) return;
  problem_ = problem;
  emit const_cast<RunListModel*>(this)->StoreProblem(problem);
}

// Makes room by dropping the page with the smallest lastUse: with eight held, a ninth pushes out
// the one looked at longest ago. A pointer from PageOf may therefore dangle after this call.
void RunListModel::Keep(int page, std::vector<RunSummary> runs) const {
  if (pages_.size() >= static_cast<std::size_t>(kPagesKept)) {
    auto oldest = std::min_element(pages_.begin(), pages_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    pages_.erase(oldest);
  }
  pages_[page] = Page{std::move(runs), ++useClock_};
}

void RunListModel::AskForPage(int page) const {
  // Drawing one row looks up the same page for several cells; only the first lookup posts a read,
  // until the answer takes the number out again.
  if (!pagesAsked_.insert(page).second) return;
  // Pages of the filter shown; none once a newer one is being counted.
  const int generation = shownGeneration_;
  reader_.Post(
      [filter = filter_, page, generation, latest = generation_](ResultStore& store) {
        PageRead read;
        read.skipped = *latest != generation;
        if (!read.skipped) read.runs = store.FindRuns(filter, page * kPageSize, kPageSize, &read.status);
        return read;
      },
      const_cast<RunListModel*>(this),
      [this, page, generation](PageRead read) {
        // Compared with the list shown, not the latest filter asked for: a page read before a
        // newer filter was set still fits the rows on screen until the reset.
        if (read.skipped || generation != shownGeneration_) return;
        // Taken out before the status is looked at, so that a failed page can be asked for again.
        pagesAsked_.erase(page);
        Report(read.status);
        if (!read.status.ok) return;  // asked again when the row is drawn again
        Keep(page, std::move(read.runs));
        const int first = page * kPageSize;
        // The last page may be short: with 250 runs, page 2 covers rows 200 to 249, not 299.
        const int last = std::min(count_, first + kPageSize) - 1;
        if (last >= first)
          emit const_cast<RunListModel*>(this)->dataChanged(index(first, 0), index(last, kColumnCount - 1));
      });
}

const RunListModel::Page* RunListModel::PageOf(int row) const {
  if (row < 0 || row >= count_) return nullptr;
  const int page = row / kPageSize;
  auto found = pages_.find(page);
  if (found == pages_.end()) {
    AskForPage(page);
    return nullptr;
  }
  // Each lookup renews the page, which keeps the pages being drawn from being the oldest when Keep
  // needs room.
  found->second.lastUse = ++useClock_;
  return &found->second;
}

std::optional<RunSummary> RunListModel::SummaryNow(int row) {
  if (row < 0 || row >= count_) return std::nullopt;
  const int page = row / kPageSize;
  if (pages_.find(page) == pages_.end()) {
    StoreStatus status;
    // The lambda writes to the local status by reference, which relies on Call returning only
    // after the read is done.
    std::vector<RunSummary> runs = reader_.Call([&, filter = filter_](ResultStore& store) {
      return store.FindRuns(filter, page * kPageSize, kPageSize, &status);
    });
    Report(status);
    if (!status.ok) return std::nullopt;
    Keep(page, std::move(runs));
  }
  // The page is held by now, so this lookup posts nothing. It can still come back empty when the
  // page is shorter than the count promised.
  return SummaryAt(row);
}

std::optional<RunSummary> RunListModel::SummaryAt(int row) const {
  const Page* page = PageOf(row);
  if (!page) return std::nullopt;
  // Row 250 is entry 50 of page 2.
  const std::size_t index = static_cast<std::size_t>(row % kPageSize);
  // Runs added or removed since the count shift the pages; a row past the
  // end of a short page shows empty until the next refresh.
  if (index >= page->runs.size()) return std::nullopt;
  return page->runs[index];
}

int RunListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int RunListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString RunListModel::DateText(const QDateTime& utc) {
  return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

QVariant RunListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Other roles are turned away before the run is looked up, so that a question about a font or
  // tooltip never causes a page read. Alignment is answered first for the same reason.
  if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::ForegroundRole &&
      role != Qt::TextAlignmentRole)
    return {};
  if (role == Qt::TextAlignmentRole)
    return index.column() == kVerdict ? QVariant::fromValue(Qt::AlignCenter)
                                      : QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  const std::optional<RunSummary> run = SummaryAt(index.row());
  if (!run) return {};
  if (index.column() == kVerdict && role != Qt::DisplayRole) {
    // As the certificate colours a verdict: a stopped, unfinished or
    // errored run is no failure of the device.
    if (role == Qt::ForegroundRole) return QBrush(runcolour::kVerdictText);
    switch (run->verdict) {
      case RunVerdict::Pass: return QBrush(reportcolour::kPass);
      case RunVerdict::Stop: return QBrush(reportcolour::kStop);
      case RunVerdict::Incomplete: return QBrush(reportcolour::kIncomplete);
      case RunVerdict::Error: return QBrush(reportcolour::kError);
      // Fail leaves the switch for the colour below, which also serves a stored value that matches
      // no case.
      case RunVerdict::Fail: break;
    }
    return QBrush(runcolour::kVerdictNotPass);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kDate:
      return DateText(run->startedUtc);
    case kDut:
      return run->dutSerial;
    case kOperator:
      return run->operatorName;
    case kProcedure:
      return run->procedureName;
    case kModel:
      return run->model;
    case kVerdict:
      return RunVerdictText(run->verdict);
    default:
      return {};
  }
}

void RunListModel::sort(int column, Qt::SortOrder order) {
  // Indexed by column, so the keys must stay in the order of Column.
  static constexpr RunSortKey kKeys[kColumnCount] = {RunSortKey::Started,   RunSortKey::DutSerial,
                                                     RunSortKey::Operator,  RunSortKey::Procedure,
                                                     RunSortKey::Model,     RunSortKey::Verdict};
  if (column < 0 || column >= kColumnCount) return;
  sortBy_ = kKeys[column];
  ascending_ = order == Qt::AscendingOrder;
  // Uses asked_ rather than filter_, so sorting while a new filter is still being counted does not
  // bring the old one back. SetFilter copies its argument before assigning asked_, so passing the
  // member itself works.
  SetFilter(asked_);  // the list is read again, in the new order, when the store answers
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromLatin1(kHeaders[section]);
}

}  // namespace qvt

#pragma once
// The runs of the store, newest first, as a table the view pages through:
// the model knows only how many runs match and holds a few pages of them,
// the ones last looked at. A store of a million runs costs a count and the
// rows on screen. Every read goes to the store's reader thread: the list
// shows what it has and fills in the rest as it arrives, so a slow store
// never freezes the window.

#include "history/StoreReader.h"
#include "store/ResultStore.h"

#include <QAbstractTableModel>

#include <map>
#include <optional>
#include <set>

namespace qvt {

class RunListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kDate, kDut, kOperator, kProcedure, kModel, kVerdict, kColumnCount };
  static constexpr int kPageSize = 100;
  static constexpr int kPagesKept = 8;

  explicit RunListModel(StoreReader& reader, QObject* parent = nullptr);

  // Counts the runs that match, with the first page; the list changes to
  // them when they arrive (Counted), and a filter set before that replaces
  // this one unread.
  void SetFilter(const RunFilter& filter);
  const RunFilter& Filter() const { return filter_; }
  void Refresh() { SetFilter(filter_); }
  // Whether the count of the latest filter is still awaited.
  bool Counting() const { return counting_; }

  // The run shown in `row` when its page is held; else its page is asked for
  // and the row fills in when it arrives.
  std::optional<RunSummary> SummaryAt(int row) const;
  // The same, waiting for the page when it is not held (what a selection exports).
  std::optional<RunSummary> SummaryNow(int row);
  int PagesHeld() const { return static_cast<int>(pages_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Sorted by the store, over every run that matches, not only those held.
  void sort(int column, Qt::SortOrder order) override;

  // Local time, as the operator reads a date.
  static QString DateText(const QDateTime& utc);

 signals:
  // The runs of the latest filter are counted and the list shows them.
  void Counted(int count);
  // A read failed (once per fault, until a read succeeds again), or an empty
  // text when reads work again.
  void StoreProblem(const QString& message);

 private:
  struct Page {
    std::vector<RunSummary> runs;
    quint64 lastUse = 0;
  };
  struct PageRead {
    std::vector<RunSummary> runs;
    StoreStatus status;
    bool skipped = false;  // a newer filter came first
  };
  const Page* PageOf(int row) const;
  void Keep(int page, std::vector<RunSummary> runs) const;
  void AskForPage(int page) const;
  void Report(const StoreStatus& status) const;

  StoreReader& reader_;
  RunFilter filter_;
  RunFilter asked_;  // the latest filter asked for, shown or still being read
  RunSortKey sortBy_ = RunSortKey::Started;
  bool ascending_ = false;
  int count_ = 0;
  bool counting_ = false;
  // Which filter a read belongs to: a read for an older one is dropped.
  std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
  int shownGeneration_ = 0;  // the one filter_ and the pages belong to
  mutable std::map<int, Page> pages_;
  mutable std::set<int> pagesAsked_;
  mutable quint64 useClock_ = 0;
  mutable QString problem_;
};

}  // namespace qvt

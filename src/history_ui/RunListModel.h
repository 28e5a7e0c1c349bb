#pragma once
// The runs of the store, newest first, as a table the view pages through:
// the model knows only how many runs match and holds a few pages of them,
// the ones last looked at. A store of a million runs costs a count and the
// rows on screen.

#include "store/ResultStore.h"

#include <QAbstractTableModel>

#include <map>
#include <optional>

namespace qvt {

class RunListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kDate, kDut, kOperator, kProcedure, kModel, kVerdict, kColumnCount };
  static constexpr int kPageSize = 100;
  static constexpr int kPagesKept = 8;

  explicit RunListModel(ResultStore& store, QObject* parent = nullptr);

  // Counts the runs that match and forgets every page held.
  void SetFilter(const RunFilter& filter);
  const RunFilter& Filter() const { return filter_; }
  void Refresh() { SetFilter(filter_); }

  // The run shown in `row`, reading its page when it is not held.
  std::optional<RunSummary> SummaryAt(int row) const;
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
  // A read failed (once per fault, until a read succeeds again), or an empty
  // text when reads work again.
  void StoreProblem(const QString& message);

 private:
  struct Page {
    std::vector<RunSummary> runs;
    quint64 lastUse = 0;
  };
  const Page* PageOf(int row) const;
  void Report(const StoreStatus& status) const;

  ResultStore& store_;
  RunFilter filter_;
  int count_ = 0;
  mutable std::map<int, Page> pages_;
  mutable quint64 useClock_ = 0;
  mutable QString problem_;
};

}  // namespace qvt

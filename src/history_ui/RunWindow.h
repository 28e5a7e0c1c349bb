#pragma once
// One stored run: what it is on record as (device, operator, station,
// instrument, procedure, times, verdict) above its rows in the result grid,
// with the grid's 20 columns and colours.

#include "run/ResultTable.h"
#include "run/RunRecord.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace qvt {

class ResultGridModel;
class ResultGridView;

class RunWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit RunWindow(const StoredRun& run, QWidget* parent = nullptr);
  ~RunWindow() override;

  qint64 RunId() const { return runId_; }
  const ResultTable& Results() const { return *table_; }
  ResultGridView* Grid() const { return grid_; }

  // The lines above the grid, one "Name: value" per field.
  static QString RunDescription(const StoredRun& run);

 private:
  qint64 runId_ = 0;
  std::unique_ptr<ResultTable> table_;
  ResultGridModel* model_ = nullptr;
  ResultGridView* grid_ = nullptr;
};

}  // namespace qvt

#pragma once
// The result grid: black, lime bold text, white lines, a two-line caption over
// the measured columns. The run control decides which row is highlighted;
// the operator's clicks and arrow keys are handed to it.

#include <QHeaderView>
#include <QTableView>

#include <functional>

namespace qvt {

// Draws "Measure" over " Volt/Current  Current/Res.   Time" across columns 16 to 18.
class MeasureCaptionHeader final : public QHeaderView {
  Q_OBJECT
 public:
  explicit MeasureCaptionHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ResultGridView final : public QTableView {
  Q_OBJECT
 public:
  explicit ResultGridView(QWidget* parent = nullptr);

  // Applies the column widths and row heights; call after setModel.
  void ApplyLayout();
  // Red while a run is active, yellow otherwise.
  void SetRunSelection(bool running);
  bool RunSelection() const { return running_; }
  // Grid row (1 = first data row) becomes current with columns 0 to 18 highlighted.
  void SelectGridRow(int gridRow);
  int CurrentGridRow() const;

  std::function<void(int gridRow, int column, bool leftButton)> onMouseDown;
  std::function<void(int key)> onKeyDown;
  std::function<void(int currentGridRow)> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool running_ = false;
};

}  // namespace qvt

/*
 * Shows the result grid and passes the operator's mouse and key input on through three optional
 * callbacks. The view does not select by itself: SelectGridRow sets the highlight through the
 * selection model, and SetRunSelection sets its colour. Rows are exchanged as grid rows, one more
 * than the model's row, so 0 is free to mean "no row". The header draws its normal sections first
 * and then paints one shared caption over the measured columns.
 */
#include "run_ui/ResultGridView.h"

#include "run/ResultColumns.h"
#include "run_ui/RunColours.h"

#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qvt {

namespace {

QFont GridFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(true);
  return font;
}

}  // namespace

MeasureCaptionHeader::MeasureCaptionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void MeasureCaptionHeader::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  // Without a model the header has no sections, and there would be no positions to ask for.
  if (count() <= kResultTime) return;
  // Viewport positions follow horizontal scrolling, so the caption moves with its columns.
  const int left = sectionViewportPosition(kResultMeasured1);
  const int right = sectionViewportPosition(kResultTime) + sectionSize(kResultTime);
  const QRect area(left, 0, right - left, height());
  QPainter painter(viewport());
  // Covers the separate captions and borders the base class has just drawn for these columns.
  painter.fillRect(area, runcolour::kPanel);
  painter.setPen(runcolour::kGridLines);
  // drawRect draws its right and bottom edges one pixel beyond the given size, hence the shrunk
  // rectangle.
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  painter.setPen(runcolour::kGridText);
  painter.setFont(font());
  const QRect top(area.left(), area.top(), area.width(), area.height() / 2);
  const QRect bottom(area.left(), area.top() + area.height() / 2, area.width(), area.height() / 2);
  painter.drawText(top, Qt::AlignCenter, kMeasureCaptionTop);
  painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, kMeasureCaptionBottom);
}

ResultGridView::ResultGridView(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new MeasureCaptionHeader(this));
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The run control sets the highlight; the operator's clicks only ask for it.
  setSelectionMode(QAbstractItemView::NoSelection);
  setWordWrap(false);
  setFont(GridFont());
  horizontalHeader()->setFont(GridFont());
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setStyleSheet(QStringLiteral(
      "QHeaderView::section { background-color: black; color: rgb(0,255,0); "
      "border: 1px solid white; font-weight: bold; }"));
  setStyleSheet(QStringLiteral("QTableView { gridline-color: white; }"));
  SetRunSelection(false);
}

void ResultGridView::ApplyLayout() {
  QHeaderView* header = horizontalHeader();
  header->setMinimumSectionSize(10);
  // The widths are set per section, and sections exist only once a model is attached; that is why
  // setModel has to come first.
  for (int c = 0; c < kResultColumnCount; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    header->resizeSection(c, kResultColumns[static_cast<std::size_t>(c)].width);
  }
  header->setFixedHeight(kResultHeaderHeight);
  // Uniform fixed rows keep a million-row grid cheap to scroll.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(kResultRowHeight);
  verticalHeader()->setDefaultSectionSize(kResultRowHeight);
}

void ResultGridView::SetRunSelection(bool running) {
  running_ = running;
  QPalette p = palette();
  // All three groups get the same colours, so the grid looks no different when its window is in
  // the background or the page is disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, runcolour::kPanel);
    p.setColor(group, QPalette::Window, runcolour::kPanel);
    p.setColor(group, QPalette::Text, runcolour::kGridText);
    p.setColor(group, QPalette::Highlight,
               running ? runcolour::kSelectionRunning : runcolour::kSelectionIdle);
    p.setColor(group, QPalette::HighlightedText, runcolour::kVerdictText);
  }
  setPalette(p);
  viewport()->update();
}

void ResultGridView::SelectGridRow(int gridRow) {
  // Does nothing without a model or for a row outside it, so a caller may ask for row 1 of a grid
  // that has no data rows.
  if (!model() || !selectionModel()) return;
  const int row = gridRow - 1;
  if (row < 0 || row >= model()->rowCount()) return;
  const QModelIndex first = model()->index(row, 0);
  const QItemSelection range(first, model()->index(row, kLastSelectedColumn));
  // Moves the current cell without touching the selection; the next call then replaces the old
  // highlight in one step. Selecting through the selection model works although the view's own
  // mode is NoSelection, which only restrains the user's input.
  selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
  scrollTo(first);
}

int ResultGridView::CurrentGridRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() + 1 : 0;
}

void ResultGridView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  QTableView::mousePressEvent(event);
  // Runs after the base class has moved the current cell. A press outside the cells is reported as
  // row 0, column 0.
  if (onMouseDown)
    onMouseDown(index.isValid() ? index.row() + 1 : 0, index.isValid() ? index.column() : 0,
                event->button() == Qt::LeftButton);
}

void ResultGridView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (onClick) onClick(CurrentGridRow());
}

void ResultGridView::keyPressEvent(QKeyEvent* event) {
  // The key is reported while the old row is still current; onClick follows once the view has
  // handled the key, so after an arrow key it carries the new row.
  if (onKeyDown) onKeyDown(event->key());
  QTableView::keyPressEvent(event);
  if (onClick) onClick(CurrentGridRow());
}

}  // namespace qvt

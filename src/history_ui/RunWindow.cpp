/*
 * Shows one stored run in a window of its own. The constructor copies the run's rows into a table
 * the window owns, puts the text from RunDescription at the top and lays a grid below it, fed by a
 * model over that table. Of the run itself only the id is kept. The model refers to the table
 * without owning it, which decides the order in which the destructor takes things apart.
 */
#include "history_ui/RunWindow.h"

#include "history/HistoryMessages.h"
#include "history/RunResultTable.h"
#include "history_ui/RunListModel.h"
#include "run_ui/ResultGridModel.h"
#include "run_ui/ResultGridView.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace qvt {

namespace {

QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

QString RunWindow::RunDescription(const StoredRun& run) {
  const RunOpening& o = run.opening;
  QStringList instrumentParts{o.instrument.model, o.instrument.serialNo, o.instrument.firmware};
  // Empty parts go before the join, so a missing serial number leaves no double space, and with
  // all three missing the line shows a dash.
  instrumentParts.removeAll(QString());
  const QString instrument = instrumentParts.join(u' ');
  QStringList lines;
  // The texts are filled in by one call, so a serial number that itself contains "%2" is shown as
  // written. Chained calls would replace it with the next value.
  lines << QStringLiteral("DUT: %1    Operator: %2    Verdict: %3")
               .arg(OrDash(o.dutSerial), OrDash(o.operatorName), RunVerdictText(run.closing.verdict));
  lines << QStringLiteral("Started: %1    Ended: %2    Mode: %3    Loops: %4")
               .arg(OrDash(RunListModel::DateText(o.startedUtc)),
                    OrDash(RunListModel::DateText(run.closing.endedUtc)),
                    o.singleMode ? QStringLiteral("Single") : QStringLiteral("Sequence"))
               .arg(o.loopsSet);
  lines << QStringLiteral("Procedure: %1    File: %2    SHA-256: %3")
               .arg(OrDash(o.procedure.name), OrDash(o.procedure.filePath),
                    OrDash(QString::fromLatin1(o.procedure.sha256Hex)));
  lines << QStringLiteral("Instrument: %1    Station: %2    Program: %3")
               .arg(OrDash(instrument), OrDash(o.station.hostName), OrDash(o.station.programVersion));
  // Only a run loaded under a release (named users) has this line.
  if (!o.release.releasedBy.isEmpty())
    lines << QStringLiteral("Released by: %1    Released: %2")
                 .arg(o.release.releasedBy, OrDash(RunListModel::DateText(o.release.releasedUtc)));
  return lines.join(u'\n');
}

RunWindow::RunWindow(const StoredRun& run, QWidget* parent)
    : QWidget(parent, Qt::Window), runId_(run.id), table_(std::make_unique<ResultTable>()) {
  // Closing deletes the window, so it must be created with new, and a pointer kept to it is dead
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(historytext::kRunWindowTitle.arg(run.id));
  AppendRunRows(*table_, run.rows);

  auto* layout = new QVBoxLayout(this);
  auto* description = new QLabel(RunDescription(run), this);
  description->setObjectName(QStringLiteral("RunDescription"));
  description->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Stored names are free text; as plain text, characters such as "<" are shown and not read as
  // markup.
  description->setTextFormat(Qt::PlainText);
  layout->addWidget(description);

  grid_ = new ResultGridView(this);
  grid_->setObjectName(QStringLiteral("RunResultGrid"));
  model_ = new ResultGridModel(*table_, grid_);
  grid_->setModel(model_);
  grid_->ApplyLayout();
  layout->addWidget(grid_, 1);

  // Both frame edges and a vertical scroll bar are added to the column widths, so that the bar
  // does not cover part of the last column.
  int gridWidth = 2 * grid_->frameWidth() + grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (const ResultColumnInfo& column : kResultColumns) gridWidth += column.width;
  grid_->setMinimumWidth(gridWidth);
  resize(gridWidth + 24, 520);
}

// The model observes the table: it goes first.
RunWindow::~RunWindow() {
  // Without these steps table_, a member, would be destroyed before the QWidget base deletes the
  // grid and the model that is its child. The grid lets go of the model first, so it never holds a
  // deleted one.
  grid_->setModel(nullptr);
  delete model_;
  model_ = nullptr;
}

}  // namespace qvt

/*
 * Shows audit entries in a read-only table that can be filtered and printed. The constructor
 * checks the chain on the entries in the order given, then sorts them newest first and fills the
 * table once. From then on the table is what the other methods work on: ApplyFilter hides rows,
 * and PrintableHtml collects the rows still visible, which Print sends to the printer. The window
 * keeps its own copy of the entries, so records made later do not show up in it.
 */
#include "access_ui/AuditTrailWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace qvt {

namespace {
// The columns, in the order Cells returns its values. The two lists must change together, as the
// table takes its width from this one.
const QStringList kHeaders{QStringLiteral("Time (UTC)"), QStringLiteral("Station"), QStringLiteral("User"),
                           QStringLiteral("Event"),      QStringLiteral("Object"),  QStringLiteral("Old"),
                           QStringLiteral("New"),        QStringLiteral("Reason")};

// Times are turned to UTC and written with year first and milliseconds, so entries within one
// second can still be told apart, and a filter such as "2024-05" finds a month.
QStringList Cells(const AuditEntry& e) {
  return {e.utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), e.station, e.userId, e.event,
          e.object, e.oldValue, e.newValue, e.reason};
}
}  // namespace

AuditTrailWindow::AuditTrailWindow(std::vector<AuditEntry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
  setWindowTitle(kTitle);
  setObjectName(QStringLiteral("AuditTrailWindow"));
  resize(1100, 600);
  // Has to come before the sort: the chain links each entry to the one before it, so a reordered
  // list would look broken.
  const ChainCheck check = VerifyAuditChain(entries_);
  // Newest first for reading; the check walked them in chain order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const AuditEntry& a, const AuditEntry& b) { return a.utc > b.utc; });

  filterEdit = new QLineEdit(this);
  filterEdit->setPlaceholderText(QStringLiteral("Filter: user, event, object, value ..."));
  printButton = new QPushButton(QStringLiteral("Print..."), this);
  chainLabel = new QLabel(this);
  // PrintableHtml prints this text as well, so the verdict also stands on paper.
  chainLabel->setText(check.fault == ChainFault::None
                          ? QStringLiteral("Chain unbroken: %1 entries.").arg(check.entries)
                          : QStringLiteral("Chain broken at %1").arg(check.message));
  if (check.fault != ChainFault::None) chainLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));

  // Every cell gets an item in the loop below. ApplyFilter and PrintableHtml rely on that, as they
  // use item() without a null test.
  table = new QTableWidget(int(entries_.size()), kHeaders.size(), this);
  table->setHorizontalHeaderLabels(kHeaders);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  for (int row = 0; row < int(entries_.size()); ++row) {
    const QStringList cells = Cells(entries_[std::size_t(row)]);
    for (int column = 0; column < cells.size(); ++column)
      table->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);

  auto* top = new QHBoxLayout;
  top->addWidget(filterEdit, 1);
  top->addWidget(printButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table, 1);
  layout->addWidget(chainLabel);
  connect(filterEdit, &QLineEdit::textChanged, this, &AuditTrailWindow::ApplyFilter);
  connect(printButton, &QPushButton::clicked, this, &AuditTrailWindow::Print);
}

// A row stays when any one column contains the text, in upper or lower case. An empty text shows
// all rows again. The text is one phrase, so "ann login" does not match the two words in separate
// columns.
void AuditTrailWindow::ApplyFilter(const QString& text) {
  for (int row = 0; row < table->rowCount(); ++row) {
    bool match = text.isEmpty();
    for (int column = 0; !match && column < table->columnCount(); ++column)
      match = table->item(row, column)->text().contains(text, Qt::CaseInsensitive);
    table->setRowHidden(row, !match);
  }
}

QString AuditTrailWindow::PrintableHtml() const {
  // The chain line speaks of all entries, even when the filter lets only some rows through. Cell
  // and label texts are escaped, so a value such as "<b>" prints as typed and does not become
  // markup.
  QString html = QStringLiteral("<h3>%1</h3><p>%2</p><table border=1 cellspacing=0 cellpadding=2><tr>")
                     .arg(kTitle, chainLabel->text().toHtmlEscaped());
  for (const QString& header : kHeaders) html += QStringLiteral("<th>%1</th>").arg(header);
  html += QStringLiteral("</tr>");
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->isRowHidden(row)) continue;
    html += QStringLiteral("<tr>");
    for (int column = 0; column < table->columnCount(); ++column)
      html += QStringLiteral("<td>%1</td>").arg(table->item(row, column)->text().toHtmlEscaped());
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

void AuditTrailWindow::Print() {
  QPrinter printer;
  printer.setPageOrientation(QPageLayout::Landscape);
  // The dialog writes the user's choices into `printer`, which is why the landscape default is set
  // before it opens.
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  QTextDocument document;
  document.setHtml(PrintableHtml());
  document.print(&printer);
}

}  // namespace qvt

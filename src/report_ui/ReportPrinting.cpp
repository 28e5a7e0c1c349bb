/*
 * Sends certificates to a printer through the same PaintRunReports that draws the PDF.
 * PrintRunReports sets up a printer, lets the operator adjust it in the dialog, then passes it to
 * PrintRunReportsOn, which applies the margins and paints.
 */
#include "report_ui/ReportPrinting.h"

#include "report/ReportPainter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace qvt {

ReportStatus PrintRunReportsOn(QPrinter& printer, const std::vector<StoredRun>& runs,
                               const ReportSettings& settings) {
  if (runs.empty()) return ReportStatus::Failed(QStringLiteral("No run was chosen to print."));
  const QPageLayout report = ReportPageLayout(settings);
  printer.setPageMargins(report.margins(), report.units());
  QPainter painter;
  if (!painter.begin(&printer)) {
    // A printer that prints to a file can have no name, so the message then gives the file.
    const QString name = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
    return ReportStatus::Failed(
        QStringLiteral("The test report could not be printed on \"%1\": the printer did not start.")
            .arg(name));
  }
  PaintRunReports(printer, painter, runs, settings);
  painter.end();
  return ReportStatus::Ok();
}

bool PrintRunReports(QWidget* parent, const std::vector<StoredRun>& runs, const ReportSettings& settings,
                     ReportStatus* status) {
  // Set before the dialog, so a cancel returns false with an Ok status.
  if (status) *status = ReportStatus::Ok();
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so it is only the starting choice and the operator's paper size
  // wins.
  printer.setPageSize(settings.pageSize);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Print test report"));
  if (dialog.exec() != QDialog::Accepted) return false;
  const ReportStatus printed = PrintRunReportsOn(printer, runs, settings);
  if (status) *status = printed;
  return printed.ok;
}

}  // namespace qvt

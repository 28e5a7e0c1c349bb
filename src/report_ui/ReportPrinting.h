#pragma once
// Printing test certificates: the system's print dialog, then the same pages
// as the PDF.

#include "report/ReportSettings.h"
#include "run/RunRecord.h"

#include <vector>

class QPrinter;
class QWidget;

namespace qvt {

// Shows the print dialog over `parent` and prints every run's certificate on
// the printer chosen. False when the operator cancelled or nothing could be
// printed (`status` then says why; a cancel is not a failure).
bool PrintRunReports(QWidget* parent, const std::vector<StoredRun>& runs, const ReportSettings& settings,
                     ReportStatus* status = nullptr);

// Prints on a printer already set up (the dialog's, or a PDF printer in a
// test). The report's margins are applied; paper size and orientation stay
// as chosen.
ReportStatus PrintRunReportsOn(QPrinter& printer, const std::vector<StoredRun>& runs,
                               const ReportSettings& settings);

}  // namespace qvt

#pragma once
// Draws test certificates onto any paged device: a PDF writer or a printer.

#include "report/ReportSettings.h"
#include "run/RunRecord.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringList>

#include <vector>

namespace qvt {

// The page layout every report uses: `settings.pageSize`, portrait, 12 mm margins.
QPageLayout ReportPageLayout(const ReportSettings& settings);

// One certificate per run, each starting on a fresh page; a long table goes
// on over further pages with its head repeated. `painter` is active on
// `device`. Returns the number of pages drawn. `undrawableFields` gets the
// fields with characters no installed font can draw ("operator (…)").
// `digests`, when given, are the runs' record digests already computed.
int PaintRunReports(QPagedPaintDevice& device, QPainter& painter, const std::vector<StoredRun>& runs,
                    const ReportSettings& settings, QStringList* undrawableFields = nullptr,
                    const std::vector<QByteArray>* digests = nullptr);

}  // namespace qvt

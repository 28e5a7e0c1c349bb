#pragma once
// Writing test certificates as PDF files. Needs a QGuiApplication (fonts);
// a headless program can run on the "offscreen" platform.

#include "report/ReportSettings.h"
#include "run/RunRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qvt {

// One PDF at `path` with one certificate per run, each from a fresh page.
// The file appears complete or not at all; an existing file is replaced only
// by a complete report.
ReportStatus WriteRunReport(const QString& path, const std::vector<StoredRun>& runs,
                            const ReportSettings& settings);

// One PDF per run in `folder` (created if missing), named by ReportFileName;
// two runs of one batch that would share a name get "_2", "_3", ...
// Stops at the first file that cannot be written; `written` lists the files
// that were.
ReportStatus WriteRunReportPerRun(const QString& folder, const std::vector<StoredRun>& runs,
                                  const ReportSettings& settings, QStringList* written = nullptr);

}  // namespace qvt

#pragma once
// qvt-run export: the stored runs that the History's filters let through,
// written by the History's own export (CSV or JSON) to standard output or
// a file. It reads the store and touches no port.

#include "history/RunExport.h"
#include "store/ResultStore.h"

#include <QString>
#include <QStringList>

namespace qvt::cli {

struct ExportRequest {
  QString storeUrl;  // --store, else QVT_STORE
  RunFilter filter;
  ExportFormat format = ExportFormat::Csv;
  QString outputPath;  // -o; empty: standard output
};

struct ParsedExport {
  ExportRequest request;
  bool help = false;
  QString error;  // empty when the request is usable
};

// `arguments` are those after "export"; `environmentStore` is QVT_STORE.
ParsedExport ParseExportCommandLine(const QStringList& arguments, const QString& environmentStore);

// A --from or --to value: a day (2026-12-21, the operator's local day as
// the History counts it, "to" including that day) or a date and time in
// ISO 8601 (2026-12-21T08:00:00Z; without a zone, local time). Invalid when
// it is neither.
QDateTime ExportFromTime(const QString& text);
QDateTime ExportToTime(const QString& text);

QString ExportUsageText();

// 0 exported, 1 the store could not be read or the output not written,
// kExitUsage for a wrong command line.
int RunExportCommand(const QStringList& arguments);

}  // namespace qvt::cli

#pragma once
// The words and number texts of a test report, apart from how they are laid
// out on the page.

#include "run/RunRecord.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace qvt {

inline const QString kReportProgramTitle = QStringLiteral("QVT-4000 Series");
inline const QString kReportSubtitle = QStringLiteral("Electrical safety test report");
inline const QString kReportProgramName = QStringLiteral("QVT-4000");
// In the verdict cell of a row whose measurement never arrived.
inline const QString kNoReadingText = QStringLiteral("no reading");

// "2025-06-12 14:03:07 UTC+02:00"; "not ended" for a run without an end.
QString ReportTimeText(const QDateTime& when, const QTimeZone& zone);

// Text as it may be drawn: control characters (a scanner's CR, a tab)
// become blanks instead of boxes.
QString PrintableText(const QString& text);

// "Sequence, 3 loops" / "Single, 1 loop".
QString ReportModeText(const RunOpening& opening);

struct RowVerdictCounts {
  int rows = 0;
  int passed = 0;
  int failed = 0;  // FAIL, FAIL(code), and rows whose measurement never arrived
  int stopped = 0;
};
RowVerdictCounts CountRowVerdicts(const std::vector<RunRow>& rows);
// "300 rows: 298 PASS, 2 FAIL, 0 STOP".
QString RowCountsText(const RowVerdictCounts& counts);

enum class CellMark { None, Pass, Fail, Stop };
// How a row's verdict cell is marked, and whether its measured values failed.
CellMark RowMark(const RunRow& row);

// The text of result column `column` as the certificate prints it: the grid's
// text, with every unit in the one spelling ("KV" and "kV" both "kV"); a
// reading as the row carries it.
QString ReportCellText(const RunRow& row, int column);
// Whether the column holds a number with its unit: such a cell may wrap at
// its blank, never inside the unit ("m" / "A").
bool IsValueWithUnitColumn(int column);

}  // namespace qvt

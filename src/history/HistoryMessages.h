#pragma once
// Every text of the history window and its exports.

#include <QString>

namespace qvt::historytext {

inline const QString kWindowTitle = QStringLiteral("History");
inline const QString kRunWindowTitle = QStringLiteral("Run %1");  // the run's number

// Followed by the file name, a line break and the reason.
inline const QString kExportFailed = QStringLiteral("The runs could not be exported to ");
inline const QString kNothingSelected = QStringLiteral("Select the runs to export first.");
inline const QString kRunNotFound = QStringLiteral("Run %1 is no longer in the store.");
inline const QString kFolderNotMade = QStringLiteral("The folder could not be created.");
inline const QString kExportFolderTitle = QStringLiteral("Export Result Files into Folder");

inline const QString kExportCsvTitle = QStringLiteral("Export Runs as CSV");
inline const QString kExportJsonTitle = QStringLiteral("Export Runs as JSON");
inline const QString kExportResultTitle = QStringLiteral("Export Runs as Test Result File");
inline const QString kCsvFilter = QStringLiteral("CSV(*.csv)");
inline const QString kJsonFilter = QStringLiteral("JSON(*.json)");
inline const QString kResultFilter = QStringLiteral("Text(*.txt)");

inline const QString kAllVerdicts = QStringLiteral("All");
inline const QString kAllStations = QStringLiteral("All stations");

}  // namespace qvt::historytext

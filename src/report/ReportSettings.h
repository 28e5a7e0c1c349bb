#pragma once
// What a station decides about its test reports, and the outcome of writing one.

#include <QImage>
#include <QPageSize>
#include <QString>
#include <QTimeZone>

namespace qvt {

struct ReportSettings {
  QString stationTitle;    // empty: the program's own title
  QImage logo;             // null: the program's own mark
  QString programVersion;  // empty: this build's version
  // Times are printed in this zone, with its offset, so a report read
  // elsewhere still says when the device was tested.
  QTimeZone timeZone = QTimeZone::systemTimeZone();
  QPageSize pageSize = QPageSize(QPageSize::A4);
};

// `message` is for the operator: it names the file (or folder) and the reason.
struct ReportStatus {
  bool ok = true;
  QString message;

  static ReportStatus Ok() { return {}; }
  static ReportStatus Failed(QString text) { return {false, std::move(text)}; }
};

}  // namespace qvt

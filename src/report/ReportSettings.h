#pragma once
// What a station decides about its test reports, and the outcome of writing one.

#include <QDateTime>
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
  // When the certificate is issued; invalid: the moment it is drawn.
  QDateTime issuedUtc;
  // A later print of a certificate already issued (from the history): every
  // page says "Reprint of <report id>, issued <date>".
  bool reprint = false;
  // Where the record can be checked, printed with the verify command; empty:
  // the station's own store.
  QString storeHint;
};

// `message` is for the operator: it names the file (or folder) and the reason.
struct ReportStatus {
  bool ok = true;
  QString message;
  // Written, but with something to tell: the fields whose characters no
  // installed font can draw.
  QString warning;

  static ReportStatus Ok() { return {}; }
  static ReportStatus Failed(QString text) { return {false, std::move(text), {}}; }
};

}  // namespace qvt

#include "report/ReportFileName.h"

namespace qvt {

namespace {

bool CannotBeInFileName(QChar c) {
  if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
  switch (c.unicode()) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

QString SafeDutPart(const QString& dutSerial) {
  QString safe;
  safe.reserve(dutSerial.size());
  for (QChar c : dutSerial) safe += CannotBeInFileName(c) ? QChar(u'_') : c;
  // ".." is a step up in a path and a leading dot hides a file; neither
  // belongs in a certificate's name.
  while (safe.contains(QLatin1String(".."))) safe.replace(QLatin1String(".."), QLatin1String("_"));
  safe = safe.trimmed();
  while (safe.startsWith(u'.')) safe.remove(0, 1);
  // Windows drops trailing dots and blanks, so two DUTs would share a name.
  while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' '))) safe.chop(1);
  if (safe.size() > kReportNameDutLength) {
    int keep = kReportNameDutLength;
    if (safe.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    safe.truncate(keep);
  }
  return safe.isEmpty() ? QStringLiteral("NoDUT") : safe;
}

}  // namespace

QString ReportFileName(const QString& dutSerial, const QDateTime& started, const QTimeZone& zone) {
  const QString when = started.isValid()
                           ? started.toTimeZone(zone).toString(QStringLiteral("yyyyMMdd_HHmmss"))
                           : QStringLiteral("NoDate");
  return SafeDutPart(dutSerial) + u'_' + when + QStringLiteral(".pdf");
}

QString NumberedReportFileName(const QString& fileName, int n) {
  if (n <= 1) return fileName;
  QString stem = fileName;
  if (stem.endsWith(QLatin1String(".pdf"))) stem.chop(4);
  return stem + u'_' + QString::number(n) + QStringLiteral(".pdf");
}

}  // namespace qvt

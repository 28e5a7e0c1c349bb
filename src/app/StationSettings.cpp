/*
 * Reads and writes the station settings through QSettings, with both directions sharing the keys
 * below. Text is trimmed both ways, so spaces around a value typed into the settings file by hand
 * do not count.
 */
#include "app/StationSettings.h"

#include "link/PacingSession.h"
#include "store/StoreUrl.h"

namespace qvt {

namespace {
// These names are the stored format: renaming one makes values saved under the old name read as
// missing.
const QString kAskDutSerial = QStringLiteral("station/askDutSerialAtStart");
const QString kStationName = QStringLiteral("station/name");
const QString kOperatorName = QStringLiteral("station/operator");
const QString kReportAtRunEnd = QStringLiteral("report/atRunEnd");
const QString kReportTitle = QStringLiteral("report/title");
const QString kReportLogo = QStringLiteral("report/logo");
const QString kReplyPacing = QStringLiteral("pacing/reply");
}  // namespace

// A missing key reads as off or as empty text, so a first start needs no settings file.
StationSettings LoadStationSettings(QSettings& settings) {
  StationSettings station;
  station.askDutSerialAtStart = settings.value(kAskDutSerial, false).toBool();
  station.stationName = settings.value(kStationName).toString().trimmed();
  station.operatorName = settings.value(kOperatorName).toString().trimmed();
  station.reportAtRunEnd = settings.value(kReportAtRunEnd, false).toBool();
  station.reportTitle = settings.value(kReportTitle).toString().trimmed();
  station.reportLogoPath = settings.value(kReportLogo).toString().trimmed();
  station.serverUrl = settings.value(kStoreSettingKey).toString().trimmed();
  station.replyPacing = settings.value(kReplyPacing, false).toBool();
  station.describedPacingOnly = DescribedPacingOnlySerials(settings);
  return station;
}

void SaveStationSettings(QSettings& settings, const StationSettings& station) {
  settings.setValue(kAskDutSerial, station.askDutSerialAtStart);
  settings.setValue(kStationName, station.stationName.trimmed());
  settings.setValue(kOperatorName, station.operatorName.trimmed());
  settings.setValue(kReportAtRunEnd, station.reportAtRunEnd);
  settings.setValue(kReportTitle, station.reportTitle.trimmed());
  settings.setValue(kReportLogo, station.reportLogoPath.trimmed());
  // No server is stored as no key at all, which loads as an empty address.
  if (station.serverUrl.trimmed().isEmpty()) settings.remove(kStoreSettingKey);
  else settings.setValue(kStoreSettingKey, station.serverUrl.trimmed());
  // Written only when on; a missing key loads as off, so removing it loses nothing.
  if (station.replyPacing) settings.setValue(kReplyPacing, true);
  else settings.remove(kReplyPacing);
  SetDescribedPacingOnlySerials(settings, station.describedPacingOnly);
  // Writes out now instead of at some later point, so the settings are kept if the program ends
  // abruptly.
  settings.sync();
}

}  // namespace qvt

/*
 * Moves a station's settings between QSettings and a StationSettings value, with the same keys in
 * both directions. A missing key loads as false, empty text or no entries, so a first start needs
 * no stored settings. Saving either writes such a value out or removes its key, and both load back
 * alike. The calibrations form an array whose begin and end calls must enclose its own keys and no
 * others.
 */
#include "recording/StationSettings.h"

#include "link/PacingSession.h"
#include "store/StoreUrl.h"

namespace qvt {

namespace {
const QString kAskDutSerial = QStringLiteral("station/askDutSerialAtStart");
const QString kStationName = QStringLiteral("station/name");
const QString kOperatorName = QStringLiteral("station/operator");
const QString kReportAtRunEnd = QStringLiteral("report/atRunEnd");
const QString kReportTitle = QStringLiteral("report/title");
const QString kReportLogo = QStringLiteral("report/logo");
// An array: a serial number may hold characters a settings key cannot.
const QString kCalibrations = QStringLiteral("calibration");
const QString kRefuseStartPastCalibration = QStringLiteral("station/refuseStartWhenCalibrationPast");
const QString kReplyPacing = QStringLiteral("pacing/reply");

// A value kept only while set, so a station without it has no key for it.
void SetOrRemove(QSettings& settings, const QString& key, const QString& value) {
  // Text of blanks alone counts as unset: "  " removes the key, while " a " is stored as "a".
  if (value.trimmed().isEmpty()) settings.remove(key);
  else settings.setValue(key, value.trimmed());
}
}  // namespace

MesSinkSettings LoadMesSinkSettings(const QSettings& settings) {
  MesSinkSettings mes;
  mes.url = settings.value(kMesUrlKey).toString().trimmed();
  mes.tokenFile = settings.value(kMesTokenFileKey).toString().trimmed();
  mes.folder = settings.value(kMesFolderKey).toString().trimmed();
  return mes;
}

StationSettings LoadStationSettings(QSettings& settings) {
  StationSettings station;
  station.askDutSerialAtStart = settings.value(kAskDutSerial, false).toBool();
  station.stationName = settings.value(kStationName).toString().trimmed();
  station.operatorName = settings.value(kOperatorName).toString().trimmed();
  station.reportAtRunEnd = settings.value(kReportAtRunEnd, false).toBool();
  station.reportTitle = settings.value(kReportTitle).toString().trimmed();
  station.reportLogoPath = settings.value(kReportLogo).toString().trimmed();
  station.serverUrl = settings.value(kStoreSettingKey).toString().trimmed();
  station.refuseStartWhenCalibrationPast = settings.value(kRefuseStartPastCalibration, false).toBool();
  // Gives the stored size, 0 when there is no array, and puts the array's prefix before every key
  // until endArray. That changes the QSettings object, so it cannot be const here.
  const int count = settings.beginReadArray(kCalibrations);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    const QString serial = settings.value(QStringLiteral("serial")).toString().trimmed();
    // An entry without a serial has no map key to go under and is dropped; of two with the same
    // serial, the later one stays.
    if (serial.isEmpty()) continue;
    // A missing or unreadable date becomes an invalid QDate; the certificate number is kept all
    // the same.
    station.calibrations.insert(serial, {settings.value(QStringLiteral("certificate")).toString().trimmed(),
                                         QDate::fromString(settings.value(QStringLiteral("due")).toString(), Qt::ISODate)});
  }
  // Must come before the reads below, which would otherwise look for their keys inside the
  // calibration array.
  settings.endArray();
  station.replyPacing = settings.value(kReplyPacing, false).toBool();
  station.describedPacingOnly = DescribedPacingOnlySerials(settings);
  station.mes = LoadMesSinkSettings(settings);
  return station;
}

void SaveStationSettings(QSettings& settings, const StationSettings& station) {
  settings.setValue(kAskDutSerial, station.askDutSerialAtStart);
  settings.setValue(kStationName, station.stationName.trimmed());
  settings.setValue(kOperatorName, station.operatorName.trimmed());
  settings.setValue(kReportAtRunEnd, station.reportAtRunEnd);
  settings.setValue(kReportTitle, station.reportTitle.trimmed());
  settings.setValue(kReportLogo, station.reportLogoPath.trimmed());
  if (station.serverUrl.trimmed().isEmpty()) settings.remove(kStoreSettingKey);
  else settings.setValue(kStoreSettingKey, station.serverUrl.trimmed());
  settings.setValue(kRefuseStartPastCalibration, station.refuseStartWhenCalibrationPast);
  settings.remove(kCalibrations + QStringLiteral("/size"));
  // The size written here limits what a load reads: after saving 2 entries where 3 were stored, a
  // load reads indices 0 and 1 only. The map gives the entries in order of their serials.
  settings.beginWriteArray(kCalibrations, static_cast<int>(station.calibrations.size()));
  int i = 0;
  for (auto it = station.calibrations.cbegin(); it != station.calibrations.cend(); ++it, ++i) {
    settings.setArrayIndex(i);
    settings.setValue(QStringLiteral("serial"), it.key());
    settings.setValue(QStringLiteral("certificate"), it.value().certificateNo);
    // An invalid date is written as an empty string, which loads as an invalid date again.
    settings.setValue(QStringLiteral("due"), it.value().dueDate.toString(Qt::ISODate));
  }
  settings.endArray();
  // False is stored as no key at all, which the load takes as false.
  if (station.replyPacing) settings.setValue(kReplyPacing, true);
  else settings.remove(kReplyPacing);
  SetDescribedPacingOnlySerials(settings, station.describedPacingOnly);
  SetOrRemove(settings, kMesUrlKey, station.mes.url);
  SetOrRemove(settings, kMesTokenFileKey, station.mes.tokenFile);
  SetOrRemove(settings, kMesFolderKey, station.mes.folder);
  // Writes the changes out now instead of leaving it to the event loop or the destructor, so
  // settings.status() can tell the caller about a failure right after this returns.
  settings.sync();
}

}  // namespace qvt

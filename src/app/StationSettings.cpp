#include "app/StationSettings.h"

namespace qvt {

namespace {
const QString kAskDutSerial = QStringLiteral("station/askDutSerialAtStart");
const QString kStationName = QStringLiteral("station/name");
const QString kOperatorName = QStringLiteral("station/operator");
}  // namespace

StationSettings LoadStationSettings(QSettings& settings) {
  StationSettings station;
  station.askDutSerialAtStart = settings.value(kAskDutSerial, false).toBool();
  station.stationName = settings.value(kStationName).toString().trimmed();
  station.operatorName = settings.value(kOperatorName).toString().trimmed();
  return station;
}

void SaveStationSettings(QSettings& settings, const StationSettings& station) {
  settings.setValue(kAskDutSerial, station.askDutSerialAtStart);
  settings.setValue(kStationName, station.stationName.trimmed());
  settings.setValue(kOperatorName, station.operatorName.trimmed());
  settings.sync();
}

}  // namespace qvt

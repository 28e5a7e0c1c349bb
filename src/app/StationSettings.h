#pragma once
// What this station keeps between runs of the program, with QSettings.

#include <QSettings>
#include <QString>

namespace qvt {

struct StationSettings {
  // Start refuses an empty DUT entry; after a run the entry is emptied.
  bool askDutSerialAtStart = false;
  // The name on record for this station; empty means the host name.
  QString stationName;
  // The operator last entered, offered again at the next start.
  QString operatorName;
};

StationSettings LoadStationSettings(QSettings& settings);
void SaveStationSettings(QSettings& settings, const StationSettings& station);

}  // namespace qvt

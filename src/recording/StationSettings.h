#pragma once
// What this station keeps between runs of the program, with QSettings.

#include "mes/MesSinkSettings.h"

#include <QDate>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace qvt {

// The calibration certificate of one instrument, kept by its serial number.
struct InstrumentCalibrationEntry {
  QString certificateNo;
  QDate dueDate;
};

struct StationSettings {
  // Start refuses an empty DUT entry; after a run the entry is emptied.
  bool askDutSerialAtStart = false;
  // The name on record for this station; empty means the host name.
  QString stationName;
  // The operator last entered, offered again at the next start.
  QString operatorName;
  // A PDF certificate of every run that ends, into the reports folder.
  bool reportAtRunEnd = false;
  // Title and logo on the certificates; empty: the program's own.
  QString reportTitle;
  QString reportLogoPath;
  // The shared result server ("postgresql://user@host:port/database", never
  // with a password); empty: the station's own file only. Read at start.
  QString serverUrl;
  // Per instrument serial number: its calibration certificate and due date,
  // printed on the certificates; a warning from 30 days before.
  QMap<QString, InstrumentCalibrationEntry> calibrations;
  // Start is refused while the connected instrument's calibration is past due.
  bool refuseStartWhenCalibrationPast = false;
  // Loads and test starts paced by the instrument's replies instead of the
  // fixed sleeps alone; off unless switched on.
  bool replyPacing = false;
  // Instruments (serial numbers) whose replies once came too late for it.
  QStringList describedPacingOnly;
  // Where the message of every ended run goes for the plant's MES; nothing
  // is sent while none is set. Read at start.
  MesSinkSettings mes;
};

inline const QString kMesUrlKey = QStringLiteral("mes/url");
inline const QString kMesTokenFileKey = QStringLiteral("mes/tokenFile");
inline const QString kMesFolderKey = QStringLiteral("mes/folder");
// The MES sinks alone, for qvt-run, which reads nothing else of the window's.
MesSinkSettings LoadMesSinkSettings(const QSettings& settings);

StationSettings LoadStationSettings(QSettings& settings);
void SaveStationSettings(QSettings& settings, const StationSettings& station);

}  // namespace qvt

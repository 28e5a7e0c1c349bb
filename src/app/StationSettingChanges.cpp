/*
 * Compares two sets of station settings as text. Rows with old and new value are built for the
 * listed keys and for each instrument's calibration, and a last pass keeps those that differ.
 */
#include "app/StationSettingChanges.h"

#include "store/StoreUrl.h"

#include <QStringList>

namespace qvt {

namespace {
QString Switch(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// No entry gives an empty text, while an existing entry never does: one with neither number nor
// date reads "certificate , due none". Adding or removing an entry therefore shows as a change.
// Both values go into one arg call, so a "%2" inside a certificate number is not replaced.
QString CalibrationText(const InstrumentCalibrationEntry* entry) {
  if (!entry) return {};
  return QStringLiteral("certificate %1, due %2")
      .arg(entry->certificateNo.trimmed(),
           entry->dueDate.isValid() ? entry->dueDate.toString(Qt::ISODate) : QStringLiteral("none"));
}

// One entry per instrument whose certificate or due date was added, changed
// or taken away: the certificates a run's record carries.
void AddCalibrationChanges(const StationSettings& before, const StationSettings& after,
                           std::vector<SettingChange>* all) {
  // Serials from both sides are joined, so removed instruments are seen as well as new ones.
  // Sorting gives the rows a fixed order.
  QStringList serials = before.calibrations.keys() + after.calibrations.keys();
  serials.removeDuplicates();
  serials.sort();
  for (const QString& serial : serials) {
    const auto was = before.calibrations.constFind(serial);
    const auto is = after.calibrations.constFind(serial);
    // Unchanged instruments are added too; the caller filters them out.
    all->push_back({QStringLiteral("calibration/") + serial,
                    CalibrationText(was == before.calibrations.cend() ? nullptr : &*was),
                    CalibrationText(is == after.calibrations.cend() ? nullptr : &*is)});
  }
}
}  // namespace

std::vector<SettingChange> StationSettingChanges(const StationSettings& before, const StationSettings& after) {
  std::vector<SettingChange> all{
      {QStringLiteral("station/askDutSerialAtStart"), Switch(before.askDutSerialAtStart), Switch(after.askDutSerialAtStart)},
      {QStringLiteral("station/name"), before.stationName, after.stationName},
      {QStringLiteral("report/atRunEnd"), Switch(before.reportAtRunEnd), Switch(after.reportAtRunEnd)},
      {QStringLiteral("report/title"), before.reportTitle, after.reportTitle},
      {QStringLiteral("report/logo"), before.reportLogoPath, after.reportLogoPath},
      {kStoreSettingKey, before.serverUrl, after.serverUrl},
      {kMesUrlKey, before.mes.url, after.mes.url},
      {kMesTokenFileKey, before.mes.tokenFile, after.mes.tokenFile},
      {kMesFolderKey, before.mes.folder, after.mes.folder},
      {QStringLiteral("station/refuseStartWhenCalibrationPast"), Switch(before.refuseStartWhenCalibrationPast),
       Switch(after.refuseStartWhenCalibrationPast)},
      {QStringLiteral("pacing/reply"), Switch(before.replyPacing), Switch(after.replyPacing)},
  };
  AddCalibrationChanges(before, after, &all);
  std::vector<SettingChange> changed;
  for (const SettingChange& change : all)
    if (change.oldValue.trimmed() != change.newValue.trimmed()) changed.push_back(change);
  return changed;
}

}  // namespace qvt

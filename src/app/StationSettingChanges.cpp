#include "app/StationSettingChanges.h"

#include "store/StoreUrl.h"

namespace qvt {

namespace {
QString Switch(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }
}  // namespace

std::vector<SettingChange> StationSettingChanges(const StationSettings& before, const StationSettings& after) {
  const std::vector<SettingChange> all{
      {QStringLiteral("station/askDutSerialAtStart"), Switch(before.askDutSerialAtStart), Switch(after.askDutSerialAtStart)},
      {QStringLiteral("station/name"), before.stationName, after.stationName},
      {QStringLiteral("report/atRunEnd"), Switch(before.reportAtRunEnd), Switch(after.reportAtRunEnd)},
      {QStringLiteral("report/title"), before.reportTitle, after.reportTitle},
      {QStringLiteral("report/logo"), before.reportLogoPath, after.reportLogoPath},
      {kStoreSettingKey, before.serverUrl, after.serverUrl},
      {kMesUrlKey, before.mes.url, after.mes.url},
      {kMesTokenFileKey, before.mes.tokenFile, after.mes.tokenFile},
      {kMesFolderKey, before.mes.folder, after.mes.folder},
  };
  std::vector<SettingChange> changed;
  for (const SettingChange& change : all)
    if (change.oldValue.trimmed() != change.newValue.trimmed()) changed.push_back(change);
  return changed;
}

}  // namespace qvt

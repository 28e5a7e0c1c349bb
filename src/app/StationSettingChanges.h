#pragma once
// What a change of the station settings changed, key by key, for the audit
// trail of a station with named users.

#include "recording/StationSettings.h"

#include <vector>

namespace qvt {

struct SettingChange {
  QString key;  // as the settings file names it
  QString oldValue;
  QString newValue;
};

std::vector<SettingChange> StationSettingChanges(const StationSettings& before, const StationSettings& after);

}  // namespace qvt

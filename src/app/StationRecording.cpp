#include "app/StationRecording.h"

#include <QSysInfo>

namespace qvt {

StationRecording::StationRecording(StationSources sources, const QString& storeUrl, Dialogs& dialogs)
    : sources_(std::move(sources)), recorder_(storeUrl, dialogs, sources_.state.MsgCaption) {}

QString StationRecording::HostName() { return QSysInfo::machineHostName(); }

RunOpening StationRecording::CurrentContext() const {
  const FormState& state = sources_.state;
  RunOpening opening;
  opening.station.hostName = settings_.stationName.isEmpty() ? HostName() : settings_.stationName;
  QString version = QString::fromLatin1(state.VersionText);
  version.remove(QStringLiteral("Version:"));
  opening.station.programVersion = version;
  opening.instrument = {QString::fromLatin1(state.ModelName), QString::fromLatin1(state.SerialNo).trimmed(),
                        QString::fromLatin1(state.FwVersion).trimmed()};
  opening.procedure = DescribeProcedure(sources_.steps, sources_.procedurePath());
  opening.operatorName = sources_.operatorName();
  opening.dutSerial = sources_.dutSerial();
  return opening;
}

}  // namespace qvt

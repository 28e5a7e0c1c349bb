/*
 * Gathers what a run is recorded with and passes the report settings on to the recording chain.
 * CurrentContext reads the window's state and sources afresh at each call, while SetSettings
 * replaces the station settings and rebuilds the chain's report settings from them.
 */
#include "app/StationRecording.h"

#include <QSysInfo>

namespace qvt {

// chain_ takes its caption from sources_, so sources_ has to be declared first. The form state and
// step table are held by reference and must outlive this object.
StationRecording::StationRecording(StationSources sources, const QString& storeUrl,
                                   const QString& resultFolder, Dialogs& dialogs, const MesSinkSettings& mes)
    : sources_(std::move(sources)),
      chain_(storeUrl, resultFolder, dialogs, sources_.state.MsgCaption, mes),
      resultFolder_(resultFolder) {
  // Refused before anything connects, and said once.
  if (!chain_.Refusal().isEmpty()) dialogs.ShowWarning(chain_.Refusal(), sources_.state.MsgCaption);
  if (!chain_.MesRefusal().isEmpty()) dialogs.ShowWarning(chain_.MesRefusal(), sources_.state.MsgCaption);
}

// settings_ is replaced first because CurrentReportSettings reads from it.
void StationRecording::SetSettings(const StationSettings& settings) {
  settings_ = settings;
  AutoReportSettings reports;
  reports.enabled = settings_.reportAtRunEnd;
  reports.reportsFolder = ReportsFolderBeside(resultFolder_);
  reports.report = CurrentReportSettings();
  chain_.SetReports(reports);
}

ReportSettings StationRecording::CurrentReportSettings() const {
  ReportSettings report;
  report.stationTitle = settings_.reportTitle;
  // A logo that cannot be read leaves the program's own mark.
  if (!settings_.reportLogoPath.isEmpty()) report.logo = QImage(settings_.reportLogoPath);
  QString version = QString::fromLatin1(sources_.state.VersionText);
  // Takes out the label alone: "Version: 2.1" becomes " 2.1", with its space.
  version.remove(QStringLiteral("Version:"));
  report.programVersion = version;
  return report;
}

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
  // An instrument without an entry yields an empty certificate number and an invalid due date. The
  // serial was trimmed above, as the dialog trims the keys it stores.
  const InstrumentCalibrationEntry calibration = settings_.calibrations.value(opening.instrument.serialNo);
  opening.calibration = {calibration.certificateNo, calibration.dueDate};
  opening.procedure = DescribeProcedure(sources_.steps, sources_.procedurePath());
  opening.operatorName = sources_.operatorName();
  opening.dutSerial = sources_.dutSerial();
  // Needs the procedure described above.
  if (sources_.release) opening.release = sources_.release(opening.procedure);
  // Runs last, as the line's fields build on the procedure and the serial.
  if (lineFields_) lineFields_(opening);
  return opening;
}

}  // namespace qvt

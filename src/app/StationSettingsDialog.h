#pragma once
// The "Station Settings" dialog of the "Setting" menu.

#include "recording/StationSettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qvt {

class StationSettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  // `storeLocation` is shown so the operator knows where results go.
  StationSettingsDialog(const StationSettings& settings, const QString& hostName,
                        const QString& storeLocation, QWidget* parent = nullptr,
                        const QString& serverLink = {});

  StationSettings Settings() const;

  QCheckBox* AskDutSerialCheck = nullptr;
  QLineEdit* StationNameEdit = nullptr;
  QCheckBox* ReportAtRunEndCheck = nullptr;
  QLineEdit* ReportTitleEdit = nullptr;
  QLineEdit* ReportLogoEdit = nullptr;
  QLineEdit* ServerUrlEdit = nullptr;
  QLabel* ServerUrlProblem = nullptr;

 private:
  StationSettings settings_;
};

}  // namespace qvt

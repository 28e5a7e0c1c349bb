#pragma once
// The "Station Settings" dialog of the "Setting" menu.

#include "recording/StationSettings.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvt {

class StationSettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  // `storeLocation` is shown so the operator knows where results go.
  StationSettingsDialog(const StationSettings& settings, const QString& hostName,
                        const QString& storeLocation, QWidget* parent = nullptr,
                        const QString& serverLink = {});

  StationSettings Settings() const;
  // The calibration fields are those of the instrument with this serial
  // number (the one connected); without one they are disabled.
  void ShowCalibrationOf(const QString& instrumentSerial);

  QCheckBox* AskDutSerialCheck = nullptr;
  QLineEdit* StationNameEdit = nullptr;
  QCheckBox* ReportAtRunEndCheck = nullptr;
  QLineEdit* ReportTitleEdit = nullptr;
  QLineEdit* ReportLogoEdit = nullptr;
  QLineEdit* ServerUrlEdit = nullptr;
  QLabel* ServerUrlProblem = nullptr;
  QLineEdit* MesUrlEdit = nullptr;
  QLineEdit* MesTokenFileEdit = nullptr;
  QLineEdit* MesFolderEdit = nullptr;
  QLabel* MesProblem = nullptr;
  QLabel* CalibrationInstrument = nullptr;
  QLineEdit* CalibrationCertificateEdit = nullptr;
  QCheckBox* CalibrationDueCheck = nullptr;
  QDateEdit* CalibrationDueEdit = nullptr;
  QCheckBox* RefuseStartPastCalibrationCheck = nullptr;
  QCheckBox* ReplyPacingCheck = nullptr;
  QLabel* DescribedOnlyList = nullptr;
  QPushButton* ClearDescribedOnlyBtn = nullptr;
  QPushButton* ProductsBtn = nullptr;

 signals:
  // "Products...": the product table of the station policy.
  void ProductsRequested();

 private:
  void ShowDescribedOnly();
  StationSettings settings_;
  QString instrumentSerial_;
};

}  // namespace qvt

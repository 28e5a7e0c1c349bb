#include "app/StationSettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qvt {

StationSettingsDialog::StationSettingsDialog(const StationSettings& settings, const QString& hostName,
                                             const QString& storeLocation, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("Station Settings"));
  setObjectName(QStringLiteral("StationSettingsDialog"));
  auto* layout = new QVBoxLayout(this);
  AskDutSerialCheck = new QCheckBox(QStringLiteral("Ask for the DUT serial number at each Start"), this);
  AskDutSerialCheck->setObjectName(QStringLiteral("AskDutSerialCheck"));
  AskDutSerialCheck->setChecked(settings.askDutSerialAtStart);
  layout->addWidget(AskDutSerialCheck);
  auto* form = new QFormLayout;
  StationNameEdit = new QLineEdit(settings.stationName, this);
  StationNameEdit->setObjectName(QStringLiteral("StationNameEdit"));
  StationNameEdit->setPlaceholderText(hostName);
  StationNameEdit->setMaxLength(64);
  form->addRow(QStringLiteral("Station name"), StationNameEdit);
  auto* store = new QLabel(storeLocation, this);
  store->setTextInteractionFlags(Qt::TextSelectableByMouse);
  store->setWordWrap(true);
  form->addRow(QStringLiteral("Result store"), store);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(460);
}

StationSettings StationSettingsDialog::Settings() const {
  StationSettings out = settings_;
  out.askDutSerialAtStart = AskDutSerialCheck->isChecked();
  out.stationName = StationNameEdit->text().trimmed();
  return out;
}

}  // namespace qvt

#include "run_ui/DeviceEntries.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qvt {

namespace {

// Printable characters only: a control character from a scanner (a tab, a
// stray line end) must not become part of the serial on record.
QValidator* PrintableText(QObject* parent) {
  return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\p{Cc}\\p{Cf}]*")), parent);
}

}  // namespace

DeviceEntries::DeviceEntries(QWidget* parent) : QGroupBox(QStringLiteral("Device"), parent) {
  setObjectName(QStringLiteral("DeviceGroupBox"));
  auto* dutLabel = new QLabel(QStringLiteral("DUT"), this);
  dutLabel->setGeometry(12, 30, 40, 22);
  DutEdit = new QLineEdit(this);
  DutEdit->setObjectName(QStringLiteral("DutEdit"));
  DutEdit->setGeometry(52, 28, 330, 26);
  DutEdit->setMaxLength(kMaxDutSerialLength);
  DutEdit->setValidator(PrintableText(DutEdit));
  DutEdit->setPlaceholderText(QStringLiteral("serial number"));
  dutLabel->setBuddy(DutEdit);

  auto* operatorLabel = new QLabel(QStringLiteral("Operator"), this);
  operatorLabel->setGeometry(404, 30, 70, 22);
  OperatorEdit = new QLineEdit(this);
  OperatorEdit->setObjectName(QStringLiteral("OperatorEdit"));
  OperatorEdit->setGeometry(476, 28, 300, 26);
  OperatorEdit->setMaxLength(kMaxDutSerialLength);
  OperatorEdit->setValidator(PrintableText(OperatorEdit));
  operatorLabel->setBuddy(OperatorEdit);

  connect(DutEdit, &QLineEdit::returnPressed, this, [this] {
    DutEdit->setText(DutEdit->text().trimmed());
    emit DutSerialEntered();
  });
}

QString DeviceEntries::DutSerial() const { return DutEdit->text().trimmed(); }
QString DeviceEntries::OperatorName() const { return OperatorEdit->text().trimmed(); }

void DeviceEntries::ClearDutSerial() {
  DutEdit->clear();
  DutEdit->setFocus();
}

}  // namespace qvt

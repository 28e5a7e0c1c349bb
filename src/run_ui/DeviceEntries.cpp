#include "run_ui/DeviceEntries.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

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
  dutLabel->setGeometry(10, 17, 62, 20);
  DutEdit = new QLineEdit(this);
  DutEdit->setObjectName(QStringLiteral("DutEdit"));
  DutEdit->setGeometry(74, 15, 198, 23);
  DutEdit->setMaxLength(kMaxDutSerialLength);
  DutEdit->setValidator(PrintableText(DutEdit));
  DutEdit->setPlaceholderText(QStringLiteral("serial number"));
  dutLabel->setBuddy(DutEdit);

  auto* operatorLabel = new QLabel(QStringLiteral("Operator"), this);
  operatorLabel->setGeometry(10, 41, 62, 20);
  OperatorEdit = new QLineEdit(this);
  OperatorEdit->setObjectName(QStringLiteral("OperatorEdit"));
  OperatorEdit->setGeometry(74, 40, 198, 23);
  OperatorEdit->setMaxLength(kMaxDutSerialLength);
  OperatorEdit->setValidator(PrintableText(OperatorEdit));
  operatorLabel->setBuddy(OperatorEdit);

  DutEdit->installEventFilter(this);
  connect(DutEdit, &QLineEdit::returnPressed, this, [this] {
    DutEdit->setText(DutEdit->text().trimmed());
    emit DutSerialEntered();
  });
}

QString DeviceEntries::DutSerial() const { return DutEdit->text().trimmed(); }
QString DeviceEntries::OperatorName() const { return OperatorEdit->text().trimmed(); }

bool DeviceEntries::eventFilter(QObject* watched, QEvent* event) {
  // However the entry gets the focus (a click, a box closing, Tab), a scan
  // replaces the serial instead of being appended to it. After the click's
  // own cursor placement, hence queued.
  if (watched == DutEdit && event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, DutEdit, [edit = DutEdit] { edit->selectAll(); });
  return QGroupBox::eventFilter(watched, event);
}

void DeviceEntries::SelectDutSerial() {
  DutEdit->setFocus();
  DutEdit->selectAll();
}

void DeviceEntries::ClearDutSerial() {
  DutEdit->clear();
  DutEdit->setFocus();
}

}  // namespace qvt

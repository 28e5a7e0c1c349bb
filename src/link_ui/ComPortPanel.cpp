/*
 * Lets the user pick a COM port number and a baud rate, and names the device behind that number.
 * The constructor builds the controls and passes the two button clicks on as the panel's own
 * signals, so applying or dropping a choice is left to whoever listens. ShowDevice refreshes the
 * device text when the panel is shown and when the port selection changes.
 */
#include "link_ui/ComPortPanel.h"

#include "link/Connection.h"
#include "link/PortNaming.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qvt {

namespace {
constexpr int kPortCount = 20;
// The radio buttons run from index 0 up to this one, so it is the last button as well as the one
// checked at the start.
constexpr int kDefaultBaudIndex = 4;  // 115200
}

ComPortPanel::ComPortPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ComPortPanel"));
  setFixedSize(332, 290);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);

  auto* title = new QLabel(QStringLiteral("Serial Port Setting"), this);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPixelSize(16);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);

  auto* communication = new QGroupBox(QStringLiteral("Communication"), this);
  SetComPort = new QComboBox(communication);
  SetComPort->setObjectName(QStringLiteral("SetComPort"));
  // The item index is the port number minus one: port 20 sits at index 19. PortNumber and
  // SetPortNumber depend on this order.
  for (int n = 1; n <= kPortCount; ++n) SetComPort->addItem(QString::number(n));
  auto* portLabel = new QLabel(QStringLiteral("Com Port "), communication);
  portLabel->setBuddy(SetComPort);
  deviceLabel_ = new QLabel(communication);
  deviceLabel_->setObjectName(QStringLiteral("ComPortDeviceLabel"));
  QFont small = deviceLabel_->font();
  small.setPixelSize(11);
  deviceLabel_->setFont(small);

  auto* baudBox = new QGroupBox(QStringLiteral("Baud Rate"), communication);
  BaudRate = new QButtonGroup(this);
  auto* baudGrid = new QGridLayout(baudBox);
  for (int index = 0; index <= kDefaultBaudIndex; ++index) {
    auto* radio = new QRadioButton(QString::number(BaudRateForIndex(index)), baudBox);
    // The button id is the baud index, so checkedId can be returned as it is. Three buttons fill a
    // grid row: index 4 lands in row 1, column 1.
    BaudRate->addButton(radio, index);
    baudGrid->addWidget(radio, index / 3, index % 3);
  }
  BaudRate->button(kDefaultBaudIndex)->setChecked(true);

  auto* portRow = new QHBoxLayout;
  portRow->addWidget(portLabel);
  portRow->addWidget(SetComPort, 1);
  auto* commLayout = new QVBoxLayout(communication);
  commLayout->addLayout(portRow);
  commLayout->addWidget(deviceLabel_);
  commLayout->addWidget(baudBox);

  SetComPortOkBtn = new QPushButton(QStringLiteral("Ok"), this);
  SetComPortOkBtn->setObjectName(QStringLiteral("SetComPortOkBtn"));
  SetComPortOkBtn->setDefault(true);
  SetComPortCancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  SetComPortCancelBtn->setObjectName(QStringLiteral("SetComPortCancelBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SetComPortOkBtn);
  buttons->addWidget(SetComPortCancelBtn);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(communication, 1);
  layout->addLayout(buttons);

  connect(SetComPortOkBtn, &QPushButton::clicked, this, &ComPortPanel::OkClicked);
  connect(SetComPortCancelBtn, &QPushButton::clicked, this, &ComPortPanel::CancelClicked);
  connect(SetComPort, &QComboBox::currentIndexChanged, this, &ComPortPanel::ShowDevice);
}

void ComPortPanel::showEvent(QShowEvent* event) {
  // Listing the serial devices takes a while; only do it when someone looks.
  ShowDevice();
  QFrame::showEvent(event);
}

// Port 1 is index 0. A number without an item clears the selection, and PortNumber then returns 0.
void ComPortPanel::SetPortNumber(int portNumber) { SetComPort->setCurrentIndex(portNumber - 1); }

void ComPortPanel::SetBaudIndex(int index) {
  // An index without a button leaves the current choice alone.
  if (auto* button = BaudRate->button(index)) button->setChecked(true);
}

void ComPortPanel::ShowDevice() {
  // Qt marks the widget visible before it delivers the show event, so the call from showEvent
  // passes, while a selection change on a hidden panel stops here.
  if (!isVisible()) return;
  // On Windows the number is the COM port itself; elsewhere say which device it reaches.
  const QString device = DeviceNameForPort(PortNumber());
  deviceLabel_->setText(device == QStringLiteral("COM%1").arg(PortNumber())
                            ? QString()
                            : QStringLiteral("Device: %1").arg(device));
}

}  // namespace qvt

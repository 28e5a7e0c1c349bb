#include "link/PortNaming.h"

#include <QtGlobal>
#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

#include <algorithm>

namespace qvt {

namespace {
int DeviceRank(const QString& path) {
  if (path.contains(QStringLiteral("ttyUSB")) || path.contains(QStringLiteral("ttyACM"))) return 0;
  if (path.contains(QStringLiteral("ttyS"))) return 2;
  return 1;
}
}  // namespace

QStringList OrderSerialDevices(QStringList devices) {
  std::stable_sort(devices.begin(), devices.end(), [](const QString& a, const QString& b) {
    const int ra = DeviceRank(a);
    const int rb = DeviceRank(b);
    if (ra != rb) return ra < rb;
    // ttyUSB10 after ttyUSB2: compare by length first.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return devices;
}

QString DeviceNameForPort(int portNumber) {
  const QString pattern = qEnvironmentVariable("QVT_COM_PATTERN");
  if (!pattern.isEmpty()) {
    QString name = pattern;
    return name.replace(QStringLiteral("%d"), QString::number(portNumber));
  }
#ifdef Q_OS_WIN
  return QStringLiteral("COM%1").arg(portNumber);
#else
  QStringList devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    devices << info.systemLocation();
  devices = OrderSerialDevices(devices);
  if (portNumber >= 1 && portNumber <= devices.size()) return devices.at(portNumber - 1);
  // Nothing there: a name that fails to open with a clear error text.
  return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
#endif
}

}  // namespace qvt

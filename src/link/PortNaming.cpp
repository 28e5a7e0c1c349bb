/*
 * Turns a port number into a device name and reduces the spellings of a Windows port to one key.
 * DeviceNameForPort tries the environment pattern first; without it, Windows formats the number
 * directly, while other platforms sort the ports present with OrderSerialDevices and index the
 * result. Nothing is cached, so plugging in an adapter can change which device a number reaches.
 */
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
  // Rank decides first, then length, then text: ttyUSB10, ttyS0, ttyUSB2 and ttyACM0 come out as
  // ttyACM0, ttyUSB2, ttyUSB10, ttyS0.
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

QString WindowsComPortKey(const QString& name) {
  QString rest = name;
  for (const QString& prefix : {QStringLiteral("\\\\.\\"), QStringLiteral("//./")})
    if (rest.startsWith(prefix)) {
      rest = rest.mid(prefix.size());
      break;
    }
  if (rest.size() < 4 || !rest.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)) return QString();
  const QStringView digits = QStringView(rest).mid(3);
  for (const QChar c : digits)
    if (c < u'0' || c > u'9') return QString();
  // "COM05" is no other port than "COM5"; "COM0" is none at all.
  bool ok = false;
  // The loop lets through digit strings of any length; ok turns false when the number does not fit
  // a uint.
  const uint number = digits.toUInt(&ok);
  if (!ok || number == 0) return QString();
  return QStringLiteral("COM%1").arg(number);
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
  // Port numbers count from 1, list positions from 0.
  if (portNumber >= 1 && portNumber <= devices.size()) return devices.at(portNumber - 1);
  // Nothing there: a name that fails to open with a clear error text.
  return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
#endif
}

}  // namespace qvt

#pragma once
// Which device a port number 1..20 reaches on this platform.

#include <QString>
#include <QStringList>

namespace qvt {

// QVT_COM_PATTERN with "%d" replaced by n when that variable is set (the
// simulator's links). Otherwise on Windows "COM<n>", elsewhere the n-th serial
// device present, USB and ACM adapters before built-in ports.
QString DeviceNameForPort(int portNumber);

// Pure ordering rule behind DeviceNameForPort, for the candidate device paths.
QStringList OrderSerialDevices(QStringList devices);

// The one name of a Windows communications port however it is spelled
// ("COM5", "com5", "\\.\COM5", "\\.\com5", "//./COM5" all give "COM5"), so
// the lock and the output mark of a port are found under every spelling.
// Empty for a name that is no COMn port.
QString WindowsComPortKey(const QString& name);

}  // namespace qvt

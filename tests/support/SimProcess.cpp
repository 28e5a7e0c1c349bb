#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qvt::test {

#ifdef Q_OS_WIN
// Under Wine the simulator is the Linux program beside the tests
// (QVT_SIM_BINARY), and its pseudo-terminal becomes a COM port through a link
// in the prefix's dosdevices folder (QVT_WINE_DOSDEVICES, a Linux path).
namespace {

QString Dosdevices() { return qEnvironmentVariable("QVT_WINE_DOSDEVICES"); }

// "C:/users/x/Temp/a" as the Linux side reaches it: through the drive's link.
QString LinuxPathOf(const QString& windowsPath) {
  const QString path = QDir::fromNativeSeparators(windowsPath);
  if (path.size() < 2 || path[1] != u':') return path;
  return Dosdevices() + u'/' + path.left(2).toLower() + path.mid(2);
}

// A COM number no simulator of the run has had before, in any test program:
// taking a number leaves its name in the prefix's temporary folder. On
// Windows the ports' locks and output marks are in the user's folder, which
// every test program of the run shares, so a number given again could meet
// the lock of a window still holding the port or the mark a test left.
int ReserveComNumber() {
  static int next = 10;
  for (int number = next; number < 10000; ++number) {
    QFile taken(QDir::temp().filePath(QStringLiteral("qvt-sim-com%1.taken").arg(number)));
    if (taken.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      next = number + 1;
      return number;
    }
  }
  return 10000;
}

}  // namespace

QString SimBinaryPath() { return QStringLiteral("Z:") + qEnvironmentVariable("QVT_SIM_BINARY"); }

QString SimSidePath(const QString& path) { return LinuxPathOf(path); }

SimProcess::SimProcess(const QStringList& extraArgs) {
  const int com = ReserveComNumber();
  linkPath_ = QStringLiteral("COM%1").arg(com);
  logPath_ = dir_.filePath(QStringLiteral("traffic.log"));
  // No signal and no pipe reaches a Linux process from here: it ends when
  // its stop file appears.
  stopPath_ = dir_.filePath(QStringLiteral("stop"));
  QStringList args{QStringLiteral("--link"), Dosdevices() + QStringLiteral("/com%1").arg(com),
                   QStringLiteral("--log"), LinuxPathOf(logPath_), QStringLiteral("--stop-file"),
                   LinuxPathOf(stopPath_)};
  args << extraArgs;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(SimBinaryPath(), args);
  if (!process_.waitForStarted(5000)) return;
  // The log is opened once the link is made; a link to a terminal is not
  // seen from here.
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    if (QFileInfo::exists(logPath_)) {
      started_ = true;
      return;
    }
    QThread::msleep(10);
  }
}
#else
QString SimBinaryPath() { return QStringLiteral(QVT_SIM_BINARY); }

QString SimSidePath(const QString& path) { return path; }

SimProcess::SimProcess(const QStringList& extraArgs) {
  linkPath_ = dir_.filePath(QStringLiteral("COM1"));
  logPath_ = dir_.filePath(QStringLiteral("traffic.log"));
  QStringList args{QStringLiteral("--link"), linkPath_, QStringLiteral("--log"), logPath_};
  args << extraArgs;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(SimBinaryPath(), args);
  if (!process_.waitForStarted(5000)) return;
  const QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    if (QFileInfo(linkPath_).isSymLink() && QFileInfo::exists(linkPath_)) {
      started_ = true;
      return;
    }
    QThread::msleep(10);
  }
}
#endif

SimProcess::~SimProcess() { Stop(); }

bool SimProcess::LinkIsUp() const {
#ifdef Q_OS_WIN
  // The link is not seen from here; the port opens when it is there.
  const std::wstring path = (QStringLiteral("\\\\.\\") + linkPath_).toStdWString();
  HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return false;
  CloseHandle(port);
  return true;
#else
  return QFileInfo::exists(linkPath_);
#endif
}

QString SimProcess::PortPattern() const {
#ifdef Q_OS_WIN
  return linkPath_;  // "COMn" for every port number
#else
  return QFileInfo(linkPath_).absolutePath() + QStringLiteral("/COM%d");
#endif
}

void SimProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
#ifdef Q_OS_WIN
  QFile stop(stopPath_);
  if (stop.open(QIODevice::WriteOnly)) {
    stop.close();
    // The simulator takes the stop file away once its link is gone (a
    // loaded machine under Wine may take seconds).
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && QFileInfo::exists(stopPath_)) QThread::msleep(10);
    process_.kill();
    process_.waitForFinished(100);
    return;
  }
#endif
  process_.terminate();
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

QStringList SimProcess::ReceivedLines() const {
  QFile log(logPath_);
  QStringList lines;
  if (!log.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& raw : log.readAll().split('\n')) {
    if (raw.isEmpty()) continue;
    const qsizetype tab = raw.indexOf('\t');
    lines << QString::fromLatin1(tab < 0 ? raw : raw.mid(tab + 1));
  }
  return lines;
}

}  // namespace qvt::test

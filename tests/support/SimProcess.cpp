#include "support/SimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace qvt::test {

QString SimBinaryPath() { return QStringLiteral(QVT_SIM_BINARY); }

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

SimProcess::~SimProcess() { Stop(); }

void SimProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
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

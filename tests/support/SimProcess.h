#pragma once
// Starts qvt-sim on a private link for an end-to-end test and stops it again.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qvt::test {

class SimProcess {
 public:
  // extraArgs: --model, --fault, --time-scale ...; the link and log are chosen here.
  explicit SimProcess(const QStringList& extraArgs = {});
  ~SimProcess();

  bool Started() const { return started_; }
  QString LinkPath() const { return linkPath_; }
  QString LogPath() const { return logPath_; }
  // The simulator's line is there (again, after a hang-up).
  bool LinkIsUp() const;
  // QVT_COM_PATTERN that makes the window's port numbers reach this simulator.
  QString PortPattern() const;
  // Received lines from the log, without time stamps.
  QStringList ReceivedLines() const;
  void Stop();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString linkPath_;
  QString logPath_;
  QString stopPath_;                    // Windows: the file that ends the simulator
  bool started_ = false;
};

// Path of the qvt-sim binary built with the tests.
QString SimBinaryPath();

// `path` as the simulator reaches it, for its file options (--memory): on
// Windows the Linux side of the prefix's drive link, elsewhere the path.
QString SimSidePath(const QString& path);

}  // namespace qvt::test

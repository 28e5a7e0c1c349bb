#pragma once
// One running copy per user: a lock file decides which process runs, and the
// running copy listens on a private local socket so a second start can ask it
// to come to the front.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace qvt {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key names the lock and the socket; it is combined with the user name.
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the running copy (and now listens). False when
  // another copy holds the lock; it has then been asked to come forward.
  bool Acquire();

 signals:
  void ActivationRequested();

 private:
  void AskRunningCopyToComeForward();
  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace qvt

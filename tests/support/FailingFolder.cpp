#include "support/FailingFolder.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace qvt::test {

struct FailingFolder::SavedLimit {
#ifdef Q_OS_UNIX
  rlimit limit{};
  struct sigaction fileSizeSignal {};
#endif
};

FailingFolder::FailingFolder(Failure failure, const QString& oldFile, const QByteArray& oldContent)
{
  if (!dir_.isValid()) {
    unavailable_ = QStringLiteral("no temporary folder");
    return;
  }
  if (failure == Failure::DiskFull) MountFullFileSystem();
  if (!unavailable_.isEmpty()) return;
  QFile old(FilePath(oldFile));
  if (!old.open(QIODevice::WriteOnly) || old.write(oldContent) != oldContent.size()) {
    unavailable_ = QStringLiteral("cannot write the old file");
    return;
  }
  old.close();
  if (failure == Failure::DiskFull)
    FillFileSystem();
  else
    LimitFileSize();
}

FailingFolder::~FailingFolder() {
#ifdef Q_OS_UNIX
  if (limited_) {
    setrlimit(RLIMIT_FSIZE, &saved_->limit);
    sigaction(SIGXFSZ, &saved_->fileSizeSignal, nullptr);
  }
#endif
#ifdef Q_OS_LINUX
  if (mounted_) umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
#endif
}

void FailingFolder::MountFullFileSystem() {
#ifdef Q_OS_LINUX
  const QByteArray where = dir_.path().toLocal8Bit();
  if (mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    unavailable_ = QStringLiteral("cannot mount a small tmpfs here (%1); run as root to test a full disk")
                       .arg(QString::fromStdString(std::generic_category().message(errno)));
    return;
  }
  mounted_ = true;
#else
  unavailable_ = QStringLiteral("a full disk is made with a Linux tmpfs");
#endif
}

void FailingFolder::FillFileSystem() {
  // Inodes stay free, so a new file can be created but takes no bytes.
  QFile filler(dir_.filePath(QStringLiteral("filler")));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    unavailable_ = QStringLiteral("cannot fill the small tmpfs");
    return;
  }
  const QByteArray block(4096, 'x');
  while (filler.write(block) > 0) {
  }
  expectedReason_ = QString::fromStdString(std::generic_category().message(ENOSPC));
}

void FailingFolder::LimitFileSize() {
#ifdef Q_OS_UNIX
  saved_ = std::make_unique<SavedLimit>();
  getrlimit(RLIMIT_FSIZE, &saved_->limit);
  // Past the limit a write fails with EFBIG instead of ending the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved_->fileSizeSignal);
  rlimit small = saved_->limit;
  small.rlim_cur = 16;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    sigaction(SIGXFSZ, &saved_->fileSizeSignal, nullptr);
    unavailable_ = QStringLiteral("cannot set a file-size limit");
    return;
  }
  limited_ = true;
  expectedReason_ = QString::fromStdString(std::generic_category().message(EFBIG));
#else
  unavailable_ = QStringLiteral("a file-size limit needs a POSIX system");
#endif
}

}  // namespace qvt::test

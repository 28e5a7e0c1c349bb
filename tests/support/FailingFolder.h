#pragma once
// A folder where saving fails the way a real disk does: a full file system
// (a tiny tmpfs mounted and filled; needs root on Linux) or a file-size limit
// on this process (any POSIX system). Unavailable() says why a machine cannot
// make the failure, for QSKIP.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qvt::test {

class FailingFolder {
 public:
  enum class Failure { DiskFull, FileTooLarge };

  // oldFile is written with oldContent before the failure is armed: the file
  // a failed save must leave as it was.
  FailingFolder(Failure failure, const QString& oldFile, const QByteArray& oldContent);
  ~FailingFolder();
  FailingFolder(const FailingFolder&) = delete;
  FailingFolder& operator=(const FailingFolder&) = delete;

  QString Unavailable() const { return unavailable_; }
  QString FilePath(const QString& name) const { return dir_.filePath(name); }
  // The system's text for the failure, as the save warnings must show it.
  QString ExpectedReason() const { return expectedReason_; }

 private:
  void MountFullFileSystem();
  void FillFileSystem();
  void LimitFileSize();

  QTemporaryDir dir_;
  QString unavailable_;
  QString expectedReason_;
  bool mounted_ = false;
  bool limited_ = false;
  struct SavedLimit;
  std::unique_ptr<SavedLimit> saved_;
};

}  // namespace qvt::test

/*
 * Finds, reads and saves the station policy file, and tells whether this account can reach it or
 * the store it names. ReadPolicyFile first settles whether the file exists, then on POSIX judges
 * the folder and the file through open descriptors, and only then decodes the text and hands it to
 * ParsePolicy. Its result starts as Missing with a default policy, so an early return of the
 * untouched result means "no file", while each refusal sets a state and a message. WritePolicyFile
 * goes the other way, from PolicyText through QSaveFile to the access rights set on the new file.
 */
#include "access/StationPolicyFile.h"

#include "store/StoreUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace qvt {

namespace {

// 1 MiB, 1048576 bytes. The size tests use "greater than", so a file of exactly this size is still
// read.
constexpr qint64 kMaxPolicyBytes = 1024 * 1024;

#ifdef Q_OS_WIN
// Protected (not inherited) DACL: full control for the administrators and
// the system, read for everybody else.
bool RestrictToAdministrators(const QString& path, QString* errorText) {
  // The conversion allocates the descriptor, which has to be released with LocalFree once the
  // access list is set.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;BU)",
                                                            SDDL_REVISION_1, &descriptor, nullptr)) {
    *errorText = QStringLiteral("cannot build the access list");
    return false;
  }
  const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
  // Only the DACL is named here, so the owner of the file stays as it is.
  const bool ok = SetFileSecurityW(native.c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  LocalFree(descriptor);
  if (!ok) *errorText = QStringLiteral("cannot set the access list of %1").arg(QDir::toNativeSeparators(path));
  return ok;
}
#endif

}  // namespace

QString SystemPolicyPath() {
#ifdef Q_OS_WIN
  QString base = qEnvironmentVariable("ProgramData");
  if (base.isEmpty()) base = QStringLiteral("C:/ProgramData");
  // Qt paths use forward slashes: C:\ProgramData gives C:/ProgramData/QVT-4000/station.policy.
  return QDir::fromNativeSeparators(base) + QStringLiteral("/QVT-4000/station.policy");
#else
  return QStringLiteral("/etc/qvt-4000/station.policy");
#endif
}

// The order of the checks decides the state. Absence is settled first and returns the untouched
// result, Missing; a file that exists but fails a check gives Unreadable, and bad text gives
// Malformed. Only a result that reaches the end carries the policy from the file.
PolicyFileRead ReadPolicyFile(const QString& path) {
  PolicyFileRead out;
  const QFileInfo info(path);
  const QString shown = QDir::toNativeSeparators(path);
  // Fills the shared result and returns a copy of it, so a check can refuse and leave in one
  // statement. The policy in it stays the default one.
  auto unreadable = [&out, &shown](const QString& reason) {
    out.state = PolicyFileState::Unreadable;
    out.message = QStringLiteral("The station policy %1 cannot be read by this account (%2). An administrator must "
                                 "make it readable for every account that uses the station.")
                      .arg(shown, reason);
    return out;
  };
#ifdef Q_OS_WIN
  if (!info.exists()) return out;
  QFile file(path);
  if (!info.isFile()) return unreadable(QStringLiteral("not a file"));
  if (info.size() > kMaxPolicyBytes) return unreadable(QStringLiteral("larger than a policy can be"));
  if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString());
#else
  // A file an operator's account could change, or replace through its
  // folder, would let that account name its own rights: such a file locks
  // the station. The folder and the file are checked as opened, so neither
  // a link nor a swap between the check and the read slips past.
  const QString folder = info.absolutePath();
  // Uses the same state as a file that cannot be read, so a caller locks the station in both
  // cases; only the message tells them apart.
  auto untrusted = [&out, &shown, &folder](const QString& what, const QString& why) {
    out.state = PolicyFileState::Unreadable;
    out.message =
        QStringLiteral("The station policy %1 is not trusted: %2 %3. The station stays locked until an administrator "
                       "makes the folder %4 and the file owned by root and writable by root only "
                       "(sudo chown root:root %4 %1; sudo chmod 755 %4; sudo chmod 644 %1).")
            .arg(shown, what, why, QDir::toNativeSeparators(folder));
    return out;
  };
  // Gives the first fault, or empty when there is none. Mode 0644 has neither write bit and
  // passes; 0664 has the group's bit and is refused, even when root owns the file.
  auto faultOf = [](const struct stat& st) -> QString {
    if (st.st_uid != 0) return QStringLiteral("is owned by user id %1, not root").arg(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("can be written by group or others");
    return {};
  };
#ifdef O_PATH
  // Only searching the folder is needed, as for any path to the file.
  constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  // Without O_PATH the folder is opened for reading, so the account needs read permission on it as
  // well as search permission.
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  // The descriptor pins this one folder: fstatat, fstat and openat below all work on it, even if
  // the path comes to name another folder meanwhile.
  const int dirFd = ::open(QFile::encodeName(folder).constData(), kFolderFlags);
  if (dirFd < 0) {
    // A folder this account may not search hides the file: that is a policy
    // it cannot read, not a station without one.
    if (errno == ENOENT || errno == ENOTDIR) return out;
    // The stat call below overwrites errno, while the message has to give the reason the folder
    // could not be opened.
    const int opened = errno;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) return out;
    return unreadable(QString::fromLocal8Bit(std::strerror(opened)));
  }
  struct stat dirStat;
  const QByteArray name = QFile::encodeName(info.fileName());
  struct stat linkStat;
  // Looks at the entry itself and does not follow a link, so a link can be recognised below. An
  // absent file returns here, before the owner of the folder is judged.
  if (::fstatat(dirFd, name.constData(), &linkStat, AT_SYMLINK_NOFOLLOW) != 0) {
    // Kept because close may change errno.
    const int failed = errno;
    ::close(dirFd);
    if (failed == ENOENT) return out;
    return unreadable(QString::fromLocal8Bit(std::strerror(failed)));
  }
  if (::fstat(dirFd, &dirStat) != 0) {
    ::close(dirFd);
    return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (const QString fault = faultOf(dirStat); !fault.isEmpty()) {
    ::close(dirFd);
    return untrusted(QStringLiteral("its folder"), fault);
  }
  // Told apart here to give the link a message of its own; otherwise O_NOFOLLOW would make openat
  // fail with a general error.
  if (S_ISLNK(linkStat.st_mode)) {
    ::close(dirFd);
    return untrusted(QStringLiteral("it"), QStringLiteral("is a symbolic link"));
  }
  // O_NOFOLLOW refuses a link put in place since fstatat. O_NONBLOCK keeps the open of a named
  // pipe from waiting for a writer; the regular-file test then turns the pipe away.
  const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  const int openError = errno;
  ::close(dirFd);
  if (fd < 0) return unreadable(QString::fromLocal8Bit(std::strerror(openError)));
  struct stat fileStat;
  if (::fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) {
    ::close(fd);
    return unreadable(QStringLiteral("not a file"));
  }
  if (const QString fault = faultOf(fileStat); !fault.isEmpty()) {
    ::close(fd);
    return untrusted(QStringLiteral("it"), fault);
  }
  if (fileStat.st_size > kMaxPolicyBytes) {
    ::close(fd);
    return unreadable(QStringLiteral("larger than a policy can be"));
  }
  QFile file;
  // After a successful open the QFile closes the descriptor; after a failed one it is still this
  // function's to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return unreadable(file.errorString());
  }
#endif
  // The decoder remembers invalid bytes, where QString::fromUtf8 would quietly put replacement
  // characters into names or ids.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(file.read(kMaxPolicyBytes + 1));
  if (utf8.hasError()) {
    out.state = PolicyFileState::Malformed;
    out.message = QStringLiteral("The station policy %1 is not UTF-8 text.").arg(shown);
    return out;
  }
  const PolicyParse parsed = ParsePolicy(text);
  if (!parsed.policy) {
    out.state = PolicyFileState::Malformed;
    // Line numbers count from 1, so 0 means that the fault belongs to no single line and the
    // message leaves it out.
    out.message = parsed.line > 0
                      ? QStringLiteral("The station policy %1, line %2: %3.").arg(shown).arg(parsed.line).arg(parsed.error)
                      : QStringLiteral("The station policy %1: %2.").arg(shown, parsed.error);
    return out;
  }
  out.state = PolicyFileState::Read;
  out.policy = *parsed.policy;
  return out;
}

// Looks only at permissions and opens nothing. A file that does not exist yet is no problem for
// reading; for writing, the folder then decides.
QString PolicyStoreAccessProblem(const QString& storeUrl, bool write) {
  const StoreUrl url = ParseStoreUrl(storeUrl);
  if (url.kind != StoreUrl::Kind::Sqlite) return {};
  const QFileInfo file(url.path);
  const QString folder = file.absolutePath();
  QString reason;
#ifdef Q_OS_WIN
  // An existing file must be readable, and writable too when `write` is set. For an absent file
  // the folder counts, and only when writing.
  if (file.exists() ? !(file.isReadable() && (!write || file.isWritable())) : write && !QFileInfo(folder).isWritable())
    reason = file.exists() ? QStringLiteral("the file") : QStringLiteral("its folder");
#else
  // AT_EACCESS asks with the effective ids, the ones a later open is judged by; plain access()
  // would ask with the real ones.
  auto may = [](const QString& p, int mode) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(p).constData(), mode, AT_EACCESS) == 0;
  };
  // SQLite writes its journal beside the file: the folder must take it too.
  if (file.exists() && !may(url.path, write ? R_OK | W_OK : R_OK))
    reason = QStringLiteral("the file");
  else if (write && QFileInfo::exists(folder) && !may(folder, W_OK | X_OK))
    reason = QStringLiteral("its folder");
#endif
  if (reason.isEmpty()) return {};
  return QStringLiteral("The station policy's store %1 cannot be %2 by this account (%3). An administrator must make "
                        "the file and its folder %4 for every account that tests at this station.")
      .arg(QDir::toNativeSeparators(url.path), write ? QStringLiteral("written") : QStringLiteral("read"), reason,
           write ? QStringLiteral("readable and writable") : QStringLiteral("readable"));
}

bool PolicyFileWritable(const QString& path) {
  QFileInfo info(path);
  // Starts at the file, or at its folder when there is none, and climbs. With /etc/qvt-4000
  // absent, /etc is what gets tested. The climb ends at the root, whose parent path is itself.
  QString probe = info.exists() ? path : info.absolutePath();
  // The nearest folder that exists decides whether the missing ones can be made.
  while (!QFileInfo::exists(probe) && QFileInfo(probe).absolutePath() != probe)
    probe = QFileInfo(probe).absolutePath();
#ifdef Q_OS_WIN
  return QFileInfo(probe).isWritable();
#else
  // The effective ids decide what a write may do (a program run through
  // sudo or with its rights dropped).
  auto writable = [](const QString& p) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(p).constData(), W_OK, AT_EACCESS) == 0;
  };
  // The safe save replaces the file through its folder.
  return writable(probe) && (!info.exists() || writable(info.absolutePath()));
#endif
}

// Each failure before the commit leaves the former policy in place, since QSaveFile writes to a
// temporary file and swaps it in only on commit.
bool WritePolicyFile(const QString& path, const StationPolicy& policy, QString* errorText) {
  const QString shown = QDir::toNativeSeparators(path);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    *errorText = QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *errorText = QStringLiteral("The station policy %1 cannot be written: %2").arg(shown, file.errorString());
    return false;
  }
  const QByteArray bytes = PolicyText(policy).toUtf8();
  // A short write returns without a commit, and the destructor of QSaveFile then discards the
  // temporary file.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    *errorText = QStringLiteral("The station policy %1 cannot be written: %2").arg(shown, file.errorString());
    return false;
  }
#ifdef Q_OS_WIN
  // Set after the commit, on the file that is now in place. False here therefore means that the
  // new policy is saved but its access list is not set.
  return RestrictToAdministrators(path, errorText);
#else
  // Readable by every account (the program reads it as the operator),
  // writable by its owner only.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
  return true;
#endif
}

}  // namespace qvt

/*
 * Opens a file for unbuffered writing, pushes all bytes through and words the reason when a step
 * fails. FailureReason has to be called straight after the failing call, since later system calls
 * may replace the error code it falls back on.
 */
#include "common/WholeFileWriting.h"

#include <cerrno>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qvt {

namespace {
QString LastSystemErrorText() {
#ifdef Q_OS_WIN
  const int code = static_cast<int>(GetLastError());
  return QString::fromStdString(std::system_category().message(code));
#else
  const int code = errno;
  return QString::fromStdString(std::generic_category().message(code));
#endif
}

// "Unknown error" is what a Qt device reports when no text was recorded, so it counts as no
// reason.
bool IsUsefulReason(const QString& text) {
  return !text.isEmpty() && text != QLatin1String("Unknown error");
}
}  // namespace

bool OpenForWholeWrite(QSaveFile& file, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt)
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
  return false;
}

// If a write takes 60 of 100 bytes, the next one starts at byte 60 with 40 left. Empty input
// succeeds without a write.
bool WriteFully(QIODevice& device, QByteArrayView bytes) {
  const char* at = bytes.data();
  qint64 left = bytes.size();
  while (left > 0) {
    const qint64 written = device.write(at, left);
    if (written <= 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

QString FailureReason(const QFileDevice& file) {
  // Read the system's code before anything else can overwrite it.
  const QString system = LastSystemErrorText();
  if (file.error() != QFileDevice::NoError && IsUsefulReason(file.errorString()))
    return file.errorString();
  return IsUsefulReason(system) ? system : file.errorString();
}

}  // namespace qvt

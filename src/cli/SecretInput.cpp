/*
 * Prompts, reads one line and decodes it as UTF-8, treating an empty line as an answer and an end
 * of input without any bytes as none.
 */
#include "cli/SecretInput.h"

#include <QByteArray>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace qvt::cli {

namespace {
constexpr qsizetype kMaxSecretBytes = 1024;
}  // namespace

std::optional<QString> ReadSecretLine(int fd, const QString& prompt) {
#ifdef Q_OS_WIN
  const bool terminal = _isatty(fd) != 0;
#else
  const bool terminal = isatty(fd) != 0;
  termios saved{};
  const bool echoOff = terminal && tcgetattr(fd, &saved) == 0;
  if (echoOff) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards keys typed before the echo went off, so they do not become part of
    // the PIN.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
#endif
  if (terminal) {
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
  }
  // Byte by byte, so nothing after the line is taken from a shared input.
  QByteArray line;
  bool ended = false;
  char c = 0;
  // The limit is tested before each read, so the line can grow to 1025 bytes, one too many, and an
  // overlong line is refused below rather than cut short.
  while (line.size() <= kMaxSecretBytes) {
#ifdef Q_OS_WIN
    const int got = _read(fd, &c, 1);
#else
    const ssize_t got = ::read(fd, &c, 1);
#endif
    if (got <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    line += c;
  }
#ifndef Q_OS_WIN
  if (echoOff) {
    tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
#endif
  if (line.endsWith('\r')) line.chop(1);
  if (!ended && line.isEmpty()) return std::nullopt;
  if (line.size() > kMaxSecretBytes) return std::nullopt;
  return QString::fromUtf8(line);
}

}  // namespace qvt::cli

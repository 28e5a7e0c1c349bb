#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace qvtsim {

PseudoTerminal::PseudoTerminal(QString linkPath, QObject* parent)
    : QObject(parent), linkPath_(std::move(linkPath)) {}

PseudoTerminal::~PseudoTerminal() {
  HangUp();
}

bool PseudoTerminal::Open() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    errorText_ = QString::fromLocal8Bit(std::strerror(errno));
    HangUp();
    return false;
  }
  slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
  ownSlave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  // Raw, no echo, on the slave side: the program's settings then only add to it.
  termios tio{};
  if (ownSlave_ >= 0 && ::tcgetattr(ownSlave_, &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(ownSlave_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  const QFileInfo link(linkPath_);
  QDir().mkpath(link.absolutePath());
  QFile::remove(linkPath_);
  if (!QFile::link(slavePath_, linkPath_)) {
    errorText_ = QStringLiteral("cannot create the link %1").arg(linkPath_);
    HangUp();
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PseudoTerminal::OnReadable);
  return true;
}

unsigned PseudoTerminal::LineSpeed() const {
  termios tio{};
  if (ownSlave_ < 0 || ::tcgetattr(ownSlave_, &tio) != 0) return 0;
  return ::cfgetospeed(&tio);
}

void PseudoTerminal::RemoveLink() {
  // Only our own link: a simulator started after us on the same path (a
  // port number given again) keeps its line. Our terminal is still open
  // here, so no other can have its name.
  const QFileInfo link(linkPath_);
  if (link.isSymLink() && link.symLinkTarget() == slavePath_) QFile::remove(linkPath_);
}

void PseudoTerminal::HangUp() {
  notifier_.reset();
  RemoveLink();
  if (ownSlave_ >= 0) ::close(ownSlave_);
  if (master_ >= 0) ::close(master_);
  ownSlave_ = -1;
  master_ = -1;
}

void PseudoTerminal::Write(const QByteArray& bytes) {
  if (master_ < 0) return;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
    if (n > 0) {
      done += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      ::usleep(1000);
    } else {
      return;
    }
  }
}

void PseudoTerminal::OnReadable() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      emit BytesReceived(QByteArray(buffer, n));
      continue;
    }
    // EIO when no slave is open cannot happen: we hold one ourselves.
    return;
  }
}

}  // namespace qvtsim

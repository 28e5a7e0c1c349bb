#pragma once
// The simulator's side of a pseudo-terminal, linked at a fixed path so the
// program can open it like a serial device.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace qvtsim {

class PseudoTerminal : public QObject {
  Q_OBJECT
 public:
  explicit PseudoTerminal(QString linkPath, QObject* parent = nullptr);
  ~PseudoTerminal() override;

  // Opens a new pseudo-terminal and (re)creates the link; false with ErrorText().
  bool Open();
  // Closes our side: the program sees a hang-up. The link is removed.
  void HangUp();
  void Write(const QByteArray& bytes);
  bool IsOpen() const { return master_ >= 0; }
  // The output speed the program set on its side (a termios speed code).
  unsigned LineSpeed() const;
  QString SlavePath() const { return slavePath_; }
  QString LinkPath() const { return linkPath_; }
  QString ErrorText() const { return errorText_; }
  void RemoveLink();

 signals:
  void BytesReceived(const QByteArray& bytes);

 private:
  void OnReadable();

  QString linkPath_;
  QString slavePath_;
  QString errorText_;
  int master_ = -1;
  int ownSlave_ = -1;  // kept open so the program can close and reopen the port
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qvtsim

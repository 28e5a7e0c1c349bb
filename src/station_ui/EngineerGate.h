#pragma once
// Asks for the engineer password where the engineer lock guards an action,
// and offers the lock's own commands (switch on and off, change the
// password, back to operator mode). Every guarded path of the program calls
// Allow() first; it returns true at once while the lock is off or the
// engineer's mode is on.

#include "common/Dialogs.h"
#include "station/EngineerLock.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace qvt {


namespace locktext {
inline const QString kCaption = QStringLiteral("Engineer Lock");
inline const QString kEnterPassword = QStringLiteral("Engineer password:");
inline const QString kWrongPassword = QStringLiteral("Wrong engineer password.");
inline const QString kLockedOut =
    QStringLiteral("Too many wrong passwords. Try again in %1 seconds.");
inline const QString kNewPassword = QStringLiteral("New engineer password:");
inline const QString kRepeatPassword = QStringLiteral("Repeat the new engineer password:");
inline const QString kPasswordsDiffer = QStringLiteral("The two passwords differ; nothing was changed.");
inline const QString kLockOn = QStringLiteral(
    "The engineer lock is on. From the next start, or after \"Operator Mode\", changing the "
    "procedure, Common Utility and the station settings need the engineer password.");
inline const QString kSwitchOff = QStringLiteral("Switch the engineer lock off ?");
inline const QString kPasswordChanged = QStringLiteral("The engineer password has been changed.");
inline const QString kFinishEditing =
    QStringLiteral("Save or cancel the procedure being edited before operator mode.");
}  // namespace locktext

class EngineerGate final : public QObject {
  Q_OBJECT
 public:
  EngineerGate(EngineerLock& lock, Dialogs& dialogs, QObject* parent = nullptr);

  // True when the action may go ahead: the lock is off, the engineer's mode
  // is on, or the right password was given just now.
  bool Allow();
  bool OperatorMode() const { return lock_.OperatorMode(); }

  // The lock's menu commands.
  void SwitchLockOnOrOff();
  void ChangePassword();
  // `designerEditing`: a procedure is being edited; operator mode would
  // leave it editable, so it is refused until it is saved or cancelled.
  void EnterOperatorMode(bool designerEditing);
  void EnterEngineerMode() { Allow(); }

 signals:
  void ModeChanged(bool operatorMode);

 private:
  // Through the dialogs' hidden entry, so tests script it as any box.
  std::optional<QString> AskPassword(const QString& prompt);
  std::optional<QString> AskNewPassword();

  EngineerLock& lock_;
  Dialogs& dialogs_;
};

}  // namespace qvt

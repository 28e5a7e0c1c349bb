#pragma once
// The run-time state the main window shares between its subsystems. The main
// window owns the one instance; handlers receive it by reference, pure rules
// receive only the fields they need as arguments.

#include <QByteArray>
#include <QString>

#include <array>

namespace qvt {

struct FormState {
  QString MsgCaption = QStringLiteral("Warning");
  QString ProcDir;    // folder for procedure files
  QString ResultDir;  // folder for result files

  QByteArray SerialNo;
  QByteArray ModelName;  // upper case, e.g. "QVT-4101"; empty before the first identification
  QString ExeDateText;   // last-write time of the installed program, or empty
  QByteArray VersionText = QByteArrayLiteral("Version:1.250612");
  QByteArray FwVersion;
  bool CommaDecimalLocale = false;
  bool FwExtendedRange = false;
  bool Connected = false;
  int BaudIndex = 0;

  // Designer editing and validation.
  bool CheckReentry = false;
  int StepCount = 1;
  int EditRow = 0;
  int ErrRow = 0;
  int ErrField = 0;
  bool ErrPending = false;
  bool InputError = false;
  std::array<bool, 9> EditField{};  // 1..8 = Step_Name, test value, Hi, Lo, Ref, Ramp, Timer, ARC

  // Command channel.
  QByteArray RxBuffer;
  QByteArray LastCommand;
  bool ExchangeFailed = false;

  // Run control.
  int CurStep = 1;
  int CurLoop = 1;
  int ResultRow = 0;
  bool RunFinished = false;
  bool TestRunning = false;
  bool RunIdle = true;
  bool MeasReplyBad = false;
  bool ParamsLoaded = false;
  QByteArray StepPassHold;
  QByteArray StepFailMode;
  int MeasRetry = 0;
  bool GridKeyNav = false;
};

}  // namespace qvt

#pragma once
// The synchronous command path to the instrument: SendCommand, ReadReply and
// the verified exchange SetAndVerify. Pacing is by fixed sleeps, never by
// waiting for replies; the instrument relies on exactly these delays.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "common/Pacer.h"
#include "link/SerialLine.h"

#include <QByteArray>

#include <functional>

namespace qvt {

namespace pacing {
inline constexpr int kAfterCommandMs = 150;
inline constexpr int kTestQueryExtraMs = 300;
inline constexpr int kTestQueryRepeatMs = 400;
inline constexpr int kRepeatMs = 200;
}  // namespace pacing

class CommandChannel {
 public:
  // goOffline is the one reset to the not-connected state; it is called when a
  // command finds the port closed.
  CommandChannel(SerialLine& line, Pacer& pacer, Dialogs& dialogs, FormState& state,
                 std::function<void()> goOffline);

  void SendCommand(const QByteArray& command);
  QByteArray ReadReply();
  void SetAndVerify(const QByteArray& setCommand, const QByteArray& query,
                    const QByteArray& expected);

  // "''" + model + "'' ComPort Off_Line !"
  QString OfflineMessage() const;

  // The port was found closed: the off-line warning (only while connected),
  // then goOffline. A modal box lets queued events run, among them the
  // report of the same loss; while the box is open such a second report
  // shows nothing and leaves going off line to the first.
  void ReportLostLine();

  SerialLine& Line() { return line_; }
  Pacer& PacerInUse() { return pacer_; }

 private:
  SerialLine& line_;
  Pacer& pacer_;
  Dialogs& dialogs_;
  FormState& state_;
  std::function<void()> goOffline_;
  bool reportingLoss_ = false;
};

}  // namespace qvt

#pragma once
// The synchronous command path to the instrument: SendCommand, ReadReply and
// the verified exchange SetAndVerify. Pacing is by fixed sleeps unless reply
// pacing is switched on; the instrument relies on exactly these delays, so a
// reply that does not come within them puts the channel back on the sleeps.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "common/Pacer.h"
#include "link/Pacing.h"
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
  // command finds the port closed or its own write loses the line.
  CommandChannel(SerialLine& line, Pacer& pacer, Dialogs& dialogs, FormState& state,
                 std::function<void()> goOffline);

  void SendCommand(const QByteArray& command);
  QByteArray ReadReply();
  void SetAndVerify(const QByteArray& setCommand, const QByteArray& query,
                    const QByteArray& expected);
  // SendCommand, then ReadReply: a query whose reply is read at once.
  QByteArray Query(const QByteArray& query);

  // Reply pacing needs a line that can wait for a reply; on any other the
  // channel stays on the fixed sleeps. The same lines are written in the
  // same order either way. A plain command ("*CLS"), a command whose reply
  // the receive handler reads ("MEAS?") and the verified stop keep their
  // sleeps.
  void SetPacing(Pacing pacing);
  Pacing PacingInUse() const { return pacing_; }
  // Called once when, under reply pacing, a reply has not come by its
  // deadline on a line still open; the channel is then back on the sleeps.
  void SetOnReplyMissing(std::function<void()> onReplyMissing) { onReplyMissing_ = std::move(onReplyMissing); }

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
  // Writes as SendCommand does, without its sleep; false when nothing was written.
  bool WriteCommand(const QByteArray& command);
  // Sends a line that expects a reply and waits as the pacing says: the
  // described sleeps, or the reply with their sum as its deadline. True when
  // the reply missed that deadline (the channel has fallen back).
  bool SendExpectingReply(const QByteArray& line, int extraSleepMs, bool replyPaced);

  SerialLine& line_;
  Pacer& pacer_;
  Pacing pacing_ = Pacing::Described;
  std::function<void()> onReplyMissing_;
  Dialogs& dialogs_;
  FormState& state_;
  std::function<void()> goOffline_;
  bool reportingLoss_ = false;
};

}  // namespace qvt

#pragma once
// The pacing of one connection, as the window and qvt-run both use it: the
// connection itself always on the fixed sleeps, then reply pacing when it is
// asked for and the instrument has not been found too slow for it before.
// A reply missing by its deadline puts the rest of the session back on the
// fixed sleeps and keeps the instrument's serial number in the station's
// settings, so the next session starts on the sleeps with it.

#include "link/CommandChannel.h"
#include "link/Pacing.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class QSettings;

namespace qvt {

// The serial numbers kept to the described pacing.
QStringList DescribedPacingOnlySerials(QSettings& settings);
void SetDescribedPacingOnlySerials(QSettings& settings, const QStringList& serials);

class PacingSession {
 public:
  // `memory` (may be null: nothing is kept) holds the serial numbers.
  PacingSession(CommandChannel& channel, QSettings* memory);

  void BeforeConnecting();
  void AfterConnecting(Pacing requested, const QByteArray& serialNo);
  // After the channel fell back on its own.
  void SetOnFellBack(std::function<void()> onFellBack) { onFellBack_ = std::move(onFellBack); }

  Pacing Requested() const { return requested_; }
  Pacing InUse() const { return channel_.PacingInUse(); }
  bool FellBack() const { return fellBack_; }
  // What the operator is told when reply pacing was asked for and is not in
  // use (fallen back, kept to the sleeps, or a line that cannot wait); empty otherwise.
  QString Notice() const;

 private:
  void FallBack();

  CommandChannel& channel_;
  QSettings* memory_;
  Pacing requested_ = Pacing::Described;
  QByteArray serialNo_;
  bool fellBack_ = false;
  bool keptBefore_ = false;
  std::function<void()> onFellBack_;
};

}  // namespace qvt

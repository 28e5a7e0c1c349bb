#pragma once
// Where a station sends the message of every ended run, as the station
// settings and qvt-run's options name it, and the sinks made from that.
// Nothing is set up by default: then nothing is sent.

#include "store/MessageSink.h"

#include <QString>

namespace qvt {

struct MesSinkSettings {
  QString url;        // "https://mes.plant/api/results"; never with a user or password
  QString tokenFile;  // a file holding the bearer token, read at each send
  QString folder;     // a drop folder: one file per run, named by its uid
  int timeoutMs = 15000;  // one POST's answer, at the latest

  bool Any() const { return !url.trimmed().isEmpty() || !folder.trimmed().isEmpty(); }
};

// The sinks of `settings`; empty with `refusal` saying why when one of them
// cannot be used as set (an address that is none, holds a user or a
// password, or is no http(s) address; a token without an address). A folder
// that is missing now is no refusal: its messages wait for it.
MessageSinks MakeMessageSinks(const MesSinkSettings& settings, QString* refusal);

}  // namespace qvt

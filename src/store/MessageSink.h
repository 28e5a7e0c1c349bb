#pragma once
// Where the message of an ended run goes (the plant's MES: a web service, a
// drop folder). The forwarder's thread calls Deliver, one message at a time
// and in the order the runs ended; a sink only says what became of it.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace qvt {

struct Delivery {
  enum class Outcome {
    Delivered,
    Retry,    // not now (no answer, busy, a full disk): the same message again later
    Refused,  // never: kept on record, not sent again
  };
  Outcome outcome = Outcome::Delivered;
  QString text;  // why not, for the operator; never holds a secret

  static Delivery Done() { return {}; }
  static Delivery Later(QString why) { return {Outcome::Retry, std::move(why)}; }
  static Delivery Never(QString why) { return {Outcome::Refused, std::move(why)}; }
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // The sink's name in the station's queue: its kind and where it delivers
  // ("http https://mes/api", "folder /srv/drop"). A mark waits for the sink
  // of its name, so a message goes only where it was meant to go when its
  // run ended, never to whatever address is set by the time it is sent.
  virtual QString Key() const = 0;
  // The sink as messages name it.
  virtual QString Shown() const = 0;
  // Blocks until the message is delivered or not; gives up soon after
  // `stopping` turns true.
  virtual Delivery Deliver(const QString& runUid, const QByteArray& body, const std::atomic<bool>& stopping) = 0;
};

using MessageSinks = std::vector<std::shared_ptr<MessageSink>>;

inline QString MessageSinkKey(const QString& kind, const QString& destination) {
  return kind + u' ' + destination;
}
// "http" of "http https://mes/api". A mark queued before marks named their
// destination holds the kind alone, and goes to the sink of that kind.
inline QString MessageSinkKind(const QString& key) { return key.section(u' ', 0, 0); }
// Where a mark waits to go, as the operator is told; empty for an old mark.
inline QString MessageSinkDestination(const QString& key) { return key.section(u' ', 1); }

}  // namespace qvt

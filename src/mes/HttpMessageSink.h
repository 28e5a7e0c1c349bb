#pragma once
// The plant's MES as a web service: each message is one POST of JSON, named
// by its run uid in the Idempotency-Key header so a message sent twice (a
// kill after the answer, before the mark was forgotten) is kept once. The
// server's certificate is verified as the system verifies it. A bearer token
// comes from a file, read at every send, and goes only into the
// Authorization header: never into the address, a message or a log.
// A 2xx answer is delivered; 408, 429, 5xx, no answer and a timeout are
// tried again; any other answer is a refusal of that message.

#include "store/MessageSink.h"

#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace qvt {

class HttpMessageSink final : public MessageSink {
 public:
  HttpMessageSink(QUrl url, QString tokenFile, int timeoutMs);
  ~HttpMessageSink() override;

  QString Key() const override { return MessageSinkKey(QStringLiteral("http"), url_.toString()); }
  QString Shown() const override { return url_.toDisplayString(); }
  Delivery Deliver(const QString& runUid, const QByteArray& body, const std::atomic<bool>& stopping) override;

 private:
  QUrl url_;
  QString tokenFile_;
  int timeoutMs_;
  // Made on the thread that delivers, at the first message.
  std::unique_ptr<QNetworkAccessManager> network_;
};

// What an HTTP status means for a message.
Delivery::Outcome HttpStatusOutcome(int status);

}  // namespace qvt

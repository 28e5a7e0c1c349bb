/*
 * Posts one message and blocks the calling thread until the answer, a timeout or a stop, by
 * running a local event loop. The HTTP status, or the lack of one, is turned into a Delivery that
 * is done, to be tried later or never sent again. Trouble with the token file counts as later, so
 * the message is kept until the file is put right.
 */
#include "mes/HttpMessageSink.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qvt {

Delivery::Outcome HttpStatusOutcome(int status) {
  if (status >= 200 && status < 300) return Delivery::Outcome::Delivered;
  // 408 and 429 are passing conditions although they lie among the 4xx refusals.
  if (status == 408 || status == 429 || status >= 500) return Delivery::Outcome::Retry;
  // Redirects are not followed, so a 302 ends here as a refusal, just like a 404.
  return Delivery::Outcome::Refused;
}

HttpMessageSink::HttpMessageSink(QUrl url, QString tokenFile, int timeoutMs)
    : url_(std::move(url)), tokenFile_(std::move(tokenFile)), timeoutMs_(timeoutMs) {}

// Defined here because the header only declares QNetworkAccessManager, and the unique_ptr needs
// the whole type to delete it.
HttpMessageSink::~HttpMessageSink() = default;

Delivery HttpMessageSink::Deliver(const QString& runUid, const QByteArray& body, const std::atomic<bool>& stopping) {
  QByteArray token;
  if (!tokenFile_.isEmpty()) {
    QFile file(tokenFile_);
    if (!file.open(QIODevice::ReadOnly))
      return Delivery::Later(QStringLiteral("MES %1: the token file %2 cannot be read (%3); the results wait")
                                 .arg(Shown(), tokenFile_, file.errorString()));
    token = file.readAll().trimmed();
    // trimmed() has already dropped a newline at the end of the file; one still inside would break
    // the header line.
    if (token.isEmpty() || token.contains('\n') || token.contains('\r'))
      return Delivery::Later(
          QStringLiteral("MES %1: the token file %2 holds no token of one line; the results wait").arg(Shown(), tokenFile_));
  }
  // The manager belongs to the thread that makes it, so later calls must come on that same thread.
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("Idempotency-Key"), runUid.toLatin1());
  if (!token.isEmpty()) request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token);
  request.setTransferTimeout(timeoutMs_);
  // A redirect could carry the token elsewhere: it is an answer, not a hop.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(network_->post(request, body));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer watch;
  // The loop cannot see the flag change, so it is polled; abort() makes the reply emit finished,
  // which quits the loop.
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (stopping.load()) reply->abort();
  });
  watch.start(50);
  // A reply that has already finished would not signal again, and the loop would wait for nothing.
  if (!reply->isFinished()) loop.exec();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    // A timeout and a stop both end as a cancelled operation; the flag tells them apart.
    if (reply->error() == QNetworkReply::OperationCanceledError && !stopping.load())
      return Delivery::Later(QStringLiteral("MES %1: no answer within %2 s; the results wait and go again")
                                 .arg(Shown())
                                 .arg(timeoutMs_ / 1000.0));
    return Delivery::Later(
        QStringLiteral("MES %1 cannot be reached: %2; the results wait and go again").arg(Shown(), reply->errorString()));
  }
  const int code = status.toInt();
  const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  switch (HttpStatusOutcome(code)) {
    case Delivery::Outcome::Delivered:
      return Delivery::Done();
    case Delivery::Outcome::Retry:
      return Delivery::Later(
          QStringLiteral("MES %1 answered %2 %3; the results wait and go again").arg(Shown()).arg(code).arg(reason));
    case Delivery::Outcome::Refused:
      break;
  }
  return Delivery::Never(QStringLiteral("MES %1 refused the result of run %2: %3 %4; it is not sent again")
                             .arg(Shown(), runUid)
                             .arg(code)
                             .arg(reason));
}

}  // namespace qvt

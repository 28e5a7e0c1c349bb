/*
 * Turns the settings into sinks, the web address first and then the folder. Either, both or
 * neither may be set, but one refusal returns an empty list, so a bad address also keeps a good
 * folder from being used.
 */
#include "mes/MesSinkSettings.h"

#include "mes/FolderMessageSink.h"
#include "mes/HttpMessageSink.h"

#include <QDir>
#include <QUrl>

namespace qvt {

MessageSinks MakeMessageSinks(const MesSinkSettings& settings, QString* refusal) {
  MessageSinks sinks;
  const auto refuse = [&](const QString& why) {
    if (refusal) *refusal = why;
    return MessageSinks{};
  };
  const QString address = settings.url.trimmed();
  if (!address.isEmpty()) {
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Shown without what an address must not hold, so the refusal itself
    // never repeats a password.
    const QString shown = url.adjusted(QUrl::RemoveUserInfo).toDisplayString();
    // An address typed without its scheme, such as "mes.plant/api", is refused here.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
      return refuse(QStringLiteral("MES address '%1' is no http:// or https:// address").arg(shown));
    if (!url.userInfo().isEmpty())
      return refuse(QStringLiteral("MES address %1 holds a user or password; put the token in a token file instead")
                        .arg(shown));
    sinks.push_back(std::make_shared<HttpMessageSink>(url, settings.tokenFile.trimmed(), settings.timeoutMs));
  } else if (!settings.tokenFile.trimmed().isEmpty()) {
    // This holds even when a folder is set.
    return refuse(QStringLiteral("an MES token file is set without an MES address"));
  }
  if (!settings.folder.trimmed().isEmpty())
    sinks.push_back(std::make_shared<FolderMessageSink>(QDir::cleanPath(settings.folder.trimmed())));
  // An empty refusal lets the caller tell "nothing is set" from "cannot be used", as both give an
  // empty list.
  if (refusal) refusal->clear();
  return sinks;
}

}  // namespace qvt

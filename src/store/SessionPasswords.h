#pragma once
// Server passwords the operator typed in, kept in this process's memory for
// the session only: never in a file, a setting or a log. The forwarder's
// thread and the window's share them.

#include <QString>

#include <functional>
#include <optional>

namespace qvt {

// Asks for the password of a server (the address as shown); nullopt when the
// operator cancels.
using PasswordPrompt = std::function<std::optional<QString>(const QString& server)>;

namespace sessionpasswords {

void Remember(const QString& server, const QString& password);
// Empty when none was given.
QString Recall(const QString& server);
void Forget(const QString& server);

}  // namespace sessionpasswords

}  // namespace qvt

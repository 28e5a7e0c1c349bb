/*
 * Maps each server address to its password in one process-wide table; the three functions hold its
 * one mutex for their whole body, so threads never see a half-made change.
 */
#include "store/SessionPasswords.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace qvt::sessionpasswords {

namespace {

struct Held {
  QMutex mutex;
  QHash<QString, QString> passwords;
};

Held& Passwords() {
  // Built at the first call; the language guards that against two threads at once.
  static Held held;
  return held;
}

}  // namespace

void Remember(const QString& server, const QString& password) {
  Held& held = Passwords();
  const QMutexLocker lock(&held.mutex);
  held.passwords.insert(server, password);
}

QString Recall(const QString& server) {
  Held& held = Passwords();
  const QMutexLocker lock(&held.mutex);
  return held.passwords.value(server);
}

void Forget(const QString& server) {
  Held& held = Passwords();
  const QMutexLocker lock(&held.mutex);
  held.passwords.remove(server);
}

}  // namespace qvt::sessionpasswords

#pragma once
// The suite's own PostgreSQL server (started by the ctest fixture; see
// scripts/pg-test-fixture.sh): where it is, how to empty its database
// between cases, and how to stop and start it for the outage tests.

#include "store/PostgreSqlResultStore.h"
#include "store/StoreUrl.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

namespace qvt::test {

struct TestServer {
  QString folder;
  QString url;
  QString passFile;
  int port = 0;

  // The server's folder, from the fixture's pointer file; nullopt when the
  // server programs are missing (the fixture then writes no pointer).
  static std::optional<TestServer> Find() {
    QFile pointer(QString::fromLocal8Bit(qgetenv("QVT_TEST_PG_POINTER")));
    if (!pointer.open(QIODevice::ReadOnly)) return std::nullopt;
    TestServer server;
    server.folder = QString::fromLocal8Bit(pointer.readAll().trimmed());
    QFile env(server.folder + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : env.readAll().split('\n')) {
      const qsizetype eq = line.indexOf('=');
      if (eq < 0) continue;
      const QString key = QString::fromLocal8Bit(line.left(eq));
      const QString value = QString::fromLocal8Bit(line.mid(eq + 1));
      if (key == QLatin1String("QVT_TEST_PG_URL")) server.url = value;
      if (key == QLatin1String("PGPASSFILE")) server.passFile = value;
      if (key == QLatin1String("QVT_TEST_PG_PORT")) server.port = value.toInt();
    }
    if (server.url.isEmpty()) return std::nullopt;
    // libpq, in this process and its children, finds the password here.
    qputenv("PGPASSFILE", server.passFile.toLocal8Bit());
    return server;
  }

  // Every table, view and row gone: a fresh store for the next case.
  bool Reset() const {
    const QString name = QStringLiteral("test-server-reset");
    bool ok = false;
    {
      const StoreUrl parsed = ParseStoreUrl(url);
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
      db.setHostName(parsed.host);
      db.setPort(parsed.port);
      db.setDatabaseName(parsed.database);
      db.setUserName(parsed.user);
      ok = db.open() && QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning")) &&
           QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA public CASCADE")) &&
           QSqlQuery(db).exec(QStringLiteral("CREATE SCHEMA public"));
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
  }

  // Stops the server (its data stays) or starts it again on its port.
  bool Pause() const { return Script(QStringLiteral("pause")); }
  bool Resume() const { return Script(QStringLiteral("resume")); }

 private:
  bool Script(const QString& command) const {
    return QProcess::execute(QStringLiteral(QVT_PG_SCRIPT), {command, folder}) == 0;
  }
};

}  // namespace qvt::test

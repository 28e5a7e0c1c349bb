#pragma once
// A PostgreSQL server of the bench's own (scripts/pg-test-server.sh), as the
// tests start theirs: its URL, with libpq pointed at its password file.

#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdio>

namespace qvt::bench {

inline QString StartOwnServer(const QString& folder) {
  QProcess script;
  script.start(QStringLiteral(QVT_PG_SCRIPT), {QStringLiteral("start"), folder});
  script.waitForFinished(60000);
  if (script.exitCode() != 0) {
    std::fprintf(stderr, "%s", script.readAllStandardError().constData());
    return {};
  }
  QFile env(folder + QStringLiteral("/env"));
  if (!env.open(QIODevice::ReadOnly)) return {};
  QString url;
  for (const QByteArray& line : env.readAll().split('\n')) {
    if (line.startsWith("QVT_TEST_PG_URL=")) url = QString::fromLocal8Bit(line.mid(16));
    if (line.startsWith("PGPASSFILE=")) qputenv("PGPASSFILE", line.mid(11));
  }
  return url;
}

inline void StopOwnServer(const QString& folder) {
  QProcess::execute(QStringLiteral(QVT_PG_SCRIPT), {QStringLiteral("stop"), folder});
}

}  // namespace qvt::bench

// Store addresses: which one is chosen, and what a server address may hold.

#include "store/OpenResultStore.h"
#include "store/StoreUrl.h"
#include "support/MultiTestMain.h"

#include <QFileInfo>
#include <QTest>

using namespace qvt;

class TestStoreUrl : public QObject {
  Q_OBJECT
 private slots:
  void storeUrls_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("url");
    QTest::newRow("default") << QStringList{} << "" << "sqlite:/results/qvt-results.sqlite";
    QTest::newRow("environment") << QStringList{} << "sqlite:/elsewhere/s.db" << "sqlite:/elsewhere/s.db";
    QTest::newRow("option wins") << QStringList{"--store", "sqlite:/a.db"} << "sqlite:/b.db" << "sqlite:/a.db";
    QTest::newRow("option with =") << QStringList{"--store=postgresql://h/db"} << "" << "postgresql://h/db";
    QTest::newRow("environment wins over the setting") << QStringList{} << "sqlite:/e.db" << "sqlite:/e.db";
  }
  void storeUrls() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, url);
    QCOMPARE(ChooseStoreUrl(arguments, environment, QStringLiteral("/results"), QStringLiteral("postgresql://s/db")),
             arguments.isEmpty() && environment.isEmpty() ? QStringLiteral("postgresql://s/db") : url);
    QCOMPARE(ChooseStoreUrl(arguments, environment, QStringLiteral("/results")), url);
  }

  void urlKinds() {
    // "/x" is on the current drive on Windows.
    const QString absolute = QFileInfo(QStringLiteral("/x/y.sqlite")).absoluteFilePath();
    QCOMPARE(ParseStoreUrl(QStringLiteral("sqlite:/x/y.sqlite")).path, absolute);
    QCOMPARE(ParseStoreUrl(QStringLiteral("sqlite:///x/y.sqlite")).path, absolute);
    QCOMPARE(ParseStoreUrl(QStringLiteral("sqlite:")).kind, StoreUrl::Kind::Invalid);
    QCOMPARE(ParseStoreUrl(QStringLiteral("/x/y.sqlite")).kind, StoreUrl::Kind::Invalid);
    StoreStatus status;
    QVERIFY(!OpenResultStore(QStringLiteral("mysql://x"), &status));
    QVERIFY(status.message.contains(QStringLiteral("sqlite:PATH")));
  }

  void serverUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("parsed");  // host|port|user|database|options, or the message
    QTest::newRow("full") << "postgresql://qa@db.example:6432/results"
                          << "db.example|6432|qa|results|sslmode=prefer";
    QTest::newRow("defaults") << "postgres://db.example/results" << "db.example|5432||results|sslmode=prefer";
    QTest::newRow("sslmode honoured") << "postgresql://qa@h/r?sslmode=verify-full&connect_timeout=3"
                                      << "h|5432|qa|r|sslmode=verify-full connect_timeout='3'";
    QTest::newRow("password refused") << "postgresql://qa:s3cret@db.example/results"
                                      << "holds a password. A password never stands in the address";
    QTest::newRow("password option refused") << "postgresql://qa@h/r?password=s3cret"
                                             << "holds a password. A password never stands in the address";
    QTest::newRow("unknown option") << "postgresql://qa@h/r?host=evil" << "has the option \"host\"";
    QTest::newRow("unknown sslmode") << "postgresql://qa@h/r?sslmode=sometimes" << "\"sslmode=sometimes\"";
  }
  void serverUrls() {
    QFETCH(QString, url);
    QFETCH(QString, parsed);
    const StoreUrl u = ParseStoreUrl(url);
    if (u.kind == StoreUrl::Kind::PostgreSql) {
      QCOMPARE(QStringList({u.host, QString::number(u.port), u.user, u.database, u.connectOptions.join(u' ')})
                   .join(u'|'),
               parsed);
      QVERIFY(!u.Display().contains(u'?'));
      return;
    }
    QCOMPARE(u.kind, StoreUrl::Kind::Invalid);
    StoreStatus status;
    QVERIFY(!OpenResultStore(url, &status));
    QVERIFY2(status.message.contains(parsed), qPrintable(status.message));
    QVERIFY2(!status.message.contains(QStringLiteral("s3cret")), qPrintable(status.message));
  }

  void aServerKeepsTheStationFileAsFirstStop() {
    const StoreChoice server = ChooseStores(QStringLiteral("postgresql://qa@h/r"), QStringLiteral("/results"));
    QCOMPARE(server.localUrl, QStringLiteral("sqlite:/results/qvt-results.sqlite"));
    QCOMPARE(server.HistoryUrl(), QStringLiteral("postgresql://qa@h/r"));
    const StoreChoice local = ChooseStores(QStringLiteral("sqlite:/x.db"), QStringLiteral("/results"));
    QVERIFY(!local.HasServer());
    QCOMPARE(local.HistoryUrl(), QStringLiteral("sqlite:/x.db"));
  }

  // Refused before anything starts: no address, or a server this build has
  // no driver for. A server merely out of reach is no refusal.
  void refusals_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("driver");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("file") << "sqlite:/data/qvt.sqlite" << false << "";
    QTest::newRow("server with driver") << "postgresql://qvt@db:5432/qvt" << true << "";
    QTest::newRow("server without driver") << "postgresql://qvt@db:5432/qvt" << false << "PostgreSQL driver";
    QTest::newRow("no address, driver or not") << "mysql://db/qvt" << true << "mysql://db/qvt";
    QTest::newRow("password in it, without driver") << "postgresql://qvt:secret@db/qvt" << false << "password";
  }
  void refusals() {
    QFETCH(QString, url);
    QFETCH(bool, driver);
    QFETCH(QString, refusal);
    const QString got = StoreUrlRefusal(ParseStoreUrl(url), driver);
    if (refusal.isEmpty()) {
      QCOMPARE(got, QString());
    } else {
      QVERIFY2(got.contains(refusal), qPrintable(got));
      QVERIFY2(!got.contains(QStringLiteral("secret")), qPrintable(got));
    }
  }
};

QVT_REGISTER_TEST(TestStoreUrl);

#include "TestStoreUrl.moc"

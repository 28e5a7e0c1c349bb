/*
 * Builds the run opening and result rows that the store tests and their child programs feed to a
 * recorder or store, and lets a test read the outcome back with plain SQL. SampleOpening and
 * SampleRow return fresh values with fixed contents, so a test changes just the fields it is
 * about. PeekConnection opens its own named Qt connection beside the store's, so what it reads has
 * gone through the database and not through the store classes.
 */
#pragma once
// Runs and rows as the run control records them, and a second connection
// for looking into a store file the way another program would.

#include "run/RunRecord.h"
#include "store/StoreUrl.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace qvt::test {

inline RunOpening SampleOpening(const QString& dut = QStringLiteral("DUT-0001")) {
  RunOpening o;
  o.station = {QStringLiteral("line-3-station"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GEW123456"), QStringLiteral("V3.02")};
  o.procedure.name = QStringLiteral("mixed");
  o.procedure.filePath = QStringLiteral("/procs/mixed_ProDes.txt");
  o.procedure.stepLines =
      "         1      ACW-1        ACW         50      0.100 KV\r\n"
      "         2       IR-2         IR     (null)      0.500 KV\r\n";
  // Taken from the same bytes as stepLines, so a test that changes the steps has to set the hash
  // again.
  o.procedure.sha256Hex =
      QCryptographicHash::hash(o.procedure.stepLines, QCryptographicHash::Sha256).toHex();
  o.operatorName = QStringLiteral("Zoë Ångström");
  o.dutSerial = dut;
  o.singleMode = false;
  o.loopsSet = 3;
  o.startedUtc = QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59, 123), Qt::UTC);
  return o;
}

// An ACW row as the grid shows it.
inline RunRow SampleRow(int recordNo, int loop = 1, const QString& verdict = QStringLiteral("PASS"),
                        const QString& current = QStringLiteral("0.500 mA")) {
  RunRow row;
  row.recordNo = recordNo;
  row.cells = {QString::number(loop), QStringLiteral("1"), QStringLiteral("ACW-1"),
               QStringLiteral("ACW"), QStringLiteral("50 Hz"), QStringLiteral("0.100 KV"),
               QStringLiteral("2.000 mA"), QStringLiteral("0.000 mA"), QStringLiteral("0.000 mA"),
               QStringLiteral("0.1 S"), QStringLiteral("1.0 S"), QStringLiteral("Off"),
               QStringLiteral("Off"), QStringLiteral("Stop"), QStringLiteral("Off"),
               QStringLiteral("On"), QStringLiteral("0.100 kV"), current,
               QStringLiteral("1.0 S"), verdict};
  // Readings and outcome are derived from the cell texts here; a test that edits cells afterwards
  // must call TypedRowFromCells again.
  return TypedRowFromCells(recordNo, row.cells);
}

// A connection of its own on a store (a file path, or a postgresql:// URL),
// closed with the object.
class PeekConnection {
 public:
  // The counter gives each connection its own name; Qt would replace an existing connection of the
  // same name.
  explicit PeekConnection(const QString& where) : name_(QStringLiteral("peek-%1").arg(++counter_)) {
    const bool server = where.startsWith(QLatin1String("postgresql://"));
    QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
    if (server) {
      const StoreUrl url = ParseStoreUrl(where);
      db.setHostName(url.host);
      db.setPort(url.port);
      db.setDatabaseName(url.database);
      db.setUserName(url.user);
    } else {
      db.setDatabaseName(where);
    }
    db.open();
  }
  ~PeekConnection() {
    // This handle is a temporary, gone before removeDatabase, which Qt wants called with no handle
    // left in use.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }
  QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }
  QVariant Value(const QString& sql, const QVariantList& values = {}) const {
    QSqlQuery query(Db());
    query.prepare(sql);
    for (const QVariant& v : values) query.addBindValue(v);
    // A failed statement, no row and an SQL NULL all give a null value, so isNull() alone does not
    // tell them apart.
    if (!query.exec() || !query.next()) return {};
    return query.value(0);
  }
  QVariantList Column(const QString& sql) const {
    QSqlQuery query(Db());
    QVariantList values;
    if (!query.exec(sql)) return values;
    while (query.next()) values << query.value(0);
    return values;
  }
  bool Exec(const QString& sql) const { return QSqlQuery(Db()).exec(sql); }

 private:
  QString name_;
  static inline int counter_ = 0;
};

}  // namespace qvt::test

// The canonical form of a run on record and its digest: what every issued
// certificate's SHA-256 depends on.

#include "run/RecordDigest.h"
#include "support/MultiTestMain.h"

#include <QCryptographicHash>
#include <QTest>
#include <QTimeZone>

using namespace qvt;

namespace {

// Builds the same run on each call, so two calls can be compared by digest. The values are fixed
// because the canonical text is checked against them literally.
StoredRun SampleRun() {
  StoredRun run;
  run.id = 9;
  RunOpening& o = run.opening;
  o.uid = QStringLiteral("00112233445566778899aabbccddeeff");
  o.station = {QStringLiteral("line-3"), QStringLiteral("1.250612")};
  o.instrument = {QStringLiteral("QVT-4104"), QStringLiteral("GE1"), QStringLiteral("V3.02")};
  o.calibration = {QStringLiteral("KAL-1"), QDate(2026, 3, 31)};
  o.procedure.name = QStringLiteral("Mains");
  o.procedure.sha256Hex = "ab";
  o.dutSerial = QStringLiteral("SN-1");
  o.loopsSet = 2;
  // The 250 milliseconds and the UTC zone both show in the canonical text, as "12:03:07.250Z".
  o.startedUtc = QDateTime(QDate(2025, 6, 12), QTime(12, 3, 7, 250), QTimeZone::utc());
  run.closing = {RunVerdict::Pass, o.startedUtc.addSecs(60)};
  RunRow row;
  row.recordNo = 1;
  row.cells[kResultLoop] = QStringLiteral("1");
  row.cells[kResultMeasured2] = QStringLiteral("0.100 mA");
  row.cells[kResultVerdict] = QStringLiteral("PASS");
  run.rows.push_back(row);
  return run;
}

}  // namespace

class TestRecordDigest : public QObject {
  Q_OBJECT
 private slots:
  void canonicalTextIsTheDocumentedOne() {
    const QByteArray text = CanonicalRecordText(SampleRun());
    QVERIFY(text.startsWith("qvt-record 1\nuid=00112233445566778899aabbccddeeff\nstation=line-3\n"));
    QVERIFY(text.contains("\ncalibration_due=2026-03-31\n"));
    QVERIFY(text.contains("\nstarted_utc=2025-06-12T12:03:07.250Z\n"));
    // The number of rows stands on its own line ahead of the first row, and a row's cells are
    // separated by tabs.
    QVERIFY(text.contains("\nrows=1\nrow=1\t1\t"));
    // The empty cell between the reading and the verdict still takes its place, hence two tabs in
    // a row. Dropping empty cells would shift the columns.
    QVERIFY(text.endsWith("\t0.100 mA\t\tPASS\n"));
    QCOMPARE(RecordDigestHex(SampleRun()), QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    // The store's own number is not part of it: a forwarded run keeps its digest.
    StoredRun elsewhere = SampleRun();
    elsewhere.id = 12345;
    QCOMPARE(RecordDigestHex(elsewhere), RecordDigestHex(SampleRun()));
  }

  // Any value, however awkward, reads back field by field; a change of any
  // one of them changes the digest.
  void awkwardValuesReadBackAndCount_data() {
    QTest::addColumn<QString>("value");
    // These values contain the characters the format itself uses: a tab parts cells, a line feed
    // ends a field and "=" follows a name. The path in the third row holds a real backslash before
    // "n" and "t" and one at its very end, so an escape must be told from plain text.
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("line ends") << QStringLiteral("a\r\nb\n");
    QTest::newRow("backslashes") << QStringLiteral("C:\\new\\t\\");
    QTest::newRow("equals and non-ASCII") << QStringLiteral("x=y \u6d4b\u8bd5 \U0001F50C");
    QTest::newRow("empty") << QString();
  }
  void awkwardValuesReadBackAndCount() {
    QFETCH(QString, value);
    StoredRun run = SampleRun();
    // The value goes into a "name=value" line and into a tab-separated row, since the two places
    // have different separators.
    run.opening.dutSerial = value;
    run.rows[0].cells[kResultStepName] = value;
    const std::optional<std::vector<RecordField>> parsed = ParseCanonicalRecordText(CanonicalRecordText(run));
    QVERIFY(parsed);
    const std::vector<RecordField> fields = CanonicalRecordFields(run);
    // The sizes must agree before the loop indexes both lists by the same i.
    QCOMPARE(parsed->size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      QCOMPARE((*parsed)[i].name, fields[i].name);
      QCOMPARE((*parsed)[i].value, fields[i].value);
    }
    StoredRun changed = run;
    // An added full stop makes a different text for each row, the empty one included.
    changed.rows[0].cells[kResultStepName] = value + u'.';
    QVERIFY(RecordDigestHex(changed) != RecordDigestHex(run));
  }

  void otherTextsAreNoRecord_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another version") << QByteArray("qvt-record 2\nuid=x\n");
    // A text cut off in its last line must be refused, not read as a shorter value.
    QTest::newRow("no last line end") << QByteArray("qvt-record 1\nuid=x");
    QTest::newRow("a row of too few cells") << QByteArray("qvt-record 1\nrow=1\ta\n");
  }
  void otherTextsAreNoRecord() {
    QFETCH(QByteArray, text);
    QVERIFY(!ParseCanonicalRecordText(text));
  }
};

QVT_REGISTER_TEST(TestRecordDigest);

#include "TestRecordDigest.moc"

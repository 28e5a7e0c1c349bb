// The parts of the results for the plant's MES: what a message says (typed
// values, never texts read back), how its marks wait in the station's store,
// what an HTTP answer means and how the drop folder is written.

#include "../store/StoreFixture.h"
#include "mes/FolderMessageSink.h"
#include "mes/HttpMessageSink.h"
#include "mes/MesSinkSettings.h"
#include "run/MesMessage.h"
#include "store/SqliteResultStore.h"
#include "support/FailingFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace qvt;
using namespace qvt::test;

namespace {

// Follows a finished run on its way to the plant: a StoredRun becomes a JSON message, the end of
// the run queues a mark per sink in the store, and a sink's delivery ends as Delivered, Retry or
// Refused. The run built here, one plain row and one failing high at 2.100 mA, feeds the message
// and schema tests, which change their own copy before MesMessage reads it. The store tests go
// through BeginRun, EndRun and NextMessage in that order, since a mark exists only once a run has
// ended. The tests that need a disk work in temporary folders, so no test relies on what another
// left behind.
StoredRun SampleRun() {
  StoredRun run;
  run.opening = SampleOpening(QStringLiteral("SN-7"));
  run.opening.uid = QStringLiteral("0123456789abcdef0123456789abcdef");
  run.opening.partNumber = QStringLiteral("PN-42");
  run.opening.attempt = 2;
  run.opening.operatorId = QStringLiteral("u17");
  run.opening.calibration = {QStringLiteral("CAL-9"), QDate(2027, 1, 31)};
  run.opening.procedure.fileSha256Hex = QByteArray(64, 'e');
  run.closing = {RunVerdict::Fail, QDateTime(QDate(2025, 6, 12), QTime(14, 4, 7, 5), Qt::UTC)};
  run.rows.push_back(SampleRow(1));
  run.rows.push_back(SampleRow(2, 1, QStringLiteral("FAIL(HI)"), QStringLiteral("2.100 mA")));
  return run;
}

}  // namespace

// QtTest calls each private slot as a test by itself. A slot whose name ends in _data is not a
// test: it fills the table for its namesake, which then runs once per row and picks the columns up
// by name with QFETCH.
class TestMesParts : public QObject {
  Q_OBJECT
 private slots:
  // Every field is there, values as numbers with their units; a reading
  // comes from the row's typed reading even where its cell says otherwise.
  void theMessageCarriesTheRunAsValues() {
    StoredRun run = SampleRun();
    // The number must differ from the cell's: a message built by parsing the text would say 0.5
    // and fail the comparison with 0.25 below.
    run.rows[0].readings[1]->value = 0.25;  // the cell still says "0.500 mA"
    run.rows[1].readings[0]->value.reset();  // over range: no number
    const QJsonObject message = MesMessage(run);
    QCOMPARE(message.value("schemaVersion").toInt(), kMesSchemaVersion);
    QCOMPARE(message.value("runUid").toString(), run.opening.uid);
    QCOMPARE(message.value("partNumber").toString(), QStringLiteral("PN-42"));
    // toInt() gives 0 for a JSON string, so this checks the type too: an attempt written as "2"
    // would fail.
    QCOMPARE(message.value("attempt").toInt(), 2);
    QCOMPARE(message.value("user").toObject().value("id").toString(), QStringLiteral("u17"));
    QCOMPARE(message.value("user").toObject().value("name").toString(), QStringLiteral("Zoë Ångström"));
    QCOMPARE(message.value("instrument").toObject().value("calibrationDue").toString(), QStringLiteral("2027-01-31"));
    // The steps' hash comes from sha256Hex, not from fileSha256Hex, which SampleRun fills with 64
    // times 'e'.
    QCOMPARE(message.value("procedure").toObject().value("stepsSha256").toString(),
             QString::fromLatin1(run.opening.procedure.sha256Hex));
    QCOMPARE(message.value("startedUtc").toString(), QStringLiteral("2025-06-12T14:03:59.123Z"));
    // The end was built with QTime(14, 4, 7, 5), whose last part is 5 milliseconds, so the
    // fraction must be padded to .005 and not written as .5.
    QCOMPARE(message.value("endedUtc").toString(), QStringLiteral("2025-06-12T14:04:07.005Z"));
    QCOMPARE(message.value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonArray rows = message.value("rows").toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    QCOMPARE(first.value("setValue").toObject().value("value").toDouble(), 0.1);
    QCOMPARE(first.value("setValue").toObject().value("unit").toString(), QStringLiteral("kV"));
    QCOMPARE(first.value("limits").toObject().value("high").toObject().value("value").toDouble(), 2.0);
    QCOMPARE(first.value("limits").toObject().value("high").toObject().value("unit").toString(), QStringLiteral("mA"));
    const QJsonObject current = first.value("readings").toArray()[1].toObject();
    QCOMPARE(current.value("value").toDouble(), 0.25);
    QCOMPARE(current.value("unit").toString(), QStringLiteral("mA"));
    QCOMPARE(current.value("quantity").toString(), QStringLiteral("current"));
    const QJsonObject second = rows[1].toObject();
    // The key must be there with an explicit null. A key left out would read as undefined, for
    // which isNull() is false, and a 0 would pass for a real measurement.
    QVERIFY(second.value("readings").toArray()[0].toObject().value("value").isNull());
    QCOMPARE(second.value("verdict").toString(), QStringLiteral("FAIL"));
    // The row was made with "FAIL(HI)"; the message must give the verdict and the code as two
    // separate fields.
    QCOMPARE(second.value("failureCode").toString(), QStringLiteral("HI"));
  }

  // The documented schema takes the message, empty fields of a station
  // without products or users included, and refuses one that lost a field.
  void theSchemaTakesTheMessage() {
#ifdef Q_OS_WIN
    QSKIP("the schema's checker is a python3 script; a Windows test under Wine sees neither the end nor the exit "
          "code of a Linux program it starts, and the message is the same on both systems (the Linux suite checks it)");
#endif
    QTemporaryDir dir;
    // Starts from a full run and empties just the fields a simple station leaves blank. Assigning
    // {} to the calibration clears both its number and its due date.
    StoredRun bare = SampleRun();
    bare.opening.partNumber.clear();
    bare.opening.attempt = 0;
    bare.opening.operatorId.clear();
    bare.opening.calibration = {};
    bare.opening.procedure.fileSha256Hex.clear();
    QJsonObject broken = MesMessage(SampleRun());
    // Exactly one field is taken from an otherwise complete message, so a refusal can only come
    // from that loss.
    broken.remove(QStringLiteral("runUid"));
    // The example of the documentation is a message too.
    QFile documentation(QStringLiteral(QVT_MES_SCHEMA).replace(QStringLiteral(".schema.json"), QStringLiteral(".md")));
    QVERIFY(documentation.open(QIODevice::ReadOnly));
    const QByteArray text = documentation.readAll();
    // Skips the 8 characters of the opening fence, line break included, so the excerpt starts at
    // the JSON itself and runs to the next fence. Only the first json block of the document is
    // read.
    const qsizetype from = text.indexOf("```json\n") + 8;
    const QJsonObject example = QJsonDocument::fromJson(text.mid(from, text.indexOf("```", from) - from)).object();
    // Text that does not parse gives an empty object, so a moved or damaged example is reported
    // here and not as a schema error later.
    QVERIFY(!example.isEmpty());
    const std::vector<std::pair<QString, QJsonObject>> files{{"full.json", MesMessage(SampleRun())},
                                                             {"bare.json", MesMessage(bare)},
                                                             {"example.json", example},
                                                             {"broken.json", broken}};
    for (const auto& [name, object] : files) {
      // The file object lives for one turn of the loop; its destructor flushes and closes it, so
      // the checker, started afterwards, reads the whole message.
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QJsonDocument(object).toJson());
    }
    // The test macros leave a function with a bare return, which a lambda with a result cannot do.
    // So it hands back the exit code and the output, and the caller judges them.
    const auto check = [&](const QString& name) {
      QProcess process;
      // Joins standard error to standard output, so a complaint of the script or of Python itself
      // shows up in the failure text.
      process.setProcessChannelMode(QProcess::MergedChannels);
      process.start(QStringLiteral("python3"), {QStringLiteral(QVT_MES_TEST_FOLDER "/validate_messages.py"),
                                                QStringLiteral(QVT_MES_SCHEMA), dir.filePath(name)});
      process.waitForFinished(60000);
      return std::make_pair(process.exitCode(), process.readAll());
    };
    for (const char* good : {"full.json", "bare.json", "example.json"}) {
      const auto [code, out] = check(QString::fromLatin1(good));
      QVERIFY2(code == 0, out.constData());
    }
    const auto [code, out] = check(QStringLiteral("broken.json"));
    QCOMPARE(code, 1);
    // Python also exits with 1 after an uncaught exception, so the code alone proves little; the
    // output has to name the lost field.
    QVERIFY2(out.contains("runUid"), out.constData());
  }

  // One mark per sink when a run ends, in the transaction of its end; none
  // for an engineering run; a run ended twice still owes one; a refused
  // one no longer waits.
  void anEndedRunLeavesOneMarkPerSink() {
    QTemporaryDir dir;
    StoreStatus status;
    auto store = SqliteResultStore::Open(dir.filePath(QStringLiteral("s.sqlite")), &status);
    QVERIFY(store);
    // The sinks must be set before the runs end, as the marks are queued for the sinks known at
    // that moment.
    store->SetMessageSinks({QStringLiteral("http"), QStringLiteral("folder")});
    const QStringList both{QStringLiteral("http"), QStringLiteral("folder")};
    qint64 first = 0, engineering = 0, open = 0;
    QVERIFY(store->BeginRun(SampleOpening(), &first).ok);
    RunOpening engineer = SampleOpening();
    engineer.engineering = true;
    QVERIFY(store->BeginRun(engineer, &engineering).ok);
    QVERIFY(store->BeginRun(SampleOpening(), &open).ok);
    // Three runs have begun and none has ended, so nothing waits yet.
    QCOMPARE(store->WaitingMessages(both, &status), 0);
    QVERIFY(store->EndRun(first, {RunVerdict::Pass, {}}).ok);
    // Ending the same run again succeeds but must not queue a second pair of marks.
    QVERIFY(store->EndRun(first, {RunVerdict::Pass, {}}).ok);
    QVERIFY(store->EndRun(engineering, {RunVerdict::Pass, {}}).ok);
    // One run counts, for two sinks: 1 x 2 = 2. A second pair from the repeated end, or one from
    // the engineering run, would make it 4. The run left open owes nothing.
    QCOMPARE(store->WaitingMessages(both, &status), 2);
    QCOMPARE(store->WaitingMessages({QStringLiteral("folder")}, &status), 1);
    const auto mark = store->NextMessage(QStringLiteral("http"), &status);
    QVERIFY(mark);
    QCOMPARE(mark->runId, first);
    // The mark's seq is the handle for reporting its fate. Refusing it settles the http mark only;
    // the folder's mark for the same run still waits, as the next steps show.
    QVERIFY(store->MessageRefused(mark->seq, QStringLiteral("400")).ok);
    QVERIFY(!store->NextMessage(QStringLiteral("http"), &status));
    const auto folder = store->NextMessage(QStringLiteral("folder"), &status);
    QVERIFY(folder);
    QVERIFY(store->MessageDelivered(folder->seq).ok);
    QCOMPARE(store->WaitingMessages(both, &status), 0);
    QVERIFY(status.ok);
  }

  // A mark waits for the address or folder it was queued for: a sink of
  // the same kind elsewhere takes none of it; a mark of an older queue,
  // which names only the kind, goes to the sink of that kind. Every mark
  // that waits is counted by its sink, in the order they were queued.
  void aMarkWaitsForItsOwnDestination_data() {
    QTest::addColumn<QString>("queuedFor");
    QTest::addColumn<QString>("asking");
    QTest::addColumn<bool>("taken");
    const QString a = MessageSinkKey(QStringLiteral("http"), QStringLiteral("https://mes-a/results"));
    const QString b = MessageSinkKey(QStringLiteral("http"), QStringLiteral("https://mes-b/results"));
    // The space in the path checks that a key is compared whole and not cut at a blank.
    const QString drop = MessageSinkKey(QStringLiteral("folder"), QStringLiteral("/srv/mes drop"));
    QTest::newRow("its own address") << a << a << true;
    QTest::newRow("another address") << a << b << false;
    QTest::newRow("a folder, asked by an address") << drop << a << false;
    QTest::newRow("a folder whose path has a space") << drop << drop << true;
    // The bare kind stands for a mark queued without a destination, which any sink of that kind
    // may take, here the one at the second address.
    QTest::newRow("an older mark of the kind alone") << QStringLiteral("http") << b << true;
    QTest::newRow("an older mark of the other kind") << QStringLiteral("folder") << b << false;
  }
  void aMarkWaitsForItsOwnDestination() {
    QFETCH(QString, queuedFor);
    QFETCH(QString, asking);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    StoreStatus status;
    auto store = SqliteResultStore::Open(dir.filePath(QStringLiteral("s.sqlite")), &status);
    QVERIFY(store);
    // The mark is stored under the text given here, so passing plain "http" produces a mark of the
    // older form without needing an old database.
    store->SetMessageSinks({queuedFor});
    qint64 run = 0;
    QVERIFY(store->BeginRun(SampleOpening(), &run).ok);
    QVERIFY(store->EndRun(run, {RunVerdict::Pass, {}}).ok);
    // Counting and fetching must follow the same matching rule; if they differed, a sink could be
    // told of a message it can't get.
    QCOMPARE(store->WaitingMessages({asking}, &status), taken ? 1 : 0);
    QCOMPARE(store->NextMessage(asking, &status).has_value(), taken);
    // The listing goes by the stored key, whoever asks. For "another address" the count above is
    // 0, yet the mark appears here under the first address. Fetching a mark does not use it up
    // either: it is still listed after NextMessage.
    const std::vector<SqlResultStore::WaitingSink> waiting = store->WaitingMessagesBySink(&status);
    QVERIFY(status.ok);
    QCOMPARE(waiting.size(), std::size_t{1});
    QCOMPARE(waiting[0].sink, queuedFor);
    QCOMPARE(waiting[0].messages, 1);
  }

  // Sorts the answers by what becomes of the mark: the four 2xx codes settle it, 408, 429 and the
  // listed 5xx codes leave it for another try, and the others end it. A redirect such as 301
  // counts as a refusal, not as a delivery. Each row is named after its code.
  void whatAnAnswerMeans_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("outcome");
    // The outcomes travel as int, so the table column and the comparison need no support for the
    // enum type.
    const int done = int(Delivery::Outcome::Delivered), again = int(Delivery::Outcome::Retry),
              never = int(Delivery::Outcome::Refused);
    for (int status : {200, 201, 202, 204}) QTest::addRow("%d", status) << status << done;
    for (int status : {408, 429, 500, 502, 503, 504}) QTest::addRow("%d", status) << status << again;
    for (int status : {301, 400, 401, 403, 404, 409, 413, 422}) QTest::addRow("%d", status) << status << never;
  }
  void whatAnAnswerMeans() {
    QFETCH(int, status);
    QFETCH(int, outcome);
    QCOMPARE(int(HttpStatusOutcome(status)), outcome);
  }

  // An empty refusal marks a row whose settings must be accepted; any other text must appear in
  // the reason given.
  void unusableSinkSettingsAreRefused_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("password") << "https://u:pw@mes.invalid/r" << "" << "holds a user or password";
    // A user without a password is refused as well, so the check cannot look for a password alone.
    QTest::newRow("user") << "http://u@mes.invalid/r" << "" << "holds a user or password";
    QTest::newRow("no scheme") << "mes.invalid/r" << "" << "is no http:// or https:// address";
    QTest::newRow("file") << "file:///tmp/x" << "" << "is no http:// or https:// address";
    QTest::newRow("token alone") << "" << "/etc/token" << "token file is set without an MES address";
    QTest::newRow("fine") << "https://mes.invalid:8443/r?line=3" << "/etc/token" << "";
  }
  void unusableSinkSettingsAreRefused() {
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(QString, refusal);
    QString why;
    const MessageSinks sinks = MakeMessageSinks({url, token, QString()}, &why);
    // Every string contains the empty one, so for the accepted row contains() would prove nothing;
    // there the reason itself must be empty.
    QVERIFY2(refusal.isEmpty() ? why.isEmpty() : why.contains(refusal), qPrintable(why));
    // The reason may say that the address holds a password but must not quote it. The word
    // "password" does not contain "pw", so only the sample's secret can trip this.
    QVERIFY(!why.contains(QStringLiteral("pw")));
    // The third setting is empty in every row, so accepted settings give exactly the one sink for
    // the address, and refused ones give none at all.
    QCOMPARE(sinks.size(), refusal.isEmpty() ? std::size_t{1} : std::size_t{0});
  }

  // A folder that is missing or cannot be written keeps the message; one
  // written again replaces its file; nothing is left half-written beside.
  void theDropFolderTakesWholeFilesOrWaits() {
    QTemporaryDir dir;
    const QString drop = dir.filePath(QStringLiteral("drop"));
    // The sink is made before its folder exists, so the first delivery meets a missing folder, and
    // the same sink must succeed once the folder is there.
    FolderMessageSink sink(drop);
    const std::atomic<bool> running{false};
    const QString uid = QStringLiteral("0123456789abcdef0123456789abcdef");
    QCOMPARE(sink.Deliver(uid, "{}", running).outcome, Delivery::Outcome::Retry);
    QVERIFY(!QFileInfo::exists(drop));  // never made here: a share not mounted stays so
    QVERIFY(QDir().mkpath(drop));
    QCOMPARE(sink.Deliver(uid, "{\"a\":1}", running).outcome, Delivery::Outcome::Delivered);
    // The file is named after the uid, so delivering the same run again must replace the first
    // body: one file remains, holding {"a":2}.
    QCOMPARE(sink.Deliver(uid, "{\"a\":2}", running).outcome, Delivery::Outcome::Delivered);
    // QDir::Files leaves out folders, so the .partial folder beside the message does not count.
    QCOMPARE(QDir(drop).entryList(QDir::Files), QStringList{uid + QStringLiteral(".json")});
    QFile file(QDir(drop).filePath(uid + QStringLiteral(".json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\"a\":2}"));
    QVERIFY(QDir(drop + QStringLiteral("/.partial")).entryList(QDir::Files).isEmpty());
    // A uid that would name a path is never written.
    QCOMPARE(sink.Deliver(QStringLiteral("../escape"), "{}", running).outcome, Delivery::Outcome::Refused);
    // Joined to the drop folder, "../escape" would land one level up, so that is where a stray
    // file is looked for.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("escape.json"))));
#ifndef Q_OS_WIN
    // Root may write whatever the permission bits say, so the case is only tried as an ordinary
    // user.
    if (::geteuid() != 0) {
      QFile::setPermissions(drop, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      QDir(drop).rmdir(QStringLiteral(".partial"));
      QCOMPARE(sink.Deliver(uid, "{}", running).outcome, Delivery::Outcome::Retry);
      // Gives back the right to write, without which the temporary folder could not remove what is
      // inside the drop folder at the end.
      QFile::setPermissions(drop, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
#endif
  }

  // A drop folder on a full disk (or past this process's file-size limit)
  // takes no file: the message waits, nothing empty or cut is put in place,
  // an earlier file of the run stays as it was and no temporary is left.
  void aFullDropFolderKeepsTheMessageWaiting_data() {
    QTest::addColumn<FailingFolder::Failure>("failure");
    QTest::newRow("full file system") << FailingFolder::Failure::DiskFull;
    QTest::newRow("file size limit") << FailingFolder::Failure::FileTooLarge;
  }
  void aFullDropFolderKeepsTheMessageWaiting() {
    QFETCH(FailingFolder::Failure, failure);
    // Two runs cover both ways a write can go wrong: the earlier one already has a file that must
    // survive, the fresh one has none and must not gain one.
    const QString earlier = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString fresh = QStringLiteral("fedcba9876543210fedcba9876543210");
    FailingFolder folder(failure, earlier + QStringLiteral(".json"), "{\"old\":1}");
    // Where the failure cannot be brought about, the test is skipped with the folder's own
    // explanation.
    if (!folder.Unavailable().isEmpty()) QSKIP(qPrintable(folder.Unavailable()));
    // Gets the folder's path from that of a file in it: absolutePath() drops the last part, so
    // /a/b/x gives /a/b. The file x need not exist.
    const QString drop = QFileInfo(folder.FilePath(QStringLiteral("x"))).absolutePath();
    FolderMessageSink sink(drop);
    const std::atomic<bool> running{false};
    // Makes 12 + 4000 + 2 = 4014 bytes, which must be more than the failing folder accepts for the
    // deliveries to fail.
    const QByteArray body = "{\"message\":\"" + QByteArray(4000, 'm') + "\"}";
    for (const QString& uid : {fresh, earlier}) {
      const Delivery delivery = sink.Deliver(uid, body, running);
      QCOMPARE(delivery.outcome, Delivery::Outcome::Retry);
      // Retry is also the answer for a missing folder, so the text must name the expected cause to
      // show that the intended failure was met.
      QVERIFY2(delivery.text.contains(folder.ExpectedReason()), qPrintable(delivery.text));
    }
    QVERIFY(!QFileInfo::exists(folder.FilePath(fresh + QStringLiteral(".json"))));
    QFile old(folder.FilePath(earlier + QStringLiteral(".json")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The old content proves that a replacement does not touch the existing file before the new
    // one is completely written.
    QCOMPARE(old.readAll(), QByteArray("{\"old\":1}"));
    // Hidden and system entries are listed too, so a leftover whose name begins with a dot would
    // not be overlooked.
    QCOMPARE(QDir(folder.FilePath(FolderMessageSink::PartialFolderName()))
                 .entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList());
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestMesParts)
#include "TestMesParts.moc"

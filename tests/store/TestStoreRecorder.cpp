// The recorder over a real store file: what is written when, and what the
// operator is told when the store fails.

#include "StoreFixture.h"
#include "store/SqliteResultStore.h"
#include "store/StoreRecorder.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace qvt;
using namespace qvt::test;

namespace {

const QString kCaption = QStringLiteral("Warning");

struct RecorderFixture {
  QTemporaryDir dir;
  QString folder = dir.filePath(QStringLiteral("results"));
  QString path = folder + QStringLiteral("/qvt-results.sqlite");
  ScriptedDialogs dialogs;
  StoreRecorder recorder{QStringLiteral("sqlite:") + path, dialogs, kCaption};

  RecorderFixture() { QDir().mkpath(folder); }

  std::optional<StoredRun> OnlyRun() {
    auto store = SqliteResultStore::Open(path, nullptr);
    if (!store) return std::nullopt;
    const auto runs = store->FindRuns({}, 0, 10, nullptr);
    if (runs.size() != 1) return std::nullopt;
    return store->LoadRun(runs.front().id, nullptr);
  }
};

// Makes a folder unwritable even for root (which chmod does not stop); false
// when this system offers no way.
bool MakeReadOnly(const QString& folder, bool readOnly) {
  QFile::setPermissions(folder, readOnly ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!readOnly) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
  if (!readOnly) return true;
  QFile probe(folder + QStringLiteral("/probe"));
  if (!probe.open(QIODevice::WriteOnly)) return true;
  probe.remove();
  if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0) return false;
  QFile again(folder + QStringLiteral("/probe"));
  return !again.open(QIODevice::WriteOnly);
}

}  // namespace

class TestStoreRecorder : public QObject {
  Q_OBJECT
 private slots:
  void everyRowIsInTheStoreWhenTheCallReturns() {
    RecorderFixture f;
    f.recorder.RunStarted(SampleOpening());
    for (int record = 1; record <= 3; ++record) {
      f.recorder.RowFinished(SampleRow(record));
      const auto run = f.OnlyRun();  // another connection sees it at once
      QVERIFY(run);
      QCOMPARE(run->rows.size(), std::size_t(record));
      QCOMPARE(run->closing.verdict, RunVerdict::Incomplete);
    }
    f.recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    QCOMPARE(f.OnlyRun()->closing.verdict, RunVerdict::Pass);
    QVERIFY(f.dialogs.shown.empty());
  }

  void aReadOnlyFolderWarnsOnceAndTheRowsFollowLater() {
    RecorderFixture f;
    if (!MakeReadOnly(f.folder, true)) QSKIP("no way to make a folder read-only here");
    f.recorder.RunStarted(SampleOpening());
    for (int record = 1; record <= 3; ++record) f.recorder.RowFinished(SampleRow(record));
    MakeReadOnly(f.folder, false);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    const QString warning = f.dialogs.Warnings().front();
    QVERIFY2(warning.contains(QDir::toNativeSeparators(f.path)) && warning.contains(QStringLiteral("read-only")),
             qPrintable(warning));
    QCOMPARE(f.dialogs.shown.front().caption, kCaption);
    QCOMPARE(f.recorder.PendingCount(), std::size_t{4});
    f.recorder.RowFinished(SampleRow(4));  // the folder is writable again
    QCOMPARE(f.recorder.PendingCount(), std::size_t{0});
    f.recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    const auto run = f.OnlyRun();
    QVERIFY(run);
    QCOMPARE(run->rows.size(), std::size_t{4});
    QCOMPARE(run->closing.verdict, RunVerdict::Pass);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
  }

  void aDamagedFileIsMovedAsideAndANewStoreStarted() {
    RecorderFixture f;
    const QByteArray garbage = QByteArray("not a database, a damaged one ").repeated(200);
    {
      QFile file(f.path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(garbage);
    }
    // The audit trail's entry goes into the new store, as the station writes it.
    QStringList told;
    f.recorder.SetMovedAside([&told](ResultStore& fresh, const QString& from, const QString& to) {
      told << from << to;
      AuditEntry entry;
      entry.station = QStringLiteral("line-3");
      entry.event = QStringLiteral("store renamed");
      entry.oldValue = from;
      entry.newValue = to;
      return dynamic_cast<SqlResultStore&>(fresh).AppendAuditEntry(&entry).ok;
    });
    f.recorder.RunStarted(SampleOpening());
    f.recorder.RowFinished(SampleRow(1));
    f.recorder.RowFinished(SampleRow(2));
    f.recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    const QString warning = f.dialogs.Warnings().front();
    QVERIFY2(warning.contains(QStringLiteral("damaged")) && warning.contains(QDir::toNativeSeparators(f.path)),
             qPrintable(warning));
    const QStringList moved = QDir(f.folder).entryList({QStringLiteral("qvt-results.damaged-*.sqlite")});
    QCOMPARE(moved.size(), 1);
    QVERIFY(warning.contains(moved.front()));
    QFile kept(f.folder + u'/' + moved.front());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
    const auto run = f.OnlyRun();
    QVERIFY(run);
    QCOMPARE(run->rows.size(), std::size_t{2});
    QCOMPARE(run->closing.verdict, RunVerdict::Pass);
    const QString movedTo = QDir::toNativeSeparators(f.folder + u'/' + moved.front());
    QCOMPARE(told, (QStringList{QDir::toNativeSeparators(f.path), movedTo}));
    const auto fresh = SqliteResultStore::Open(f.path, nullptr);
    const std::vector<AuditEntry> entries = fresh->AuditEntries({}, nullptr);
    QCOMPARE(entries.size(), std::size_t{1});
    QCOMPARE(entries.front().seq, 1);
    QCOMPARE(entries.front().newValue, movedTo);
  }

  // The file under an open store goes away, or another takes its place: the
  // rows must not go on into a file nobody can find.
  void aFileTakenAwayWhileOpenIsStartedAgainWithTheRunsRows_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("warned");
    QTest::newRow("deleted") << "delete" << "deleted or replaced";
    QTest::newRow("replaced by a copy") << "replace" << "deleted or replaced";
    QTest::newRow("overwritten with garbage") << "garbage" << "damaged";
  }
  void aFileTakenAwayWhileOpenIsStartedAgainWithTheRunsRows() {
    QFETCH(QString, how);
    QFETCH(QString, warned);
    RecorderFixture f;
    f.recorder.RunStarted(SampleOpening());
    for (int record = 1; record <= 3; ++record) f.recorder.RowFinished(SampleRow(record));
#ifdef Q_OS_WIN
    if (how != QLatin1String("garbage"))
      QSKIP("Windows keeps a file that a program holds open from being deleted or replaced");
#endif
    if (how == QLatin1String("delete")) {
      QVERIFY(QFile::remove(f.path));
    } else if (how == QLatin1String("replace")) {
      const QString copy = f.folder + QStringLiteral("/copy.sqlite");
      QVERIFY(QFile::copy(f.path, copy));
      QVERIFY(QFile::remove(f.path));
      QVERIFY(QFile::rename(copy, f.path));
    } else {
      QFile file(f.path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      file.write(QByteArray(8192, 'x'));
    }
    for (int record = 4; record <= 6; ++record) f.recorder.RowFinished(SampleRow(record));
    f.recorder.RunEnded({RunVerdict::Fail, QDateTime::currentDateTimeUtc()});
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY2(f.dialogs.Warnings().front().contains(warned), qPrintable(f.dialogs.Warnings().front()));
    const auto run = f.OnlyRun();
    QVERIFY(run);
    QCOMPARE(run->rows.size(), std::size_t{6});
    for (int record = 1; record <= 6; ++record) QCOMPARE(run->rows[record - 1].recordNo, record);
    QCOMPARE(run->closing.verdict, RunVerdict::Fail);
    QCOMPARE(f.recorder.PendingCount(), std::size_t{0});
  }

  // The check that the file is still in place reads it without giving up
  // the locks of this process's connections: another program that opens
  // and closes the store meanwhile must still see this station as there,
  // and never take the write-ahead log away from under the next writes.
  void checkingTheFileKeepsTheStoreVisibleToOtherPrograms() {
#ifdef Q_OS_WIN
    QSKIP("the other program is the machine's python3 with its own SQLite: under Wine its file locks are not "
          "the Windows program's, and its end and output are not seen from the Windows side");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seen.sqlite"));
    StoreStatus status;
    auto writer = SqliteResultStore::Open(path, &status);
    auto reader = SqliteResultStore::Open(path, &status);  // as the forwarder's thread holds one
    QVERIFY(writer && reader);
    qint64 id = 0;
    QVERIFY(writer->BeginRun(SampleOpening(), &id).ok);
    QVERIFY(reader->WaitingRows(&status) == 0 && status.ok);
    const auto runsSeenElsewhere = [&] {
      QProcess other;
      other.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                                        "print(c.execute('select count(*) from run').fetchone()[0]); c.close()"),
                   path});
      other.waitForFinished(30000);
      return other.readAllStandardOutput().trimmed().toInt();
    };
    for (int run = 2; run <= 4; ++run) {
      QVERIFY(writer->CheckInPlace().ok);
      QCOMPARE(runsSeenElsewhere(), run - 1);
      QVERIFY(writer->BeginRun(SampleOpening(), &id).ok);
    }
    QCOMPARE(runsSeenElsewhere(), 4);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
  }

  void aNewStoreIsTheUsersAlone() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX file modes");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/results"));
    ScriptedDialogs dialogs;
    StoreRecorder recorder(QStringLiteral("sqlite:") + folder + QStringLiteral("/qvt-results.sqlite"), dialogs,
                           kCaption);
    recorder.RunStarted(SampleOpening());
    recorder.RowFinished(SampleRow(1));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("qvt-results.sqlite")));
    for (const QString& name : files)
      QCOMPARE(QFileInfo(folder + u'/' + name).permissions() & others, QFileDevice::Permissions());
  }

  // One warning per fault until it clears; a fault after that warns again.
  void aLockedStoreWarnsOncePerFault() {
    RecorderFixture f;
    f.recorder.RunStarted(SampleOpening());
    PeekConnection other(f.path);
    QVERIFY(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    f.recorder.RowFinished(SampleRow(1));
    f.recorder.RowFinished(SampleRow(2));
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY2(f.dialogs.Warnings().front().contains(QStringLiteral("locked by another program")),
             qPrintable(f.dialogs.Warnings().front()));
    QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
    f.recorder.RowFinished(SampleRow(3));
    QCOMPARE(f.recorder.PendingCount(), std::size_t{0});
    QVERIFY(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    f.recorder.RowFinished(SampleRow(4));
    QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(f.dialogs.Warnings().size(), 2);
    f.recorder.RunEnded({RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
    QCOMPARE(f.OnlyRun()->rows.size(), std::size_t{4});
  }

  // The child records a run through the recorder, says so after each row,
  // and is killed without warning.
  void aKilledRunKeepsEveryFinishedRow_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("killed before the first row") << 0;
    QTest::newRow("killed after one row") << 1;
    QTest::newRow("killed after 25 rows") << 25;
  }
  void aKilledRunKeepsEveryFinishedRow() {
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qvt-results.sqlite"));
    QProcess child;
    child.start(QStringLiteral(QVT_STORE_WRITER), {QStringLiteral("sqlite:") + path, QString::number(rows)});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains("written " + QByteArray::number(rows) + '\n') && child.state() == QProcess::Running)
      if (child.waitForReadyRead(10000)) said += child.readAllStandardOutput().replace("\r\n", "\n");
    QVERIFY2(said.endsWith("written " + QByteArray::number(rows) + '\n'), said.constData());
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    auto store = SqliteResultStore::Open(path, nullptr);
    QVERIFY(store);
    const auto runs = store->FindRuns({}, 0, 10, nullptr);
    QCOMPARE(runs.size(), std::size_t{1});
    QCOMPARE(runs.front().verdict, RunVerdict::Incomplete);
    const auto run = store->LoadRun(runs.front().id, nullptr);
    QCOMPARE(run->rows.size(), std::size_t(rows));
    for (int i = 0; i < rows; ++i) QCOMPARE(run->rows[std::size_t(i)].recordNo, i + 1);
  }
};

QVT_REGISTER_TEST(TestStoreRecorder);

#include "TestStoreRecorder.moc"

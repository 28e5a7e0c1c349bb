/*
 * Checks reply pacing, where the channel waits for a reply up to a deadline instead of sleeping
 * for a fixed time, and its way back to the described sleeps. The line records each wait and the
 * pacer each sleep, so the two lists show which pacing an exchange used. One reply that does not
 * come switches the channel to the sleeps and calls the reply-missing callback. PacingSession sits
 * on top and remembers such instruments by serial number, with BeforeConnecting and
 * AfterConnecting called in that order around each connection.
 */
#include "link/CommandChannel.h"
#include "link/PacingSession.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace qvt;
using namespace qvt::test;

namespace {

struct Fixture {
  // The constructor body runs after all members are initialized, so channel and missed can be used
  // here although they are declared further down.
  Fixture() { channel.SetOnReplyMissing([this] { ++missed; }); }
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  // Going off line does nothing here, so Connected keeps whatever value a test gives it.
  CommandChannel channel{line, pacer, dialogs, state, [] {}};
  int missed = 0;

  // Answers the n-th write with replies[n] (nothing past the end or for "").
  void Answer(const QByteArrayList& replies) {
    line.responder = [this, replies](const QByteArray&) -> QByteArrayList {
      // Relies on the line having recorded the current write before it asks for the answer: at the
      // first write the size is 1 and n is 0.
      const qsizetype n = line.written.size() - 1;
      // A null entry, as made by QByteArray(), stands for silence; the rows with a missing first
      // reply use it.
      if (n >= replies.size() || replies[n].isNull()) return {};
      return {replies[n] + "\r\n"};
    };
  }
};

using Ints = std::vector<int>;

}  // namespace

class TestReplyPacing : public QObject {
  Q_OBJECT
 private slots:
  void exchangeWaitsForItsReply_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<bool>("canWait");
    // Deadlines passed to the line, in order; the next column holds the sleeps passed to the
    // pacer.
    QTest::addColumn<Ints>("waits");
    QTest::addColumn<Ints>("sleeps");
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("missed");

    QTest::newRow("confirmed at once: the sleep is only the deadline")
        << QByteArray("TEST:RET ON") << QByteArray("TEST:RET?") << QByteArray("ON") << QByteArrayList{"ON"}
        << true << Ints{150} << Ints{} << 1 << false;
    // The deadline is the sum of the sleeps it replaces: 150 and 300 give 450.
    QTest::newRow("the test query keeps its longer deadline")
        << QByteArray("FUNC:TEST ON") << QByteArray("FUNC:TEST?") << QByteArray("TEST ON")
        << QByteArrayList{"TEST ON"} << true << Ints{450} << Ints{} << 1 << false;
    // The repeat waits up to 350, which is 150 and 200 together. A wrong reply still proves that
    // the line answers in time, so the pacing stays.
    QTest::newRow("a reply that differs is repeated by reply, no fall back")
        << QByteArray("MANU:UTIL:PASS ON") << QByteArray("MANU:UTIL:PASS?") << QByteArray("ON")
        << QByteArrayList{"OFF", "ON"} << true << Ints{150, 350} << Ints{} << 2 << false;
    // The expected text ends in a blank. The trimmed first reply lacks it and fails, the second is
    // compared untrimmed and matches, hence two sends.
    QTest::newRow("an empty name always goes twice: the first reply is trimmed")
        << QByteArray("MANU:NAME MANU_NAME ") << QByteArray("MANU:NAME?") << QByteArray("MANU_NAME ")
        << QByteArrayList{"MANU_NAME ", "MANU_NAME "} << true << Ints{150, 350} << Ints{} << 2 << false;
    QTest::newRow("a missing reply falls back: the repeat takes the sleeps")
        << QByteArray("TEST:RET ON") << QByteArray("TEST:RET?") << QByteArray("ON")
        << QByteArrayList{QByteArray(), "ON"} << true << Ints{150} << Ints{150, 200} << 2 << true;
    // Trimming belongs to the first reply received, not to the first send: the second send brings
    // the first reply here, and its padding is still dropped.
    QTest::newRow("a padded name whose first reply missed is trimmed on its resend")
        << QByteArray("MANU:NAME AC1") << QByteArray("MANU:NAME?") << QByteArray("AC1")
        << QByteArrayList{QByteArray(), "AC1       "} << true << Ints{150} << Ints{150, 200} << 2 << true;
    // A wait could end at the line end after OK, before TEST OFF has arrived, so this exchange
    // sleeps 150 and 300 even under reply pacing.
    QTest::newRow("the stop keeps its sleeps: its reply is two lines")
        << QByteArray("FUNC:TEST OFF") << QByteArray("FUNC:TEST?") << QByteArray("OK\r\nTEST OFF")
        << QByteArrayList{"OK\r\nTEST OFF"} << true << Ints{} << Ints{150, 300} << 1 << false;
    // The pacing in use becomes Described without the callback, because no reply was missed.
    QTest::newRow("a line that cannot wait stays on the sleeps")
        << QByteArray("TEST:RET ON") << QByteArray("TEST:RET?") << QByteArray("ON") << QByteArrayList{"ON"}
        << false << Ints{} << Ints{150} << 1 << false;
  }

  void exchangeWaitsForItsReply() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, replies);
    QFETCH(bool, canWait);
    Fixture f;
    f.line.canWait = canWait;
    f.Answer(replies);
    f.channel.SetPacing(Pacing::Reply);
    f.channel.SetAndVerify(command, query, expected);
    QFETCH(Ints, waits);
    QCOMPARE(f.line.waits, waits);
    QFETCH(Ints, sleeps);
    QCOMPARE(f.pacer.sleeps, sleeps);
    QFETCH(int, sends);
    QCOMPARE(f.line.written.size(), sends);
    QVERIFY(!f.state.ExchangeFailed);
    QFETCH(bool, missed);
    QCOMPARE(f.missed, missed ? 1 : 0);
    QCOMPARE(f.channel.PacingInUse() == Pacing::Described, missed || !canWait);
  }

  void unansweredExchangeFailsAfterFourSendsAndFallsBackOnce() {
    Fixture f;
    f.channel.SetPacing(Pacing::Reply);
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.line.written.size(), 4);
    // The first send is the one that waits; after it has gone unanswered the three repeats sleep
    // 150 and 200 each.
    QCOMPARE(f.line.waits, Ints{150});
    QCOMPARE(f.pacer.sleeps, (Ints{150, 200, 150, 200, 150, 200}));
    QCOMPARE(f.missed, 1);
    // The rest of the session: the described pacing, queries included.
    f.Answer({});
    // This query gets no answer either, but it no longer waits, so neither the wait count nor the
    // missed count may grow.
    f.channel.Query("SYST:ERR?");
    QCOMPARE(f.line.waits.size(), std::size_t{1});
    QCOMPARE(f.missed, 1);
  }

  void queryWaitsForItsReply() {
    Fixture f;
    f.line.replies.insert("SYST:ERR?", "0,No Error");
    f.channel.SetPacing(Pacing::Reply);
    QCOMPARE(f.channel.Query("SYST:ERR?"), QByteArray("0,No Error"));
    QCOMPARE(f.line.waits, Ints{150});
    QVERIFY(f.pacer.sleeps.empty());
    // A command that expects no reply, or one read by the receive handler, keeps its sleep.
    f.channel.SendCommand("*CLS");
    // MEAS? is a query sent with SendCommand, which does not read the reply itself and so has
    // nothing to wait for.
    f.channel.SendCommand("MEAS?");
    QCOMPARE(f.pacer.sleeps, (Ints{150, 150}));
    QCOMPARE(f.line.waits.size(), std::size_t{1});
  }

  void lostLineIsNoReasonToFallBack() {
    Fixture f;
    f.state.Connected = true;
    f.line.responder = [&f](const QByteArray&) {
      f.line.open = false;
      return QByteArrayList{};
    };
    f.channel.SetPacing(Pacing::Reply);
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    QVERIFY(f.state.ExchangeFailed);
    // The silence comes from the closed port, so it says nothing about how fast the instrument
    // answers.
    QCOMPARE(f.missed, 0);
    QCOMPARE(f.line.written.size(), 1);
  }

  void sessionKeepsSlowInstrumentsToTheSleeps() {
    QTemporaryDir dir;
    // An INI file in the temporary directory keeps the test out of the user's own settings. The
    // directory is declared first so that it outlives the settings object, which may still write
    // when it is destroyed.
    QSettings memory(dir.filePath(QStringLiteral("station.ini")), QSettings::IniFormat);
    Fixture f;
    PacingSession session(f.channel, &memory);
    session.BeforeConnecting();
    session.AfterConnecting(Pacing::Reply, "SN0001");
    QCOMPARE(session.InUse(), Pacing::Reply);
    QVERIFY(session.Notice().isEmpty());

    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");  // never answered
    QVERIFY(session.FellBack());
    QCOMPARE(session.InUse(), Pacing::Described);
    QVERIFY(session.Notice().contains(QStringLiteral("SN0001")));
    QCOMPARE(DescribedPacingOnlySerials(memory), QStringList{QStringLiteral("SN0001")});

    // The next connection of that instrument starts on the sleeps; another one does not.
    session.BeforeConnecting();
    // The caller asks for reply pacing again, but the stored serial number overrules it. FellBack
    // is false because it speaks of the current connection, which started on the sleeps.
    session.AfterConnecting(Pacing::Reply, "SN0001");
    QCOMPARE(session.InUse(), Pacing::Described);
    QVERIFY(!session.FellBack());
    QVERIFY(session.Notice().contains(QStringLiteral("Station Settings")));
    session.BeforeConnecting();
    session.AfterConnecting(Pacing::Reply, "SN0002");
    QCOMPARE(session.InUse(), Pacing::Reply);
    // A second slow instrument is added to the list; the first entry must stay.
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    QCOMPARE(DescribedPacingOnlySerials(memory), (QStringList{QStringLiteral("SN0001"), QStringLiteral("SN0002")}));

    // Asked for nothing: nothing said, nothing kept, the sleeps.
    session.BeforeConnecting();
    // The serial number is new, so the sleeps here come from the request and not from the stored
    // list.
    session.AfterConnecting(Pacing::Described, "SN0003");
    QCOMPARE(session.InUse(), Pacing::Described);
    QVERIFY(session.Notice().isEmpty());
  }
};

QVT_REGISTER_TEST(TestReplyPacing);
#include "TestReplyPacing.moc"

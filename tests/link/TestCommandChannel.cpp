/*
 * Drives a CommandChannel against a scripted line, a recording pacer and scripted dialogs, so the
 * tests need no instrument. Each test builds its own Fixture, queues pieces, replies or a
 * responder, calls the channel, then compares the lines written, the sleeps asked for, the dialogs
 * shown and the FormState. FormState carries Connected and ExchangeFailed from one call to the
 * next, so a test sets them before the call it checks.
 */
#include "link/CommandChannel.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

using namespace qvt;
using namespace qvt::test;

namespace {
// The channel works on the members above it, so it must stay declared last. Its callback holds
// this, so a Fixture is used where it was made and not copied.
struct Fixture {
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  // Going off line clears Connected, as the window's reset does.
  CommandChannel channel{line, pacer, dialogs, state, [this] {
    ++offlineCalls;
    state.Connected = false;
  }};
};
}  // namespace

class TestCommandChannel : public QObject {
  Q_OBJECT
 private slots:
  void sendWritesLineFeedAndPaces() {
    Fixture f;
    // No reply is scripted for *CLS, so the piece queue ends up empty only if the channel threw
    // this text away first.
    f.line.Inject("stale\r\n");
    f.channel.SendCommand("*CLS");
    QCOMPARE(f.line.written, QByteArrayList{"*CLS"});
    QCOMPARE(f.state.LastCommand, QByteArray("*CLS"));
    QCOMPARE(f.pacer.sleeps, std::vector<int>{150});
    QVERIFY2(f.line.pieces.empty(), "a stale reply must be discarded before writing");
  }

  void sendEmptyDoesNothing() {
    Fixture f;
    // A value set beforehand shows that an empty command does not overwrite LastCommand.
    f.state.LastCommand = "MEAS?";
    f.channel.SendCommand("");
    QVERIFY(f.line.written.isEmpty());
    QCOMPARE(f.state.LastCommand, QByteArray("MEAS?"));
    QVERIFY(f.pacer.sleeps.empty());
  }

  void sendOnClosedPortWarnsAndGoesOffline() {
    Fixture f;
    f.line.open = false;
    f.state.Connected = true;
    f.state.ModelName = "QVT-4101";
    f.channel.SendCommand("*IDN?");
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4101'' ComPort Off_Line !")});
    QCOMPARE(f.dialogs.shown.front().caption, QStringLiteral("Warning"));
    QCOMPARE(f.offlineCalls, 1);
    QVERIFY(f.line.written.isEmpty());

    // The callback has cleared Connected in the first fixture, so the empty model name is tried on
    // a fresh one; its quotes then enclose nothing.
    Fixture g;
    g.line.open = false;
    g.state.Connected = true;
    g.channel.SendCommand("*IDN?");
    QCOMPARE(g.dialogs.Warnings(), QStringList{QStringLiteral("'''' ComPort Off_Line !")});
  }

  void lostPortIsReportedOncePerLoss() {
    Fixture f;
    f.state.Connected = true;
    f.line.responder = [&f](const QByteArray&) {
      f.line.open = false;  // the line drops right after this command
      return QByteArrayList{};
    };
    // This call writes once and loses the line. Its repeats and the whole second call then find
    // the port closed, so both together may give one warning and one write.
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    f.channel.SetAndVerify("FUNC:TEST ON", "FUNC:TEST?", "TEST ON");
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.line.written.size(), 1);
    QVERIFY(f.offlineCalls >= 1);
  }

  void readReplyJoinsPiecesAndDropsOnlyFinalLineEnd() {
    Fixture f;
    f.state.RxBuffer = "gathered";
    f.line.Inject("TEST");
    f.line.Inject(" ON\r\n");
    QCOMPARE(f.channel.ReadReply(), QByteArray("TEST ON"));
    QVERIFY(f.state.RxBuffer.isEmpty());

    // The CR LF between the two lines stays, which the two-line answer to FUNC:TEST OFF depends
    // on.
    f.line.Inject("OK\r\nTEST OFF\r\n");
    QCOMPARE(f.channel.ReadReply(), QByteArray("OK\r\nTEST OFF"));
  }

  void readReplyGivesUpAfterFiveReads() {
    Fixture f;
    // No piece holds a line end, so the limit of five reads ends the loop: 7 pieces less 5 leaves
    // 2.
    for (int i = 0; i < 7; ++i) f.line.Inject("x");
    QCOMPARE(f.channel.ReadReply(), QByteArray("xxxxx"));
    QCOMPARE(f.line.pieces.size(), size_t(2));
  }

  void setAndVerifyConfirmedAtOnce() {
    Fixture f;
    f.line.replies.insert("MANU:STEP 001;:MANU:STEP?", "001");
    f.channel.SetAndVerify("MANU:STEP 001", "MANU:STEP?", "001");
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written, QByteArrayList{"MANU:STEP 001;:MANU:STEP?"});
    QCOMPARE(f.pacer.sleeps, std::vector<int>{150});
  }

  void setAndVerifyFailsAfterFourSends() {
    Fixture f;
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.line.written.size(), 4);
    // The first send sleeps 150, then three repeats sleep 150 and 200 each: four sends, seven
    // sleeps. The outer parentheses keep the preprocessor from splitting the list at its commas.
    QCOMPARE(f.pacer.sleeps, (std::vector<int>{150, 150, 200, 150, 200, 150, 200}));
  }

  void setAndVerifyTestQueryPacing() {
    Fixture f;
    f.channel.SetAndVerify("FUNC:TEST ON", "FUNC:TEST?", "TEST ON");
    QVERIFY(f.state.ExchangeFailed);
    // The test query adds a sleep after the first send too: 150 and 300, then three times 150 and
    // 400.
    QCOMPARE(f.pacer.sleeps, (std::vector<int>{150, 300, 150, 400, 150, 400, 150, 400}));
  }

  void setAndVerifyTestOffAcceptsBothReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("with OK line") << QByteArray("OK\r\nTEST OFF");
    QTest::newRow("bare") << QByteArray("TEST OFF");
  }
  void setAndVerifyTestOffAcceptsBothReplies() {
    QFETCH(QByteArray, reply);
    Fixture f;
    f.line.replies.insert("FUNC:TEST OFF;:FUNC:TEST?", reply);
    f.channel.SetAndVerify("FUNC:TEST OFF", "FUNC:TEST?", "OK\r\nTEST OFF");
    QVERIFY(!f.state.ExchangeFailed);
    // The bound leaves room for one repeat, so the test does not fix which form matches at the
    // first send.
    QVERIFY(f.line.written.size() <= 2);
  }

  void setAndVerifyTrimsFirstNameReplyOnly() {
    Fixture f;
    f.line.replies.insert("MANU:NAME ABC;:MANU:NAME?", "ABC      ");
    f.channel.SetAndVerify("MANU:NAME ABC", "MANU:NAME?", "ABC");
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written.size(), 1);
  }

  // ExchangeFailed is sticky: a confirmed exchange leaves an earlier failure standing. A caller
  // can run several exchanges and look once at the end, but has to reset the flag itself.
  void setAndVerifyNeverClearsFailure() {
    Fixture f;
    f.state.ExchangeFailed = true;
    f.line.replies.insert("TEST:RET ON;:TEST:RET?", "ON");
    f.channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
    QVERIFY(f.state.ExchangeFailed);
  }
};

QVT_REGISTER_TEST(TestCommandChannel);
#include "TestCommandChannel.moc"

/*
 * Checks how ConnectInstrument takes an instrument from first contact to ready, and what FormState
 * holds afterwards. The path is clear, identify, look up the model, then two set-up exchanges.
 * Silence or an unknown model shows one warning and goes off line, while a failed set-up exchange
 * does not undo the connection. Replies are scripted by exact line, so a line without an entry
 * acts as a silent instrument.
 */
#include "link/Connection.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

using namespace qvt;
using namespace qvt::test;

namespace {
struct Fixture {
  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  // A named member, since both the channel and ConnectInstrument get it and offlineCalls must
  // count calls from either. It has to stay above channel, whose initializer uses it.
  std::function<void()> goOffline = [this] { ++offlineCalls; };
  CommandChannel channel{line, pacer, dialogs, state, goOffline};

  ConnectOutcome Connect() { return ConnectInstrument(channel, state, dialogs, goOffline); }
  // The two set-up replies are included so that those exchanges confirm. A second call replaces
  // the identity, which the firmware test relies on.
  void AnswerIdentity(const QByteArray& idn) {
    line.replies.insert("*IDN?", idn);
    line.replies.insert("TEST:RET ON;:TEST:RET?", "ON");
    line.replies.insert("MAIN:FUNC MANU;:MAIN:FUNC?", "MANU MODE");
  }
};
}  // namespace

class TestConnection : public QObject {
  Q_OBJECT
 private slots:
  void acceptedInstrumentIsSetUp() {
    Fixture f;
    f.AnswerIdentity("QVT-4104,ABC1234567,V3.02");
    const ConnectOutcome outcome = f.Connect();
    QVERIFY(outcome.connected);
    QCOMPARE(f.state.ModelName, QByteArray("QVT-4104"));
    QCOMPARE(f.state.SerialNo, QByteArray("ABC1234567"));
    QCOMPARE(f.state.FwVersion, QByteArray("V3.02"));
    QVERIFY(f.state.FwExtendedRange);
    QCOMPARE(f.line.written, (QByteArrayList{"*CLS", "*IDN?", "TEST:RET ON;:TEST:RET?",
                                             "MAIN:FUNC MANU;:MAIN:FUNC?"}));
    QVERIFY(f.dialogs.shown.empty());
    QCOMPARE(f.offlineCalls, 0);
  }

  void silentInstrumentGetsFiveAttempts() {
    Fixture f;
    // The old name has to survive the five attempts, because the warning quotes it.
    f.state.ModelName = "QVT-4101";  // from an earlier connection
    QVERIFY(!f.Connect().connected);
    QCOMPARE(f.line.written.count("*IDN?"), 5);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("''QVT-4101'' ComPort Off_Line !")});
    QCOMPARE(f.offlineCalls, 1);
  }

  void unknownModelIsRejectedWithPortLeftOpen_data() {
    QTest::addColumn<QByteArray>("idn");
    QTest::newRow("other model") << QByteArray("QVT-9999,SN1,V1.00");
    // The text equals an accepted model, but without a comma the parser yields no model name.
    QTest::newRow("no comma") << QByteArray("QVT-4104");
    QTest::newRow("garbage") << QByteArray("\x01\xff#?");
  }
  void unknownModelIsRejectedWithPortLeftOpen() {
    QFETCH(QByteArray, idn);
    Fixture f;
    f.AnswerIdentity(idn);
    QVERIFY(!f.Connect().connected);
    QCOMPARE(f.dialogs.Warnings(), QStringList{kUnsupportedModelMessage});
    QCOMPARE(f.offlineCalls, 1);
    // The fixture's goOffline just counts, so an open line here shows that ConnectInstrument does
    // not close the port itself.
    QVERIFY(f.line.open);
    QVERIFY(f.state.ModelName.isEmpty());
  }

  void unconfirmedSetUpStillConnects() {
    Fixture f;
    // Neither set-up exchange has a reply, so both fail and leave ExchangeFailed set. V2.01 is
    // just under the threshold of this model.
    f.line.replies.insert("*IDN?", "QVT-4203,SN1,V2.01");
    const ConnectOutcome outcome = f.Connect();
    QVERIFY(outcome.connected);
    QVERIFY(f.state.ExchangeFailed);
    QVERIFY(!f.state.FwExtendedRange);
  }

  void laterOlderFirmwareClearsExtendedRange() {
    Fixture f;
    f.AnswerIdentity("QVT-4104,SN1,V3.10");
    QVERIFY(f.Connect().connected);
    QVERIFY(f.state.FwExtendedRange);
    // The same FormState is used again, so the flag must be worked out anew: 3.10 sets it and 3.01
    // has to clear it.
    f.AnswerIdentity("QVT-4104,SN1,V3.01");
    QVERIFY(f.Connect().connected);
    QVERIFY(!f.state.FwExtendedRange);
  }

  void statusLine() {
    FormState state;
    state.SerialNo = "SN1";
    state.FwVersion = "V3.02";
    // The second argument is not the rate itself: 4 comes out as 115200.
    QCOMPARE(ConnectionStatusText(3, 4, state),
             QStringLiteral("  Com Port: 3  /  Baud Rate: 115200  /  Serial No: SN1  /  FW Version: V3.02"));
  }
};

QVT_REGISTER_TEST(TestConnection);
#include "TestConnection.moc"

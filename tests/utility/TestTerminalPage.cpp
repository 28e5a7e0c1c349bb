/*
 * Exercises the terminal page's send, receive and clear buttons on a scripted line. Sending writes
 * the typed text past the usual command bookkeeping, while receiving takes what is waiting on the
 * line and replaces the memo with it. The receive buffer and last command live in the shared
 * state, so the tests check them along with the memo.
 */
#include "link_ui/TerminalPage.h"
#include "support/MultiTestMain.h"
#include "support/RecordingPacer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedLine.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace qvt;
using namespace qvt::test;

namespace {
// The channel and page refer to the members above them, so they stay declared last.
struct TerminalFixture {
  QString Memo() { return page.findChild<QPlainTextEdit*>("ReceiveMemo")->toPlainText(); }
  void Click(const char* name) { page.findChild<QPushButton*>(name)->click(); }
  void SetSendText(const QString& text) { page.findChild<QLineEdit*>("SendEdit")->setText(text); }

  ScriptedLine line;
  RecordingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  CommandChannel channel{line, pacer, dialogs, state, [this] { ++offlineCalls; }};
  TerminalPage page{channel, state};
};
}  // namespace

class TestTerminalPage : public QObject {
  Q_OBJECT
 private slots:
  void sendWritesTheRawLine() {
    TerminalFixture f;
    f.line.Inject("pending\r\n");
    // A raw send must leave this as it is, because it is not a command of the channel.
    f.state.LastCommand = "MEAS?";
    f.SetSendText(QStringLiteral("*IDN?"));
    f.Click("VrShadowButton1");
    QCOMPARE(f.line.written, QByteArrayList{"*IDN?"});
    QCOMPARE(f.pacer.sleeps, std::vector<int>{100});
    QVERIFY2(f.line.pieces.size() == 1, "pending input is not discarded");
    QCOMPARE(f.state.LastCommand, QByteArray("MEAS?"));
  }

  void sendOnClosedPortWritesAndSaysNothing() {
    TerminalFixture f;
    f.line.open = false;
    f.SetSendText(QStringLiteral("*CLS"));
    f.Click("VrShadowButton1");
    QVERIFY(f.line.written.isEmpty());
    QVERIFY(f.dialogs.shown.empty());
    QCOMPARE(f.offlineCalls, 0);
  }

  // Only the text before the first newline goes out. The scripted line strips just a trailing
  // newline, so a second command would show up in the record.
  void sendWritesOneLineOnly() {
    TerminalFixture f;
    f.SetSendText(QStringLiteral("SYST:LCD:CONT?\nFUNC:TEST ON"));
    f.Click("VrShadowButton1");
    QCOMPARE(f.line.written, QByteArrayList{"SYST:LCD:CONT?"});
  }

  void receiveShowsEverythingWaiting() {
    TerminalFixture f;
    // Text gathered earlier is dropped: the memo has to start with what was waiting on the line.
    f.state.RxBuffer = "gathered";
    f.line.Inject("QVT-4104,SN0001,V3.02\r\n");
    f.Click("VrShadowButton2");
    QVERIFY(f.Memo().startsWith(QStringLiteral("QVT-4104,SN0001,V3.02")));
    QVERIFY(f.state.RxBuffer.isEmpty());
    f.Click("VrShadowButton2");
    QVERIFY2(f.Memo().isEmpty(), "nothing waiting empties the memo");
  }

  void clearEmptiesMemoAndBuffers() {
    TerminalFixture f;
    f.page.ShowRxBuffer("OK\r\n");
    f.state.RxBuffer = "OK\r\n";
    f.state.LastCommand = "MEAS?";
    f.Click("VrShadowButton4");
    QVERIFY(f.Memo().isEmpty());
    QVERIFY(f.state.RxBuffer.isEmpty());
    QVERIFY(f.state.LastCommand.isEmpty());
  }

  void echoReplacesTheWholeMemo() {
    TerminalFixture f;
    f.page.ShowRxBuffer("first\r\n");
    f.page.ShowRxBuffer("OK\r\n");
    // The memo holds text blocks, so "\r\n" comes back as a single "\n".
    QCOMPARE(f.Memo(), QStringLiteral("OK\n"));
  }

  void receiveMemoIsAPlainMultiLineMemo() {
    TerminalFixture f;
    auto* memo = f.page.findChild<QPlainTextEdit*>("ReceiveMemo");
    QVERIFY(!memo->isReadOnly());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QByteArray lines;
    for (int i = 0; i < 6000; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    f.page.ShowRxBuffer(lines);
    QVERIFY2(f.Memo().startsWith(QStringLiteral("line 0\n")), "no line is dropped");
    // 6000 line ends make 6000 blocks plus the empty one after the last.
    QCOMPARE(memo->blockCount(), 6001);
  }
};

QVT_REGISTER_TEST(TestTerminalPage);
#include "TestTerminalPage.moc"

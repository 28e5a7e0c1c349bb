// Reply-paced loads over a pseudo-terminal into qvt-sim: the same lines as
// the fixed sleeps write, the instrument's memory as designed when it is slow
// or loses lines, and a line that hangs up in the middle.

#include "link/PacingSession.h"
#include "link/SystemSerialLine.h"
#include "support/MultiTestMain.h"
#include "support/MixedProcedure.h"
#include "support/SimProcess.h"
#include "LoaderFixture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace qvt;
using namespace qvt::test;

namespace {

// Passes everything through and keeps, for each line written, what was read
// after it until the next one.
class ListeningLine final : public SerialLine {
 public:
  explicit ListeningLine(SerialLine& inner) : inner_(inner) {}
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool Open(const QString& deviceName) override { return inner_.Open(deviceName); }
  void Close() override { inner_.Close(); }
  void SetBaudRate(int baud) override { inner_.SetBaudRate(baud); }
  void RaiseDtrRts() override { inner_.RaiseDtrRts(); }
  QByteArray ReadAvailable() override {
    const QByteArray bytes = inner_.ReadAvailable();
    if (!readAfter.isEmpty()) readAfter.back() += bytes;
    return bytes;
  }
  bool Write(const QByteArray& bytes) override {
    written << bytes.chopped(1);
    readAfter << QByteArray();
    return inner_.Write(bytes);
  }
  bool CanWaitForLineEnd() const override { return inner_.CanWaitForLineEnd(); }
  bool WaitForLineEnd(int timeoutMs) override { return inner_.WaitForLineEnd(timeoutMs); }
  QString ErrorText() const override { return inner_.ErrorText(); }
  QString DeviceName() const override { return inner_.DeviceName(); }

  QByteArrayList written;
  QByteArrayList readAfter;

 private:
  SerialLine& inner_;
};


constexpr char kModel[] = "QVT-4204";
constexpr char kSerial[] = "SN0042";

// One load into a fresh simulator; the simulator's memory is read when it ends.
struct SimLoad {
  SimLoad(Pacing pacing, const QStringList& faults, const StepTable& procedure)
      : table(procedure), sim(SimArgs(faults, dir.filePath(QStringLiteral("memory.txt")))) {
    state.ModelName = kModel;
    state.Connected = true;
    if (!sim.Started()) return;
    port.SetBaudRate(115200);
    opened = line.Open(sim.LinkPath());
    session.BeforeConnecting();
    session.AfterConnecting(pacing, kSerial);
  }

  QStringList SimArgs(const QStringList& faults, const QString& memoryPath) {
    QStringList args{QStringLiteral("--model"), QString::fromLatin1(kModel), QStringLiteral("--serial"),
                     QString::fromLatin1(kSerial), QStringLiteral("--memory"), SimSidePath(memoryPath)};
    for (const QString& fault : faults) args << QStringLiteral("--fault") << fault;
    return args;
  }

  void Load() {
    LoaderContext context{channel, table, state, dialogs, progress};
    LoadProcedure(context);
  }

  QByteArray MemoryAfterEnd() {
    line.Close();
    sim.Stop();
    QFile file(dir.filePath(QStringLiteral("memory.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  StepTable table;
  SimProcess sim;
  SystemSerialLine port;
  ListeningLine line{port};
  BlockingPacer pacer;
  ScriptedDialogs dialogs;
  FormState state;
  int offlineCalls = 0;
  CommandChannel channel{line, pacer, dialogs, state, [this] {
    ++offlineCalls;
    state.Connected = false;
  }};
  QSettings memory{dir.filePath(QStringLiteral("station.ini")), QSettings::IniFormat};
  PacingSession session{channel, &memory};
  RecordingProgress progress;
  bool opened = false;
};

}  // namespace

class TestReplyPacingEndToEnd : public QObject {
  Q_OBJECT

  QByteArray designedMemory_;

 private slots:
  void initTestCase() {
    // The reference: the same procedure loaded with the fixed sleeps.
    SimLoad reference(Pacing::Described, {}, MixedProcedure(5));
    QVERIFY(reference.opened);
    reference.Load();
    QVERIFY(!reference.state.ExchangeFailed);
    designedMemory_ = reference.MemoryAfterEnd();
    QVERIFY(designedMemory_.startsWith("001 ACW name=AC freq=60 value=1.5000"));
    QVERIFY(designedMemory_.contains("\n004 GB name=GB "));
  }

  void hundredStepsWriteTheDescribedLines() {
    SimLoad paced(Pacing::Reply, {}, MixedProcedure(100));
    QVERIFY(paced.opened);
    paced.Load();
    QVERIFY(!paced.state.ExchangeFailed);
    QVERIFY(!paced.session.FellBack());
    QCOMPARE(paced.progress.events.last(), QStringLiteral("done"));

    // The same instrument's answers, given to the described pacing line by line.
    LoaderFixture described(kModel);
    described.table = MixedProcedure(100);
    const QByteArrayList answers = paced.line.readAfter;
    described.line.responder = [&described, answers](const QByteArray&) -> QByteArrayList {
      const qsizetype n = described.line.written.size() - 1;
      if (n >= answers.size() || answers[n].isEmpty()) return {};
      return {answers[n]};
    };
    described.Load();
    QVERIFY(!described.state.ExchangeFailed);
    QCOMPARE(described.line.written, paced.line.written);
    QCOMPARE(paced.line.written.count("MANU:NAME MANU_NAME ;:MANU:NAME?"), 40);
  }

  void slowOrForgetfulInstrumentEndsAsDesigned_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("fallsBack");
    QTest::newRow("each reply 20 ms after its line: reply pacing throughout") << QStringLiteral("reply:20") << false;
    QTest::newRow("a line within 40 ms of the last is lost: back to the sleeps")
        << QStringLiteral("busy:40") << true;
  }

  void slowOrForgetfulInstrumentEndsAsDesigned() {
    QFETCH(QString, fault);
    QFETCH(bool, fallsBack);
    SimLoad load(Pacing::Reply, {fault}, MixedProcedure(5));
    QVERIFY(load.opened);
    load.Load();
    QVERIFY2(!load.state.ExchangeFailed, qPrintable(load.dialogs.Warnings().join(u'|')));
    QVERIFY(load.dialogs.Warnings().isEmpty());
    QCOMPARE(load.session.FellBack(), fallsBack);
    QCOMPARE(load.session.InUse(), fallsBack ? Pacing::Described : Pacing::Reply);
    QCOMPARE(DescribedPacingOnlySerials(load.memory),
             fallsBack ? QStringList{QString::fromLatin1(kSerial)} : QStringList{});
    QCOMPARE(load.MemoryAfterEnd(), designedMemory_);
  }

  void hangUpInTheMiddleStopsTheLoadWithoutBlamingThePacing() {
    SimLoad load(Pacing::Reply, {QStringLiteral("hangup:40")}, MixedProcedure(5));
    QVERIFY(load.opened);
    load.Load();
    QVERIFY(load.state.ExchangeFailed);
    QVERIFY(!load.port.IsOpen());
    QCOMPARE(load.offlineCalls > 0, true);
    QCOMPARE(load.dialogs.Warnings().value(0), QStringLiteral("''QVT-4204'' ComPort Off_Line !"));
    QCOMPARE(load.progress.events.last(), QStringLiteral("failed"));
    // The instrument heard nothing after it hung up, and nothing was sent twice into the closed port.
    QCOMPARE(load.sim.ReceivedLines().size(), 40);
    QVERIFY(load.line.written.size() <= 41);
    QVERIFY(!load.session.FellBack());
    QVERIFY(DescribedPacingOnlySerials(load.memory).isEmpty());
  }
};

QVT_REGISTER_TEST(TestReplyPacingEndToEnd);
#include "TestReplyPacingEndToEnd.moc"

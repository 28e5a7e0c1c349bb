// A test left running by a program that died, or lost its line, is stopped by
// the next connection to the port, of qvt-run or the window, before anything
// else: real qvt-run processes, a real kill, the real window, qvt-sim.

#include "AcceptanceSupport.h"

#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "link/PortLock.h"
#include "support/QvtRunProcess.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

using namespace qvt;
using namespace qvt::test;

namespace {

constexpr int kWaitMs = 120000;
const QString kTestOn = QStringLiteral("FUNC:TEST ON;:FUNC:TEST?");
const QString kTestOff = QStringLiteral("FUNC:TEST OFF;:FUNC:TEST?");

QString WriteProcedure(const QTemporaryDir& dir, const QString& name, const QStringList& functions) {
  StepTable table;
  table.SetRowCount(static_cast<int>(functions.size()) + 1);
  for (int row = 1; row <= functions.size(); ++row) {
    FillDefaultStep(table, row);
    table.SetCell(row, kFunction, functions[row - 1]);
    ApplyFunctionDefaults(table, row, functions[row - 1], "QVT-4204");
  }
  table.RenumberSteps();
  const QString path = dir.filePath(name + QStringLiteral("_ProDes.txt"));
  QString error;
  const ProcedureFileHeader header{QDateTime::currentDateTime(), path, "Version:1.250612", {}};
  if (!WriteProcedureFile(path, FormatProcedureFile(table, header), &error)) return {};
  return path;
}

using Finished = QvtRunOutcome;

Finished RunQvtRun(const QStringList& arguments) {
  return RunQvtRunToEnd(QStringLiteral(QVT_RUN_BINARY), arguments, kWaitMs);
}

bool MarkFound(const QString& device) {
  for (const QString& path : PortLock::OutputMarkPathsFor(device))
    if (QFileInfo::exists(path)) return true;
  return false;
}

}  // namespace

class TestLeftRunning : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  // Each case its own folder of locks and marks: a simulator that hung up
  // comes back on another terminal, so the mark its lost run left under the
  // old terminal stays, and a later case's simulator may be given that
  // terminal again.
  void init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    QVERIFY(QFile::setPermissions(runtime_->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
  }

  void killedDuringATestThenNextConnection_data() {
    QTest::addColumn<bool>("window");
    QTest::newRow("qvt-run load") << false;
    QTest::newRow("the window") << true;
  }
  void killedDuringATestThenNextConnection() {
    QFETCH(bool, window);
    const QString path = WriteProcedure(home_, QStringLiteral("long"), {QStringLiteral("ACW")});
    // One second of the step's timer lasts a hundred: the test is still on when the next program comes.
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4204"), QStringLiteral("--time-scale"),
                    QStringLiteral("100")});
    QVERIFY(sim.Started());
    QProcess first;
    first.start(QStringLiteral(QVT_RUN_BINARY), {"run", path, "--device", sim.LinkPath()});
    QVERIFY(WaitUntil([&] { return sim.ReceivedLines().contains(kTestOn); }, kWaitMs));
    QVERIFY(MarkFound(sim.LinkPath()));
    first.kill();
    QVERIFY(first.waitForFinished());
    const qsizetype before = sim.ReceivedLines().size();

    if (window) {
      PointPortsAt(sim);
      ScriptedDialogs dialogs;
      std::unique_ptr<TQVTForm> form = MakeForm(dialogs);
      QVERIFY(Connect(*form));
      QVERIFY2(StatusText(*form).endsWith(QStringLiteral("Test left running: stopped")),
               qPrintable(StatusText(*form)));
      form->EndOnRequest();
    } else {
      const Finished load = RunQvtRun({"load", path, "--device", sim.LinkPath()});
      QCOMPARE(load.exitCode, 0);
      QVERIFY2(load.err.contains("qvt-run: a test left running on " + sim.LinkPath().toLocal8Bit() +
                                 " was stopped"),
               load.err.constData());
    }
    const QStringList received = sim.ReceivedLines().mid(before);
    QVERIFY(received.size() > 1);
    QCOMPARE(received.first(), kTestOff);
    QCOMPARE(received.at(1), QStringLiteral("*CLS"));
    QVERIFY(!MarkFound(sim.LinkPath()));
  }

  // The line goes during a qvt-run test; the next run stops that test first
  // and says so in its summary. Its own ordinary end leaves no mark, and the
  // connection after it sends exactly what a connection always sends.
  void lineLostDuringATestThenNextRun() {
    const QString path = WriteProcedure(home_, QStringLiteral("lost"), {QStringLiteral("ACW")});
    qsizetype testOnLine = 0;
    {
      SimProcess probe({QStringLiteral("--model"), QStringLiteral("QVT-4204"), QStringLiteral("--time-scale"),
                        QStringLiteral("0.01")});
      QVERIFY(probe.Started());
      QCOMPARE(RunQvtRun({"run", path, "--device", probe.LinkPath()}).exitCode, 0);
      QVERIFY(!MarkFound(probe.LinkPath()));
      testOnLine = probe.ReceivedLines().indexOf(kTestOn) + 1;
    }
    SimProcess sim({QStringLiteral("--model"), QStringLiteral("QVT-4204"), QStringLiteral("--time-scale"),
                    QStringLiteral("0.01"), QStringLiteral("--fault"),
                    QStringLiteral("hangup:%1").arg(testOnLine)});
    QVERIFY(sim.Started());
    const Finished lost = RunQvtRun({"run", path, "--device", sim.LinkPath()});
    QCOMPARE(lost.exitCode, 4);
    QVERIFY(MarkFound(sim.LinkPath()));
    QVERIFY(WaitUntil([&] { return sim.LinkIsUp(); }, 5000));

    qsizetype before = sim.ReceivedLines().size();
    const Finished next = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--json"});
    QCOMPARE(next.exitCode, 0);
    QStringList received = sim.ReceivedLines().mid(before);
    QCOMPARE(received.value(0), kTestOff);
    QCOMPARE(received.value(1), QStringLiteral("*CLS"));
    QCOMPARE(SummaryOf(next.out).value("left_running_stopped").toBool(), true);
    QVERIFY(next.err.contains("was stopped"));
    QVERIFY(!MarkFound(sim.LinkPath()));

    before = sim.ReceivedLines().size();
    const Finished after = RunQvtRun({"run", path, "--device", sim.LinkPath(), "--json"});
    QCOMPARE(after.exitCode, 0);
    received = sim.ReceivedLines().mid(before);
    QCOMPARE(received.value(0), QStringLiteral("*CLS"));
    QVERIFY(received.filter(QStringLiteral("FUNC:TEST OFF")).isEmpty());
    QCOMPARE(SummaryOf(after.out).value("left_running_stopped").toBool(), false);
  }

  // A mark is the port's own: a connection to another port leaves it alone.
  void markOfAnotherPortIsLeftAlone() {
    const QString path = WriteProcedure(home_, QStringLiteral("other"), {QStringLiteral("ACW")});
    SimProcess one({QStringLiteral("--model"), QStringLiteral("QVT-4204")});
    SimProcess two({QStringLiteral("--model"), QStringLiteral("QVT-4204")});
    QVERIFY(one.Started() && two.Started());
    {
      PortLock lock;
      QVERIFY(lock.Acquire(one.LinkPath()));
      QVERIFY(lock.WriteOutputMark());
    }
    QCOMPARE(RunQvtRun({"load", path, "--device", two.LinkPath()}).exitCode, 0);
    QCOMPARE(two.ReceivedLines().value(0), QStringLiteral("*CLS"));
    QVERIFY(MarkFound(one.LinkPath()));
    QVERIFY(one.ReceivedLines().isEmpty());
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<QTemporaryDir> runtime_;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestLeftRunning test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestLeftRunning.moc"

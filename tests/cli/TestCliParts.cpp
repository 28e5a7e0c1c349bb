// The command line and the terminal output of qvt-run.

#include "cli/CliOptions.h"
#include "cli/LoadProgressPrinter.h"
#include "cli/RowPrinter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace qvt;
using namespace qvt::cli;

// Calls the parser, the progress bar formatter and the row printer of qvt-run directly, with
// made-up input, so no process, port or instrument is needed. A slot whose name ends in _data
// fills a table, and Qt Test runs the slot of the same name once for each of its rows. The printer
// tests write to a temporary file in place of standard output and judge it by its tally or by the
// lines read back. The class has no fields, so the slots may run in any order or alone.
class TestCliParts : public QObject {
  Q_OBJECT
 private slots:
  // The messages are compared whole, so rewording one in the parser breaks its row here. The
  // argument lists start with the command: the program's own name is not part of them.
  void usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList{} << "no command (check, load or run)";
    QTest::newRow("unknown command") << QStringList{"test", "f"} << "unknown command 'test'";
    QTest::newRow("check without model") << QStringList{"check", "f"} << "check needs --model MODEL";
    // The full list of models is part of the expected text, so a model added to that message has
    // to be added here too, in the same order.
    QTest::newRow("unknown model") << QStringList{"check", "f", "--model", "QVT-9999"}
                                   << "unknown model 'QVT-9999' (one of QVT-4101, QVT-4102, QVT-4103, "
                                      "QVT-4104, QVT-4203, QVT-4204, QVT-4201B, QVT-4202B, QVT-4203B)";
    QTest::newRow("load without port") << QStringList{"load", "f"}
                                       << "load needs exactly one of --port N and --device PATH";
    QTest::newRow("port and device") << QStringList{"run", "f", "--port", "1", "--device", "/dev/x"}
                                     << "run needs exactly one of --port N and --device PATH";
    QTest::newRow("port 21") << QStringList{"load", "f", "--port", "21"}
                             << "--port takes a number from 1 to 20, not '21'";
    QTest::newRow("odd baud") << QStringList{"load", "f", "--port", "1", "--baud", "4800"}
                              << "--baud takes 9600, 19200, 38400, 57600 or 115200, not '4800'";
    // One past the upper bound of 10000, and written with "=", so the range check is seen to apply
    // to that spelling as well as to a value given as its own argument.
    QTest::newRow("loops 10001") << QStringList{"run", "f", "--port", "1", "--loops=10001"}
                                 << "--loops takes a number from 1 to 10000, not '10001'";
    // --junit is a known option that belongs to another command, so the message differs from the
    // one for an option nobody knows.
    QTest::newRow("run option on load") << QStringList{"load", "f", "--port", "1", "--junit", "r.xml"}
                                        << "load does not take --junit";
    QTest::newRow("dry run without model") << QStringList{"run", "f", "--dry-run"}
                                           << "run --dry-run needs --model MODEL";
    QTest::newRow("model without dry run") << QStringList{"load", "f", "--port", "1", "--model", "QVT-4104"}
                                           << "load takes --model and --firmware only with --dry-run "
                                              "(the instrument names itself)";
    QTest::newRow("quiet check") << QStringList{"check", "f", "--model", "QVT-4104", "-q"}
                                 << "check does not take --quiet";
    QTest::newRow("value missing") << QStringList{"run", "f", "--port"} << "--port needs a value";
    QTest::newRow("two files") << QStringList{"check", "a", "b"} << "one procedure FILE only ('b' is a second)";
    QTest::newRow("on-hold word") << QStringList{"run", "f", "--port", "1", "--on-hold", "wait"}
                                  << "--on-hold takes stop or continue, not 'wait'";
    QTest::newRow("unknown option") << QStringList{"run", "f", "--bogus"} << "unknown option '--bogus'";
    QTest::newRow("flag with a value") << QStringList{"run", "f", "--port", "1", "--json=yes"}
                                       << "--json takes no value";
    // An option in the command's place is reported as misplaced, not as an unknown command.
    QTest::newRow("option first") << QStringList{"--port", "1", "run", "f"} << "'--port' comes after the command";
    QTest::newRow("forward with a file") << QStringList{"forward", "f"} << "forward takes no FILE ('f')";
    QTest::newRow("forward-wait too long") << QStringList{"forward", "--forward-wait", "7200"}
                                           << "--forward-wait takes seconds from 0 to 3600, not '7200'";
    QTest::newRow("store on load") << QStringList{"load", "f", "--port", "1", "--store", "sqlite:x"}
                                   << "load does not take --store";
    QTest::newRow("pace word") << QStringList{"load", "f", "--port", "1", "--pace", "fast"}
                               << "--pace takes described or reply, not 'fast'";
  }
  // Only the error is compared. What the other options hold after a refused line is left open.
  void usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QCOMPARE(ParseCommandLine(arguments).error, error);
  }

  // An empty error means the line was accepted, so it is checked before the options are read. The
  // first line mixes "--device=VALUE" with "--baud VALUE" to show that both forms can stand side
  // by side.
  void fullRunLine() {
    const ParsedCommandLine p = ParseCommandLine(
        {"run", "p_ProDes.txt", "--device=/tmp/COM1", "--baud", "9600", "--loops", "3", "--mode",
         "single", "--on-hold", "continue", "--dut", "D1", "--operator", "Ann", "--json", "--no-load"});
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.options.command, Command::Run);
    QCOMPARE(p.options.file, QStringLiteral("p_ProDes.txt"));
    QCOMPARE(p.options.device, QStringLiteral("/tmp/COM1"));
    QCOMPARE(p.options.baud, 9600);
    QCOMPARE(p.options.loops, 3);
    QVERIFY(p.options.singleMode && p.options.continueOnHold && p.options.json && p.options.noLoad);
    QCOMPARE(p.options.dutSerial, QStringLiteral("D1"));
    QCOMPARE(p.options.operatorName, QStringLiteral("Ann"));
    // No --pace was given above, so this pins the default. The next line shows that the option can
    // change it.
    QCOMPARE(p.options.pacing, Pacing::Described);
    QCOMPARE(ParseCommandLine({"load", "f", "--port", "1", "--pace=reply"}).options.pacing, Pacing::Reply);
    // Help is recognised although "check" without --model is otherwise an error. Only the help
    // flag is looked at here, not the error.
    QVERIFY(ParseCommandLine({"check", "f", "--help"}).options.help);
    // "-" is the procedure on standard input, "-q" the one short option.
    const ParsedCommandLine piped = ParseCommandLine({"run", "-", "-q", "--port", "2", "--junit", "r.xml"});
    QVERIFY2(piped.error.isEmpty(), qPrintable(piped.error));
    QCOMPARE(piped.options.file, QStringLiteral("-"));
    QVERIFY(piped.options.quiet);
    QCOMPARE(piped.options.junitPath, QStringLiteral("r.xml"));
    const ParsedCommandLine forward = ParseCommandLine({"forward", "--store=postgresql://q@h/d", "--forward-wait", "0"});
    QVERIFY2(forward.error.isEmpty(), qPrintable(forward.error));
    QCOMPARE(forward.options.command, Command::Forward);
    // 0 is the lower end of the permitted 0 to 3600 seconds and must be taken as a value, not as
    // "nothing given".
    QCOMPARE(forward.options.forwardWaitSeconds, 0);
    QCOMPARE(forward.options.storeUrl, QStringLiteral("postgresql://q@h/d"));
  }

  // The bar is 8 cells wide in these rows. The time left is extrapolated from the average time of
  // the steps done so far, so it exists only once a step is done.
  void progressBar_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("bar");
    // With 0 steps done there is nothing to extrapolate from, hence "-:--". The 0 is padded to the
    // width of 10, which keeps the line from shifting as the count grows.
    QTest::newRow("start") << 0 << 10 << 300 << "[--------]  0/10 steps  0:00 elapsed  -:-- left";
    // 1 of 4 steps fills 8 * 1 / 4 = 2 cells. One step took 4 s, so the 3 that remain take 12 s.
    QTest::newRow("a quarter") << 1 << 4 << 4000 << "[##------] 1/4 steps  0:04 elapsed  0:12 left";
    QTest::newRow("done") << 7 << 7 << 65000 << "[########] 7/7 steps  1:05 elapsed  0:00 left";
    // 1 of 100 steps is less than one cell, so none is filled. 99 steps at 60 s each are 5940 s,
    // shown with hours as 1:39:00.
    QTest::newRow("long") << 1 << 100 << 60000 << "[--------]   1/100 steps  1:00 elapsed  1:39:00 left";
  }
  void progressBar() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, elapsedMs);
    QFETCH(QString, bar);
    QCOMPARE(FormatProgressBar(done, total, elapsedMs, 8), bar);
  }

  // A stop during a hold gives the held row again as STOP: counted once, and
  // a failure it held stays a failure.
  void heldRowStoppedCountsOnce() {
    std::FILE* sink = std::tmpfile();
    RowPrinter printer(true, sink);
    RunRow row;
    row.recordNo = 1;
    row.outcome = {RowVerdict::Fail, QStringLiteral("HI")};
    printer.RowFinished(row);
    // The record number stays 1, which is how the printer can tell that this is the same row with
    // a new outcome and not a second one.
    row.outcome = {RowVerdict::Stop, {}};
    printer.RowFinished(row);
    QCOMPARE(printer.Tally().rows, 1);
    QCOMPARE(printer.Tally().failed, 1);
    // The stop is not counted beside the failure: one row gives one count, and the failure wins.
    QCOMPARE(printer.Tally().stopped, 0);
    std::fclose(sink);
  }

  // A held row is printed once its hold is over, with its own step's start
  // and the time of its final verdict (the stop); every line names the run.
  void printedLinesNameTheRunAndTheirTimes() {
    std::FILE* sink = std::tmpfile();
    RowPrinter printer(true, sink);
    const QDateTime t0(QDate(2026, 12, 21), QTime(9, 0), QTimeZone::utc());
    int tick = 0;
    // Each reading of this clock moves it on by 250 ms, so the expected times also fix how often
    // the printer reads it: once at the step's start and once for each finished row. One more
    // reading anywhere before the stop would shift the times below.
    printer.SetClock([&] { return t0.addMSecs(250 * ++tick); });
    RunOpening opening;
    opening.uid = QStringLiteral("0123456789abcdef0123456789abcdef");
    opening.station.hostName = QStringLiteral("line-3");
    opening.dutSerial = QStringLiteral("D-9");
    opening.partNumber = QStringLiteral("PN-4");
    opening.operatorId = QStringLiteral("1042");
    opening.operatorName = QStringLiteral("Ann Smith");
    opening.startedUtc = t0;
    printer.RunStarted(opening);
    printer.StepStarted({1, 1, 1, 1});  // 09:00:00.250
    RunRow row;
    row.recordNo = 1;
    // A passing row with its pass hold on is one that is held, so the printer has to wait for its
    // final form.
    row.cells[kResultPassHold] = QStringLiteral("On");
    row.outcome = {RowVerdict::Pass, {}};
    printer.RowFinished(row);  // held at .500: not printed yet
    row.outcome = {RowVerdict::Stop, {}};
    printer.RowFinished(row);  // stopped at .750
    printer.RunEnded({RunVerdict::Stop, t0.addSecs(1)});
    printer.PrintSummary({}, 2);
    // Going from writing to reading on one C stream needs a repositioning call in between. This
    // one also goes back to the first line.
    std::rewind(sink);
    QList<QJsonObject> lines;
    // Each printed object must fit into one buffer: a line longer than 4095 characters would be
    // read in two pieces, and neither would parse.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, sink)) lines << QJsonDocument::fromJson(buffer).object();
    std::fclose(sink);
    // One row and the summary. Printing the held row at its first form as well would make three.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value("started_utc").toString(), QStringLiteral("2026-12-21T09:00:00.250Z"));
    QCOMPARE(lines[0].value("ended_utc").toString(), QStringLiteral("2026-12-21T09:00:00.750Z"));
    QCOMPARE(lines[1].value("started_utc").toString(), QStringLiteral("2026-12-21T09:00:00.000Z"));
    QCOMPARE(lines[1].value("ended_utc").toString(), QStringLiteral("2026-12-21T09:00:01.000Z"));
    for (const QJsonObject& line : lines) {
      QCOMPARE(line.value("run_uid").toString(), opening.uid);
      QCOMPARE(line.value("station").toString(), QStringLiteral("line-3"));
      QCOMPARE(line.value("dut").toString(), QStringLiteral("D-9"));
      QCOMPARE(line.value("part").toString(), QStringLiteral("PN-4"));
      QCOMPARE(line.value("user").toObject(),
               (QJsonObject{{"id", QStringLiteral("1042")}, {"name", QStringLiteral("Ann Smith")}}));
    }
  }
};

// A QCoreApplication is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCliParts)
#include "TestCliParts.moc"

// The station's rules without a window: statistics, the high-voltage state
// from line traffic, what failed, the password hash, the lock and the shift.

#include "FakeResultStore.h"
#include "station/CalibrationDue.h"
#include "station/AxisTicks.h"
#include "station/EngineerLock.h"
#include "link/HighVoltageTracker.h"
#include "station/PasswordHash.h"
#include "station/ProcessStatistics.h"
#include "station/ReadableSize.h"
#include "station/RunOutcome.h"
#include "station/ShiftTally.h"
#include "station/VerifiedProcedureMark.h"
#include "station/StepReadings.h"

#include <QFile>
#include <numeric>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

// Builds a result row as text cells and lets TypedRowFromCells derive the typed fields, so the
// tests hand over limits and readings as strings with units. The measured text goes into
// kResultMeasured2, and the function is fixed to ACW, which keeps the rows alike except for what a
// test varies.
RunRow Row(const QString& step, const QString& name, const QString& hi, const QString& lo,
           const QString& measured, const QString& verdict) {
  RunRow row;
  row.cells[kResultStep] = step;
  row.cells[kResultStepName] = name;
  row.cells[kResultFunction] = QStringLiteral("ACW");
  row.cells[kResultHiSet] = hi;
  row.cells[kResultLoSet] = lo;
  row.cells[kResultMeasured2] = measured;
  row.cells[kResultVerdict] = verdict;
  return TypedRowFromCells(0, row.cells);
}

// Stands in for one station's settings and clock. Member order matters: dir comes first, so its
// path exists when settings is built, and settings is destroyed before the directory is removed.
struct LockFixture {
  QTemporaryDir dir;
  QSettings settings{dir.filePath(QStringLiteral("station.ini")), QSettings::IniFormat};
  QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
  // Calling this again yields a new lock over the same settings, which is how the tests imitate a
  // restart. The clock callback captures this, so the fixture must outlive the locks it hands out,
  // and a change to now reaches them at once.
  EngineerLock Lock() { return EngineerLock(settings, [this] { return now; }); }
};

}  // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills a table,
// and the slot of the same name without the suffix then runs once per row, so the two names must
// stay in step.
class TestStationRules : public QObject {
  Q_OBJECT
 private slots:
  // 20 mm capitals in pixels: from the screen's own size where it is
  // believable, from the 24-inch 1920 x 1080 screen otherwise.
  void readableCapitalsInPixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<int>("pixels");
    // 531.4 x 298.9 mm is a 24-inch 16:9 panel: 91.8 ppi, 72.3 px.
    QTest::newRow("24-inch 1920x1080") << 1920 << 1080 << 531.4 << 298.9 << 73;
    // 2560 pixels over 597.7 mm is 108.8 ppi, and 20 mm of that is 85.7 pixels, expected as 86.
    // The first row shows that the result is rounded up and not to the nearest: 72.3 becomes 73.
    QTest::newRow("27-inch 2560x1440") << 2560 << 1440 << 597.7 << 336.2 << 86;
    QTest::newRow("15.6-inch laptop") << 1920 << 1080 << 344.2 << 193.6 << 112;
    QTest::newRow("size unknown") << 1920 << 1080 << 0.0 << 0.0 << 73;
    // Width alone would give 101.6 ppi and 80 pixels. The expected 73 shows that one missing
    // dimension is enough to fall back to the assumed screen.
    QTest::newRow("one dimension unknown") << 1600 << 1000 << 400.0 << 0.0 << 73;
    // Taken at its word, 1920 pixels over 10 mm would be about 4877 ppi, and the capitals would
    // come out 3840 pixels high.
    QTest::newRow("a placeholder of 1 cm") << 1920 << 1080 << 10.0 << 6.0 << 73;
    // The physical size is plausible here, but zero pixels would give zero ppi and capitals of no
    // height, so the fallback applies as well.
    QTest::newRow("no pixels") << 0 << 0 << 531.4 << 298.9 << 73;
  }
  void readableCapitalsInPixels() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(int, pixels);
    QCOMPARE(CapHeightPixels(kReadableCapMillimetres, ScreenPixelsPerInch(width, height, widthMm, heightMm)), pixels);
  }

  // Covers both edges of the warning period: 31 days left is still Valid and silent, 30 days down
  // to the due day itself is DueSoon, and the day after is Overdue. A null date means that no due
  // date is kept, which gives no notice either.
  void calibrationWarnsFromThirtyDaysBefore_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("notice");
    const QDate today(2026, 3, 1);
    QTest::newRow("none kept") << QDate() << int(CalibrationState::NotKept) << QString();
    QTest::newRow("31 days left") << today.addDays(31) << int(CalibrationState::Valid) << QString();
    QTest::newRow("30 days left") << today.addDays(30) << int(CalibrationState::DueSoon)
                                  << "Calibration of instrument GE1 is due on 2026-03-31, in 30 days.";
    QTest::newRow("due today") << today << int(CalibrationState::DueSoon)
                               << "Calibration of instrument GE1 is due on 2026-03-01, today.";
    QTest::newRow("one day past") << today.addDays(-1) << int(CalibrationState::Overdue)
                                  << "Calibration of instrument GE1 was due on 2026-02-28: it is overdue.";
  }
  void calibrationWarnsFromThirtyDaysBefore() {
    QFETCH(QDate, due);
    const QDate today(2026, 3, 1);
    QTEST(int(CalibrationStateOn(due, today)), "state");
    QTEST(CalibrationNotice(QStringLiteral("GE1"), due, today), "notice");
  }
  // The ten values sum to 5.030, so the mean is 0.503. Their squared deviations sum to 828e-6, and
  // dividing by n - 1 = 9 gives a deviation of 0.0095917; dividing by 10 would give about 0.0091
  // and fail the check.
  void statisticsOfAKnownSet() {
    const QList<double> v{0.512, 0.498, 0.505, 0.520, 0.489, 0.501, 0.495, 0.510, 0.507, 0.493};
    const Summary both = Summarize(v, {0.45, 0.6});
    QCOMPARE(both.count, 10);
    QVERIFY(qAbs(both.mean - 0.503) < 5e-5);
    QVERIFY(qAbs(both.standardDeviation - 0.0095917) < 5e-7);
    // Cpk is optional and has to be tested before it is dereferenced. Here it is the smaller
    // distance from mean to limit over three deviations: 0.053 / 0.028775 = 1.8419 below, against
    // 0.097 / 0.028775 = 3.3710 above.
    QVERIFY(both.cpk);
    QVERIFY(qAbs(*both.cpk - 1.8419) < 5e-5);  // the lower limit is the nearer one
    // LimitsFromSettings takes the upper limit first, whereas the braced limits elsewhere in this
    // test put the lower one first. With 0.6 as the upper limit the expected Cpk is the upper-side
    // 3.3710.
    const Summary upperOnly = Summarize(v, LimitsFromSettings(0.6, 0.0));
    QVERIFY(qAbs(*upperOnly.cpk - 3.3710) < 5e-5);
    QVERIFY(!Summarize(v, {}).cpk);
    QVERIFY(!Summarize(QList<double>{0.5, 0.5, 0.5}, {0.4, 0.6}).cpk);  // no spread
    // A single reading has no n - 1 to divide by. The deviation is reported as 0 and Cpk stays
    // empty, although limits are given.
    const Summary one = Summarize(QList<double>{0.5}, {0.4, 0.6});
    QCOMPARE(one.standardDeviation, 0.0);
    QVERIFY(!one.cpk);
    // Large readings that differ in their last digits keep their spread.
    const Summary big = Summarize(QList<double>{1e9 + 1, 1e9 + 2, 1e9 + 3}, {});
    // The deviations from the mean are -1, 0 and 1, so the result is sqrt(2 / 2) = 1. Subtracting
    // large sums of squares would lose this: near 1e18 neighbouring doubles lie 128 apart, far
    // more than the 2 being sought.
    QVERIFY(qAbs(big.standardDeviation - 1.0) < 1e-6);
  }

  void axesThatCountTickInWholeSteps_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("ticks");
    // One reading: the count axis reaches 1.6, the run axis 1..2.
    QTest::newRow("one count") << 0.0 << 1.6 << QList<double>{0, 1};
    // A range of 1 split into about 8 parts would suggest a step of 0.125, but a count has no
    // fractions, so the step stays at 1. The tick at 2 shows that the upper end belongs to the
    // range.
    QTest::newRow("one reading") << 1.0 << 2.0 << QList<double>{1, 2};
    // The range is 36, and 36 / 8 = 4.5 leads to a step of 5. Ticks lie on multiples of the step
    // and not at low plus steps, so the first is 5 and not 1.
    QTest::newRow("37 readings") << 1.0 << 37.0 << QList<double>{5, 10, 15, 20, 25, 30, 35};
    // 1100.5 / 8 is about 138, which goes up to the round step 200. The next multiple, 1200, lies
    // beyond the end and is left out.
    QTest::newRow("a tall bar") << 0.0 << 1100.5 << QList<double>{0, 200, 400, 600, 800, 1000};
  }
  void axesThatCountTickInWholeSteps() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, ticks);
    QCOMPARE(TicksBetween(low, high, CountingTickStep(high - low, 8)), ticks);
  }

  void valueAxesTickAtRoundSteps() {
    // 0.06 / 8 = 0.0075 goes up to the round step 0.01, which then needs two decimals on its
    // labels.
    QCOMPARE(NiceTickStep(0.06, 8), 0.01);
    QCOMPARE(TickDecimals(0.01), 2);
    QCOMPARE(TicksBetween(0.44, 0.61, 0.05), (QList<double>{0.45, 0.5, 0.55, 0.6}));
    QCOMPARE(NiceTickStep(0, 8), 1.0);  // an empty range still gets ticks
    // Reversed ends give an empty list, so a caller need not order them before asking.
    QVERIFY(TicksBetween(1, 0, 1).isEmpty());
  }

  // Insulation and ground-bond readings count in the unit of their step's
  // limits, whichever way the instrument or an older store spelled them.
  void statisticsCountIrAndGbReadings_data() {
    QTest::addColumn<QString>("limitUnit");
    QTest::addColumn<QStringList>("units");  // of the stored points, each valued 1
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("unusable");
    QTest::newRow("IR in M_ohm") << "M_ohm" << QStringList{"MOhm", "M", "GOhm"}
                                 << QList<double>{1, 1, 1000} << 0;
    // The factor runs towards the limit's unit: 1 M counts as 0.001 when the limit is in G_ohm,
    // while in the row above 1 GOhm counts as 1000 under M_ohm.
    QTest::newRow("IR in G_ohm") << "G_ohm" << QStringList{"M", "GOhm"} << QList<double>{0.001, 1} << 0;
    // Case carries meaning in these units: a lone m is milliohm and a lone M is megohm, a factor
    // of 1e9 apart. Matching without regard to case would mix them up.
    QTest::newRow("GB in m_ohm") << "m_ohm" << QStringList{"mOhm", "m"} << QList<double>{1, 1} << 0;
    // A point whose unit cannot be converted is left out of the values but added to unusable, so
    // the caller can tell that readings are missing from the statistics.
    QTest::newRow("a current is no resistance") << "M_ohm" << QStringList{"mA", "M"} << QList<double>{1} << 1;
  }
  void statisticsCountIrAndGbReadings() {
    QFETCH(QString, limitUnit);
    QFETCH(QStringList, units);
    QFETCH(QList<double>, values);
    QFETCH(int, unusable);
    std::vector<MeasuredPoint> points;
    // The fourth field is the reading, 1.0 throughout, so the expected values are the bare
    // conversion factors.
    for (const QString& unit : units) points.push_back({1, 1, {}, 1.0, unit});
    const StepReadings readings = CollectReadings(points, limitUnit);
    QCOMPARE(readings.values, values);
    QCOMPARE(readings.unusable, unusable);
  }

  // The range covers readings and limits together: the limits 0.5 and 3.5 lie outside the readings
  // 1.0 to 3.0, so six bins of 0.5 start at 0.5. The reading 1.5 sits on an edge and falls in the
  // bin from 1.5 to 2.0, not the one below it.
  void histogramSpansReadingsAndLimits() {
    const QList<double> v{1.0, 1.5, 2.0, 2.0, 3.0};
    const Histogram h = MakeHistogram(v, {0.0 + 0.5, 3.5}, 6);
    QCOMPARE(h.first, 0.5);
    QCOMPARE(h.width, 0.5);
    QCOMPARE(h.counts, (QList<int>{0, 1, 1, 2, 0, 1}));  // an inner edge counts upwards
    // Without limits the readings set the range, giving two bins of 0.5 from 1.0. The reading 2.0
    // would work out to index 2, one past the end, and has to be put in bin 1.
    const Histogram top = MakeHistogram(QList<double>{1.0, 2.0}, {}, 2);
    QCOMPARE(top.counts, (QList<int>{1, 1}));  // the top edge is in the last bin
    // One reading spans no range, which would make the bin width zero. The test asks for the
    // requested four bins and for the reading to be counted once, and leaves open which bin holds
    // it.
    const Histogram single = MakeHistogram(QList<double>{5.0}, {}, 4);
    QCOMPARE(single.counts.size(), 4);
    QCOMPARE(std::accumulate(single.counts.begin(), single.counts.end(), 0), 1);
  }

  void highVoltageFollowsTheTraffic_data() {
    QTest::addColumn<QStringList>("events");  // w:written  r:received  c:closed  o:opened
    QTest::addColumn<QString>("states");      // the state after each event: 0 off, 1 on, ? unknown
    // The state turns on when the start command is written, not when TEST ON is answered. The
    // closing OK arrives in two pieces, so the tracker must join received text into lines: after
    // "O" the state is still on, and "K" with its line end turns it off.
    QTest::newRow("run to its OK") << QStringList{"w:*CLS\n", "w:FUNC:TEST ON;:FUNC:TEST?\n",
                                                  "r:TEST ON\r\n", "r:O", "r:K\r\n", "w:MEAS?\n"}
                                   << "011100";
    // Writing the stop command does not clear the state. It stays on until the instrument answers,
    // because a command sent is no proof that the voltage is gone.
    QTest::newRow("stop") << QStringList{"w:FUNC:TEST ON;:FUNC:TEST?\n", "w:FUNC:TEST OFF;:FUNC:TEST?\n",
                                         "r:OK\r\nTEST OFF\r\n"}
                          << "110";
    QTest::newRow("unconfirmed start stays on") << QStringList{"w:FUNC:TEST ON;:FUNC:TEST?\n", "r:garbled\r\n"}
                                                << "11";
    // The state is on from the write until TEST OFF comes back, so a refused start also shows as
    // on for a moment.
    QTest::newRow("instrument refuses start") << QStringList{"w:FUNC:TEST ON;:FUNC:TEST?\n", "r:TEST OFF\r\n"}
                                              << "10";
    // Losing the line while on makes the state unknown, and reopening does not settle it. The OK
    // after the reconnection is not accepted as the end of the run; TEST OFF, answering a new stop
    // command, is.
    QTest::newRow("lost, back, stopped")
        << QStringList{"w:FUNC:TEST ON;:FUNC:TEST?\n", "c:", "o:", "r:OK\r\n", "w:*IDN?\n",
                       "w:FUNC:TEST OFF;:FUNC:TEST?\n", "r:TEST OFF\r\n"}
        << "1?????0";
    // The pieces O and K lie on either side of the loss. Even if they were joined across it, the
    // state must stay unknown.
    QTest::newRow("half line before the loss") << QStringList{"w:FUNC:TEST ON\n", "r:O", "c:", "o:", "r:K\r\n"}
                                               << "11???";
    // A loss makes the state unknown when the voltage was on. From off it remains off, so
    // connecting and disconnecting an idle instrument raises no doubt.
    QTest::newRow("closed while off") << QStringList{"c:", "o:"} << "00";
  }
  void highVoltageFollowsTheTraffic() {
    QFETCH(QStringList, events);
    QFETCH(QString, states);
    HighVoltageTracker tracker;
    int changes = 0;
    tracker.OnChange([&](HighVoltage) { ++changes; });
    QString seen;
    for (const QString& event : events) {
      // An event is a letter, a colon and the text, so the text starts at index 2. For c: and o:
      // it is empty and goes unused.
      const QByteArray text = event.mid(2).toLatin1();
      switch (event.at(0).toLatin1()) {
        case 'w': tracker.CommandWritten(text); break;
        case 'r': tracker.TextReceived(text); break;
        case 'c': tracker.LineClosed(); break;
        case 'o': tracker.LineOpened(); break;
      }
      seen += tracker.State() == HighVoltage::On ? u'1' : tracker.State() == HighVoltage::Off ? u'0' : u'?';
    }
    QCOMPARE(seen, states);
    // Rows that are expected to turn on must also have told the listener at least once. The exact
    // number of notifications is left open.
    QVERIFY(changes > 0 || !states.contains(u'1'));
  }

  void failureNamesTheStepAndWhatFailed_data() {
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("line");
    QTest::newRow("code HI") << "1.234 mA" << "FAIL(HI)" << "Step 2 Leak: high  1.234 mA > Hi_Set 0.500 mA";
    QTest::newRow("code LO") << "0.050 mA" << "FAIL(LO)" << "Step 2 Leak: low  0.050 mA < Lo_Set 0.100 mA";
    QTest::newRow("code ARC") << "0.300 mA" << "FAIL(ARC)" << "Step 2 Leak: arc";
    QTest::newRow("unknown code") << "0.300 mA" << "FAIL(XYZ)" << "Step 2 Leak: XYZ";
    // A bare FAIL carries no cause, so the reading is compared with the limits: 1.234 is above
    // 0.500 and gives the same line as the code HI. When the reading lies within the limits, as in
    // the next row, the line can say no more than fail.
    QTest::newRow("plain FAIL, high") << "1.234 mA" << "FAIL" << "Step 2 Leak: high  1.234 mA > Hi_Set 0.500 mA";
    QTest::newRow("plain FAIL, in limits") << "0.300 mA" << "FAIL" << "Step 2 Leak: fail";
    // An empty verdict counts as a failure too, unlike STOP, which also comes without a reading
    // but is passed over by FirstFailure.
    QTest::newRow("no measurement") << "" << "" << "Step 2 Leak: no measurement";
  }
  void failureNamesTheStepAndWhatFailed() {
    QFETCH(QString, measured);
    QFETCH(QString, verdict);
    QFETCH(QString, line);
    // Step 3 fails in each data row as well. Getting step 2 back therefore shows that the search
    // runs in order and stops at the first failure.
    const std::vector<RunRow> rows{
        Row("1", "Pre", "0.500 mA", "0.100 mA", "0.300 mA", "PASS"),
        Row("2", "Leak", "0.500 mA", "0.100 mA", measured, verdict),
        Row("3", "Post", "0.500 mA", "0.100 mA", "9.000 mA", "FAIL(HI)"),
    };
    const auto failure = FirstFailure(rows);
    QVERIFY(failure);
    QCOMPARE(FailureLine(*failure), line);
  }

  void stoppedAndPassedRowsAreNoFailure() {
    QVERIFY(!FirstFailure({Row("1", "", "0.5 mA", "0 mA", "0.3 mA", "PASS"),
                           Row("2", "", "0.5 mA", "0 mA", "", "STOP")}));
  }

  // The stored text holds scheme, rounds, salt and key separated by dollar signs. Since the salt
  // travels with the key, both hashes of the same password verify although they differ.
  void passwordIsKeptOnlyAsASaltedHash() {
    const QString password = QStringLiteral("Kilo-Volt 7");
    const QString first = HashPassword(password);
    const QString second = HashPassword(password);
    QVERIFY(first.startsWith(QStringLiteral("pbkdf2-sha256$200000$")));
    QVERIFY(!first.contains(password));
    QVERIFY(!first.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    QVERIFY(first != second);  // a fresh salt every time
    QVERIFY(PasswordMatches(password, first));
    QVERIFY(PasswordMatches(password, second));
    QVERIFY(!PasswordMatches(QStringLiteral("Kilo-Volt 8"), first));
    QVERIFY(!PasswordMatches(QString(), first));
  }

  void weakenedOrBrokenHashesNeverMatch_data() {
    QTest::addColumn<QString>("stored");
    // This hash uses exactly the minimum number of rounds, so the good row also shows that the
    // minimum itself is accepted. The rows below alter one field of it or replace the text
    // altogether.
    const QString good = HashPassword(QStringLiteral("pw"), kMinPasswordIterations);
    QStringList parts = good.split(u'$');
    QTest::newRow("good") << good;  // the one row that matches
    QStringList weak = parts;
    weak[1] = QStringLiteral("1000");
    QTest::newRow("fewer rounds") << weak.join(u'$');
    QStringList scheme = parts;
    scheme[0] = QStringLiteral("plain");
    QTest::newRow("other scheme") << scheme.join(u'$');
    QStringList shortKey = parts;
    // AAAA is valid base64 but decodes to three bytes, so this row fails on length and not on
    // decoding.
    shortKey[3] = QStringLiteral("AAAA");
    QTest::newRow("short key") << shortKey.join(u'$');
    QTest::newRow("not base64") << parts.mid(0, 3).join(u'$') + QStringLiteral("$%%%");
    QTest::newRow("empty") << QString();
    // The stored text equals the password that is tried. It must not match, or a password typed
    // into the settings by hand would be taken as a hash.
    QTest::newRow("clear text") << QStringLiteral("pw");
  }
  void weakenedOrBrokenHashesNeverMatch() {
    QFETCH(QString, stored);
    // The tag is a char pointer, so it is wrapped in a QByteArray to compare the text and not the
    // address.
    QCOMPARE(PasswordMatches(QStringLiteral("pw"), stored), QByteArray(QTest::currentDataTag()) == "good");
  }

  void constantTimeCompare() {
    QVERIFY(ConstantTimeEquals("abc", "abc"));
    QVERIFY(!ConstantTimeEquals("abc", "abd"));
    QVERIFY(!ConstantTimeEquals("abc", "ab"));
    // Two empty inputs are equal, so a caller that must refuse an empty key has to check for that
    // itself.
    QVERIFY(ConstantTimeEquals({}, {}));
  }

  // Order matters here: a password has to exist before the lock can be enabled, and once Relock
  // has put the station in operator mode, neither the password nor the switch can be changed until
  // TryUnlock succeeds.
  void lockIsOffUntilAnEngineerSwitchesItOn() {
    LockFixture f;
    EngineerLock lock = f.Lock();
    QVERIFY(!lock.Enabled());
    QVERIFY(!lock.OperatorMode());
    QVERIFY(!lock.SetEnabled(true));  // no password yet
    QVERIFY(!lock.SetPassword(QString()));
    QVERIFY(lock.SetPassword(QStringLiteral("s3cret!")));
    QVERIFY(lock.SetEnabled(true));
    QVERIFY(!lock.OperatorMode());  // the engineer who switched it on stays in
    lock.Relock();
    QVERIFY(lock.OperatorMode());
    QVERIFY(!lock.SetPassword(QStringLiteral("other")));  // not from operator mode
    QVERIFY(!lock.SetEnabled(false));

    // A new lock over the same settings starts in operator mode, even though the first was enabled
    // by an engineer who stayed in. Being unlocked belongs to the lock object and is not restored
    // from the settings.
    EngineerLock restarted = f.Lock();
    QVERIFY(restarted.OperatorMode());
    QCOMPARE(restarted.TryUnlock(QStringLiteral("s3cret!")), UnlockResult::Unlocked);
    QVERIFY(!restarted.OperatorMode());

    // QSettings may hold changes in memory, so they are written out before the file is read
    // directly.
    f.settings.sync();
    QFile file(f.settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("pbkdf2-sha256$200000$"));
    QVERIFY(!stored.contains("s3cret"));
  }

  void fiveWrongTriesCloseThePromptForThirtySeconds() {
    LockFixture f;
    {
      EngineerLock setup = f.Lock();
      QVERIFY(setup.SetPassword(QStringLiteral("right")));
      QVERIFY(setup.SetEnabled(true));
    }
    EngineerLock lock = f.Lock();
    // Stops one short of the limit: the count alone must not start the wait yet.
    for (int i = 0; i < kMaxWrongPasswords - 1; ++i)
      QCOMPARE(lock.TryUnlock(QStringLiteral("wrong")), UnlockResult::Wrong);
    QCOMPARE(lock.LockoutSecondsLeft(), 0);
    // The try that reaches the limit is still answered with Wrong. LockedOut is the answer from
    // the next try on.
    QCOMPARE(lock.TryUnlock(QStringLiteral("wrong")), UnlockResult::Wrong);
    QCOMPARE(lock.LockoutSecondsLeft(), 30);
    // Even the right password waits, and a restart does not shorten it.
    QCOMPARE(lock.TryUnlock(QStringLiteral("right")), UnlockResult::LockedOut);
    f.now = f.now.addSecs(29);
    // This is a fresh lock over the shared settings, 29 seconds into the wait. The refused tries
    // do not restart the wait either, as the single second left on the first lock shows.
    QCOMPARE(f.Lock().TryUnlock(QStringLiteral("right")), UnlockResult::LockedOut);
    QCOMPARE(lock.LockoutSecondsLeft(), 1);
    f.now = f.now.addSecs(1);
    QCOMPARE(lock.LockoutSecondsLeft(), 0);
    QCOMPARE(lock.TryUnlock(QStringLiteral("right")), UnlockResult::Unlocked);
    // A success starts the count afresh.
    lock.Relock();
    // Without the reset on success, the earlier wrong tries would still count and this loop would
    // start another wait.
    for (int i = 0; i < kMaxWrongPasswords - 1; ++i) lock.TryUnlock(QStringLiteral("wrong"));
    QCOMPARE(lock.LockoutSecondsLeft(), 0);
    // A clock set back never stretches the wait beyond 30 seconds.
    lock.TryUnlock(QStringLiteral("wrong"));
    // With the clock an hour back, the stored end of the wait would seem 3630 seconds away; the
    // answer is capped at 30.
    f.now = f.now.addSecs(-3600);
    QCOMPARE(lock.LockoutSecondsLeft(), 30);
  }

  void shiftCountsComeFromTheStoreSinceTheReset() {
    LockFixture f;
    FakeResultStore store;
    // The store's tested figure includes the stopped run: 9 + 2 + 1 = 12. The tally's own Tested()
    // leaves it out and gives 11, so the yield is 9 / 11 = 81.8 %.
    store.counts = {.tested = 12, .passed = 9, .failed = 2, .stopped = 1};
    {
      ShiftTally tally(f.settings, [&store] { return &store; }, QStringLiteral("line-3"), [&] { return f.now; });
      QVERIFY(tally.Load().ok);
      QCOMPARE(tally.Counts(), (ShiftCounts{9, 2, 1}));
      QCOMPARE(tally.Counts().Tested(), 11);
      QCOMPARE(YieldText(tally.Counts()), QStringLiteral("81.8 %"));
      // With no reset kept in the settings, the first Load begins the shift at the present moment.
      QCOMPARE(store.countedFrom, f.now);
      QCOMPARE(store.countedHost, QStringLiteral("line-3"));
      tally.CountRun(RunVerdict::Fail);
      // An incomplete run changes none of the three counts; the failed run before it raises failed
      // from 2 to 3.
      tally.CountRun(RunVerdict::Incomplete);
      QCOMPARE(tally.Counts(), (ShiftCounts{9, 3, 1}));
      f.now = f.now.addSecs(3600);
      tally.Reset();
      QCOMPARE(tally.Counts(), ShiftCounts{});
      // With nothing tested there is no percentage to form, so a dash is shown and not 0 %.
      QCOMPARE(YieldText(tally.Counts()), QStringLiteral("\u2013"));
    }
    // After a restart the shift still begins at the reset.
    f.now = f.now.addSecs(600);
    ShiftTally restarted(f.settings, [&store] { return &store; }, QStringLiteral("line-3"), [&] { return f.now; });
    QVERIFY(restarted.Load().ok);
    QCOMPARE(store.countedFrom, f.now.addSecs(-600));
    // The end of the counted period lies after the present, so a run stamped with this very moment
    // is not cut off.
    QVERIFY(store.countedTo > f.now);

    store.failure = QStringLiteral("qvt-results.sqlite: disk I/O error");
    const StoreStatus failed = restarted.Load();
    QVERIFY(!failed.ok);
    QCOMPARE(failed.message, store.failure);
    QCOMPARE(restarted.Counts(), (ShiftCounts{9, 2, 1}));  // the settings' copy meanwhile
  }

  void deviceYield_data() {
    QTest::addColumn<QStringList>("runs");  // serial:attempt:P|F, oldest first
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("firstPassed");
    QTest::addColumn<int>("finallyPassed");
    QTest::newRow("none") << QStringList{} << 0 << 0 << 0;
    QTest::newRow("passed at once") << QStringList{"A:1:P", "B:1:P"} << 2 << 2 << 2;
    QTest::newRow("passed at the retest") << QStringList{"A:1:F", "A:2:P"} << 1 << 0 << 1;
    // The two figures look at different attempts: the first-pass figure at attempt 1, the final
    // figure at the latest run. Since the list is read oldest first, swapping its order would
    // change the result.
    QTest::newRow("passed, then failed a retest") << QStringList{"A:1:P", "A:2:F"} << 1 << 1 << 0;
    QTest::newRow("never passed") << QStringList{"A:1:F", "A:2:F"} << 1 << 0 << 0;
    // First attempt before the shift began: a device, never a first pass.
    QTest::newRow("retest of an earlier shift") << QStringList{"A:3:P"} << 1 << 0 << 1;
    // Attempt number 0 and an empty serial number each keep a run out of the device figures.
    // Splitting ":1:P" keeps the empty first part, so the indexes below still fit.
    QTest::newRow("uncounted runs left out") << QStringList{"A:0:P", ":1:P"} << 0 << 0 << 0;
  }

  void deviceYield() {
    QFETCH(QStringList, runs);
    QFETCH(int, devices);
    QFETCH(int, firstPassed);
    QFETCH(int, finallyPassed);
    std::vector<DeviceAttempt> attempts;
    for (const QString& run : runs) {
      const QStringList parts = run.split(u':');
      attempts.push_back({parts[0], parts[1].toInt(), parts[2] == u"P"});
    }
    const DeviceYield yield = CountDeviceYield(attempts);
    QCOMPARE(yield, (DeviceYield{devices, firstPassed, finallyPassed}));
    if (devices == 0) QCOMPARE(PercentText(yield.FirstPassPercent()), QStringLiteral("\u2013"));
  }

  void deviceYieldFollowsTheShift() {
    LockFixture f;
    FakeResultStore store;
    // A fails and then passes, B passes at once: two devices, one first pass, two finally passed.
    store.attempts = {{"A", 1, false}, {"A", 2, true}, {"B", 1, true}};
    ShiftTally tally(f.settings, [&store] { return &store; }, QStringLiteral("line-3"), [&] { return f.now; });
    QVERIFY(tally.Load().ok);
    QCOMPARE(tally.Devices(), (DeviceYield{2, 1, 2}));
    // A new attempt is added to what was loaded, without asking the store again. C fails its first
    // attempt, so the first-pass figure becomes 1 / 3 = 33.3 %.
    tally.CountAttempt({"C", 1, false});
    QCOMPARE(tally.Devices(), (DeviceYield{3, 1, 2}));
    QCOMPARE(PercentText(tally.Devices().FirstPassPercent()), QStringLiteral("33.3 %"));
    tally.Reset();
    QCOMPARE(tally.Devices(), DeviceYield{});
  }

  void verifiedProcedureMarkIsForgottenByAnyOtherWrite() {
    VerifiedProcedureMark mark;
    QVERIFY(!mark.Holds("ab12", "SN-9"));
    // The trailing space is dropped, so an instrument that pads its serial number still matches
    // later.
    mark.Verified("ab12", "SN-9 ");
    QVERIFY(mark.Holds("ab12", "SN-9"));
    QVERIFY(!mark.Holds("ab13", "SN-9"));   // another file
    QVERIFY(!mark.Holds("ab12", "SN-10"));  // another instrument
    // Writes made during a run leave the mark in place; a write outside a run drops it, because
    // the instrument may then no longer hold the procedure that was verified.
    mark.Written(/*duringRun=*/true);
    QVERIFY(mark.Holds("ab12", "SN-9"));
    mark.Written(/*duringRun=*/false);
    QVERIFY(!mark.Holds("ab12", "SN-9"));
    mark.Verified("ab12", "SN-9");
    mark.Forget();  // the line closed, lost, or opened again
    QVERIFY(!mark.Holds("ab12", "SN-9"));
    // Nothing a later scan could be sure of.
    mark.Verified("", "SN-9");
    QVERIFY(!mark.Holds("", "SN-9"));
    mark.Verified("ab12", "");
    QVERIFY(!mark.Holds("ab12", ""));
  }

  // With no store to count from, the tally has to keep its numbers in the settings. The inner
  // block ends the first tally, and the second one reads them back; the stopped run is kept but
  // stays out of the yield, which is 1 / 1.
  void withoutAStoreTheCountsThemselvesSurviveARestart() {
    LockFixture f;
    {
      ShiftTally tally(f.settings, nullptr, {}, [&] { return f.now; });
      tally.Load();
      tally.CountRun(RunVerdict::Pass);
      tally.CountRun(RunVerdict::Stop);
    }
    ShiftTally restarted(f.settings, nullptr, {}, [&] { return f.now; });
    restarted.Load();
    QCOMPARE(restarted.Counts(), (ShiftCounts{1, 0, 1}));
    QCOMPARE(YieldText(restarted.Counts()), QStringLiteral("100.0 %"));
  }
};

// Runs the tests with a QCoreApplication and no GUI, so they need no display. Code that needs a
// QGuiApplication or widgets cannot be tested from here.
QTEST_GUILESS_MAIN(TestStationRules)
#include "TestStationRules.moc"

// LoadProcedure, LoadStep and CheckInstrumentError on the scripted line: the
// exact traffic and pacing, where a load stops and what it reports.

#include "designer/ModelCatalogue.h"
#include "loader/DependentSettings.h"
#include "loader/LoaderMessages.h"
#include "support/MultiTestMain.h"
#include "LoaderFixture.h"

using namespace qvt;
using namespace qvt::test;

namespace {

void ScriptWorkedExample(LoaderFixture& f) {
  for (const auto& [line, reply] : WorkedExampleTrace()) f.replies.insert(line, reply);
  f.replies.insert("SYST:ERR?", "0,No Error");
}

QByteArrayList WorkedExampleLines() {
  QByteArrayList lines{"*CLS"};
  for (const auto& exchange : WorkedExampleTrace()) lines << exchange.first;
  lines << "SYST:ERR?";
  return lines;
}

}  // namespace

class TestLoaderMessages : public QObject {
  Q_OBJECT
 private slots:
  void errorCodeMessages_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("message");
    const QByteArray m = "QVT-4104";
    QTest::newRow("22") << 22 << m << QStringLiteral("Step3 ''Step_Name'' parameter setting error !");
    QTest::newRow("24") << 24 << m << QStringLiteral("Step3 ''Function'' parameter setting error !");
    QTest::newRow("25") << 25 << QByteArray("QVT-4204")
        << QStringLiteral("Step3 ''Ramp+Timer'' over range! 0.1 S <= Ramp+Timer <= 240 S !\n With the ACW test function,\n"
                          " when the test current is between 30mA and 40mA,\n the ramp time + test timer cannot exceed "
                          "240 secondsparameter setting error !");
    QTest::newRow("26 on 4102") << 26 << QByteArray("QVT-4102") << QStringLiteral("Step3DCW Over 50Wparameter setting error !");
    QTest::newRow("26 on 4101") << 26 << QByteArray("QVT-4101") << QStringLiteral("Step3DCW Over 50Wparameter setting error !");
    QTest::newRow("26 on 4202B") << 26 << QByteArray("QVT-4202B") << QStringLiteral("Step3DCW Over 100Wparameter setting error !");
    QTest::newRow("26 on 4204") << 26 << QByteArray("QVT-4204") << QStringLiteral("Step3DCW Over 100Wparameter setting error !");
    QTest::newRow("26 on 4201B") << 26 << QByteArray("QVT-4201B") << QStringLiteral("Step3parameter setting error !");
    QTest::newRow("26 unknown model") << 26 << QByteArray("XYZ") << QStringLiteral("Step3parameter setting error !");
    QTest::newRow("27") << 27 << m << QStringLiteral("Step3GBV > 5.4Vparameter setting error !");
    QTest::newRow("30") << 30 << m << QStringLiteral("Step3 ''Set Volt/Current'' parameter setting error !");
    QTest::newRow("31") << 31 << m << QStringLiteral("Step3 ''Set Volt/Current'' parameter setting error !");
    QTest::newRow("32") << 32 << m << QStringLiteral("Step3 ''Hi_Set'' parameter setting error !");
    QTest::newRow("33") << 33 << m << QStringLiteral("Step3 ''Lo_Set'' parameter setting error !");
    QTest::newRow("34") << 34 << m << QStringLiteral("Step3 ''Hi_Set'' parameter setting error !");
    QTest::newRow("35") << 35 << m << QStringLiteral("Step3 ''Hi_Set'' parameter setting error !");
    QTest::newRow("36") << 36 << m << QStringLiteral("Step3 ''Ref'' parameter setting error !");
    QTest::newRow("37") << 37 << m << QStringLiteral("Step3 ''Freq.'' parameter setting error !");
    QTest::newRow("38") << 38 << m << QStringLiteral("Step3 ''ARC'' parameter setting error !");
    QTest::newRow("39") << 39 << m << QStringLiteral("Step3 ''Ramp'' parameter setting error !");
    QTest::newRow("40") << 40 << m << QStringLiteral("Step3 ''Timer'' parameter setting error !");
    QTest::newRow("outside the table") << 23 << m << QStringLiteral("Step3parameter setting error !");
  }
  void errorCodeMessages() {
    QFETCH(int, code);
    QFETCH(QByteArray, model);
    QFETCH(QString, message);
    QCOMPARE(InstrumentErrorMessage(3, InstrumentErrorFieldText(code, model)), message);
  }

  void errorCodeParsing_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    QTest::newRow("no error") << QByteArray("0,No Error") << 0;
    QTest::newRow("code") << QByteArray("26,DCW") << 26;
    QTest::newRow("sign counts as none") << QByteArray("+5,x") << 0;
    QTest::newRow("negative counts as none") << QByteArray("-222,Data out of range") << 0;
    QTest::newRow("no comma") << QByteArray("26") << 0;
    QTest::newRow("empty code") << QByteArray(",x") << 0;
    QTest::newRow("letters") << QByteArray("E1,x") << 0;
    QTest::newRow("whole with point") << QByteArray("5.0,x") << 5;
    QTest::newRow("zero with point") << QByteArray("0.0,x") << 0;
    QTest::newRow("fraction") << QByteArray("2.5,x") << kUnreadableErrorCode;
    QTest::newRow("several points") << QByteArray("1.2.3,x") << kUnreadableErrorCode;
    QTest::newRow("too large") << QByteArray("99999999999,x") << kUnreadableErrorCode;
  }
  void errorCodeParsing() {
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QCOMPARE(ParseInstrumentErrorCode(reply), code);
  }

  void fieldMessageAndCaption() {
    QCOMPARE(FieldFailureMessage(12, QStringLiteral(" ''Hi_Set'' ")),
             QStringLiteral("Step12 ''Hi_Set'' parameter Setting or Quary error !"));
    QCOMPARE(LoadProgressCaption(100), QStringLiteral("Loading Parameter .......... Step 100"));
  }
};

class TestProcedureLoader : public QObject {
  Q_OBJECT
 private slots:
  void workedExampleGoldenTrace() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    ScriptWorkedExample(f);
    f.Load();
    QCOMPARE(f.line.written, WorkedExampleLines());
    // Every line is one SendCommand; every field was confirmed at once.
    QCOMPARE(f.pacer.sleeps, std::vector<int>(size_t(WorkedExampleLines().size()), 150));
    QVERIFY(!f.state.ExchangeFailed);
    QVERIFY(f.dialogs.shown.empty());
    QCOMPARE(f.progress.events, (QStringList{"start", "step 1", "done"}));
  }

  void emptyNameIsSentAsDefault() {
    LoaderFixture f("QVT-4101");
    QStringList step = WorkedExampleStep();
    step[1].clear();
    f.SetRow(1, step);
    ScriptWorkedExample(f);
    f.replies.insert("MANU:NAME MANU_NAME ;:MANU:NAME?", "MANU_NAME ");
    f.Load();
    QVERIFY(!f.state.ExchangeFailed);
    // The first reply is trimmed before the comparison, so the padded name
    // is confirmed by the second send.
    QCOMPARE(f.line.written.count("MANU:NAME MANU_NAME ;:MANU:NAME?"), 2);
  }

  void failureStopsAtTheFieldAndNamesIt() {
    LoaderFixture f("QVT-4101");
    for (int row = 1; row <= 4; ++row) {
      QStringList step = WorkedExampleStep();
      step[0] = QString::number(row);
      f.SetRow(row, step);
    }
    ScriptWorkedExample(f);
    for (int row = 2; row <= 4; ++row) {
      const QByteArray n = QByteArray::number(row).rightJustified(3, '0');
      f.replies.insert("MANU:STEP " + n + ";:MANU:STEP?", n);
    }
    f.replies.remove("MANU:ACW:TTIM 1.00005;:MANU:ACW:TTIM?");
    f.state.ParamsLoaded = true;
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Timer'' parameter Setting or Quary error !")});
    QCOMPARE(f.dialogs.shown.front().caption, QStringLiteral("Warning"));
    QCOMPARE(f.progress.events, (QStringList{"start", "step 1", "hide", "select 1,13 result 10", "failed"}));
    // Four sends of the failed field, then nothing more: no later field, no error check.
    QCOMPARE(f.line.written.count("MANU:ACW:TTIM 1.00005;:MANU:ACW:TTIM?"), 4);
    QCOMPARE(f.line.written.back(), QByteArray("MANU:ACW:TTIM 1.00005;:MANU:ACW:TTIM?"));
    QVERIFY(!f.line.written.contains("SYST:ERR?"));
  }

  void failureInStepThreeLeavesEarlierStepsAndRestartsAtOne() {
    LoaderFixture f("QVT-4101");
    for (int row = 1; row <= 3; ++row) {
      QStringList step = WorkedExampleStep();
      step[0] = QString::number(row);
      f.SetRow(row, step);
    }
    ScriptWorkedExample(f);
    f.replies.insert("MANU:STEP 002;:MANU:STEP?", "002");
    f.Load();  // step 3 is not confirmed
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.line.written.count("SYST:ERR?"), 2);
    QCOMPARE(f.dialogs.Warnings().back(), QStringLiteral("Step3 ''Step'' parameter Setting or Quary error !"));
    QCOMPARE(f.progress.events.mid(0, 4), (QStringList{"start", "step 1", "step 2", "step 3"}));

    f.line.written.clear();
    f.replies.insert("MANU:STEP 003;:MANU:STEP?", "003");
    f.Load();
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written.front(), QByteArray("*CLS"));
    QCOMPARE(f.line.written.at(1), QByteArray("MANU:STEP 001;:MANU:STEP?"));
    QCOMPARE(f.line.written.count("SYST:ERR?"), 3);
  }

  void instrumentErrorStopsAfterTheStep() {
    LoaderFixture f("QVT-4102");
    f.SetRow(1, WorkedExampleStep());
    f.SetRow(2, WorkedExampleStep());
    f.table.SetCell(2, kStep, QStringLiteral("2"));
    ScriptWorkedExample(f);
    f.replies.insert("SYST:ERR?", "26,DCW Over");
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step1DCW Over 50Wparameter setting error !")});
    QCOMPARE(f.line.written.back(), QByteArray("SYST:ERR?"));
    QCOMPARE(f.progress.events, (QStringList{"start", "step 1", "hide", "failed"}));
  }

  void silentErrorQueueCountsAsNoErrorAfterFourSends() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    ScriptWorkedExample(f);
    f.replies.remove("SYST:ERR?");
    f.Load();
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written.count("SYST:ERR?"), 4);
  }

  void preparationFailureDoesNotStopTheLoad() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    ScriptWorkedExample(f);
    f.replies.remove("MANU:ACW:ARCC 1.000;:MANU:ACW:ARCC?");
    f.Load();
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written.count("MANU:ACW:ARCC 1.000;:MANU:ACW:ARCC?"), 4);
    QVERIFY(f.line.written.contains("MANU:ACW:CHIS 0.50005;:MANU:ACW:CHIS?"));
  }

  void unknownHighLimitSkipsThePreparation() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    ScriptWorkedExample(f);
    f.replies.insert("MANU:ACW:CHIS?", "-.---mA");
    f.Load();
    QVERIFY(!f.state.ExchangeFailed);
    QCOMPARE(f.line.written.count("MANU:ACW:CHIS?"), 5);
    QVERIFY(!f.line.written.contains("MANU:RTIM 0.1;:MANU:RTIM?"));
    QVERIFY(f.line.written.contains("MANU:ACW:CHIS 0.50005;:MANU:ACW:CHIS?"));
  }

  void preparationTextsFollowThePresentHighLimit_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("presentHigh");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("ACW 50 W, 20 mA") << QByteArray("QVT-4101") << QStringLiteral("ACW") << QByteArray("020.0mA")
        << QByteArrayList{"MANU:ACW:CHIS?", "MANU:RTIM 0.1;:MANU:RTIM?", "MANU:ACW:TTIM 0.5;:MANU:ACW:TTIM?",
                          "MANU:ACW:CLOS 0.0;:MANU:ACW:CLOS?", "MANU:ACW:REF 0.0;:MANU:ACW:REF?",
                          "MANU:ACW:ARCC 1.0;:MANU:ACW:ARCC?"};
    QTest::newRow("DCW 100 W, 5 mA") << QByteArray("QVT-4204") << QStringLiteral("DCW") << QByteArray("05.00mA")
        << QByteArrayList{"MANU:DCW:CHIS?", "MANU:DCW:CLOS 0.00;:MANU:DCW:CLOS?", "MANU:DCW:REF 0.00;:MANU:DCW:REF?",
                          "MANU:DCW:ARCC 2.00;:MANU:DCW:ARCC?"};
    QTest::newRow("IR 100 W") << QByteArray("QVT-4204") << QStringLiteral("IR") << QByteArray()
        << QByteArrayList{"MANU:IR:RLOS 1M;:MANU:IR:RLOS?", "MANU:IR:REF 0M;:MANU:IR:REF?"};
    QTest::newRow("IR 50 W") << QByteArray("QVT-4104") << QStringLiteral("IR") << QByteArray()
        << QByteArrayList{"MANU:IR:RLOS 1;:MANU:IR:RLOS?", "MANU:IR:REF 0;:MANU:IR:REF?"};
    QTest::newRow("GB") << QByteArray("QVT-4104") << QStringLiteral("GB") << QByteArray()
        << QByteArrayList{"MANU:GB:RLOS 0.0;:MANU:GB:RLOS?", "MANU:GB:REF 0.0;:MANU:GB:REF?"};
  }
  void preparationTextsFollowThePresentHighLimit() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QByteArray, presentHigh);
    QFETCH(QByteArrayList, lines);
    LoaderFixture f(model);
    f.line.responder = [&](const QByteArray& written) -> QByteArrayList {
      if (written.endsWith("CHIS?") && !written.contains(';')) return {presentHigh + "\r\n"};
      return {};
    };
    ResetDependentSettings(f.channel, function, FindModel(model)->family);
    QByteArrayList distinct;
    for (const QByteArray& line : f.line.written)
      if (distinct.isEmpty() || distinct.back() != line) distinct << line;
    QCOMPARE(distinct, lines);
  }

  void hostileCellStopsTheLoadBeforeAnythingIsWritten() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    f.table.SetCell(1, kHiSet, QStringLiteral("0.500;:FUNC:TEST ON"));
    ScriptWorkedExample(f);
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Hi_Set'' parameter Setting or Quary error !")});
    QCOMPARE(f.progress.events, (QStringList{"start", "step 1", "hide", "select 1,6 result 6", "failed"}));
    // The whole procedure is checked first: not even "*CLS" went out.
    QVERIFY(f.line.written.isEmpty());
  }

  void refusedLaterStepLeavesTheInstrumentUntouched() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    f.table.SetRowCount(3);
    f.SetRow(2, WorkedExampleStep());
    f.table.SetCell(2, kStep, QStringLiteral("2"));
    f.table.SetCell(2, kFunction, QStringLiteral("DCW"));  // the QVT-4101 has no DCW
    ScriptWorkedExample(f);
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step2 ''Function'' parameter Setting or Quary error !")});
    QCOMPARE(f.progress.events, (QStringList{"start", "step 2", "hide", "select 2,2 result 3", "failed"}));
    QVERIFY(f.line.written.isEmpty());
  }

  void stepWithoutFunctionIsRefused() {
    LoaderFixture f("QVT-4101");
    QStringList step = WorkedExampleStep();
    step[2].clear();
    f.SetRow(1, step);
    ScriptWorkedExample(f);
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{QStringLiteral("Step1 ''Function'' parameter Setting or Quary error !")});
  }

  void emptyListCellOfTheFunctionStopsTheLoad_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");
    QTest::newRow("Freq.") << int(kFreq) << QStringLiteral("Step1 ''Freq.'' parameter Setting or Quary error !");
    QTest::newRow("ARC_Mode") << int(kArcMode) << QStringLiteral("Step1 ''ARC_Mode'' parameter Setting or Quary error !");
    QTest::newRow("Pass_Hold") << int(kPassHold) << QStringLiteral("Step1 ''Pass_Hold'' parameter Setting or Quary error !");
    QTest::newRow("Ground") << int(kGround) << QStringLiteral("Step1 ''Ground'' parameter Setting or Quary error !");
  }
  void emptyListCellOfTheFunctionStopsTheLoad() {
    QFETCH(int, column);
    QFETCH(QString, message);
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    f.table.SetCell(1, column, QString());
    ScriptWorkedExample(f);
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QCOMPARE(f.dialogs.Warnings(), QStringList{message});
  }

  void closedPortStopsTheLoad() {
    LoaderFixture f("QVT-4101");
    f.SetRow(1, WorkedExampleStep());
    f.line.open = false;
    f.Load();
    QVERIFY(f.state.ExchangeFailed);
    QVERIFY(f.offlineCalls >= 1);
    QVERIFY(f.line.written.isEmpty());
    // The line is gone, not the field refused: no field error follows the loss.
    QVERIFY(f.dialogs.Warnings().filter(QStringLiteral("parameter Setting or Quary error")).isEmpty());
  }
};

QVT_REGISTER_TEST(TestLoaderMessages);
QVT_REGISTER_TEST(TestProcedureLoader);

#include "TestProcedureLoader.moc"

// An operator's whole day with the real program and qvt-sim: connect (older,
// then newer firmware), design four steps in the grid, save, quit, start
// again, open, load, run three loops with a held step, save the results; the
// two files and the instrument's traffic against expected files written by
// hand. Then the same procedure file on a model that offers only ACW.

#include "AcceptanceSupport.h"

#include "designer/StepTable.h"
#include "designer_ui/ProDesGrid.h"
#include "designer_ui/StepTableModel.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace qvt;
using namespace qvt::test;

namespace {

constexpr int kLoadDeadlineMs = 60000;
constexpr int kStepDeadlineMs = 15000;
const QDateTime kSaveClock(QDate(2025, 6, 12), QTime(14, 3, 59));
const QDateTime kResultClock(QDate(2025, 6, 12), QTime(15, 20, 0));

QString DataPath(const char* name) {
  return QStringLiteral(QVT_ACCEPTANCE_DATA "/") + QLatin1String(name);
}

// An expected file: written with LF in the repository, every line ends with
// CR LF in the program's files; "@FILE@" stands for the path that was written.
QByteArray ExpectedFile(const char* name, const QString& writtenPath) {
  QFile file(DataPath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  bytes.replace("\n", "\r\n");
  bytes.replace("@FILE@", QDir::toNativeSeparators(writtenPath).toLocal8Bit());
  return bytes;
}

// Both files must exist: two missing files would compare equal.
bool SameBytes(const QString& path, const char* expectedName) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray expected = ExpectedFile(expectedName, path);
  const QByteArray actual = file.readAll();
  if (!expected.isEmpty() && actual == expected) return true;
  qWarning().noquote() << "written:\n" << actual << "\nexpected:\n" << expected;
  return false;
}

QStringList ExpectedLoad() {
  const QStringList lines = ReadLines(DataPath("journey_load.txt"));
  return lines.isEmpty() ? QStringList{"(expected load traffic missing)"} : lines;
}

QStringList ConnectLines() {
  return {"*CLS", "*IDN?", "TEST:RET ON;:TEST:RET?", "MAIN:FUNC MANU;:MAIN:FUNC?"};
}

QStringList RunLines(int loops, int steps) {
  QStringList lines;
  for (int loop = 1; loop <= loops; ++loop) {
    for (int step = 1; step <= steps; ++step) {
      const QString number = QStringLiteral("%1").arg(step, 3, 10, QLatin1Char('0'));
      lines << "*CLS" << QStringLiteral("MANU:STEP %1;:MANU:STEP?").arg(number)
            << "TEST:RET ON;:TEST:RET?"
            << "FUNC:TEST ON;:FUNC:TEST?"
            << "MEAS?";
    }
  }
  return lines;
}

// Puts texts into the designer grid the way the operator does: through the
// cell editors, leaving each cell so that its check runs.
class GridHand {
 public:
  explicit GridHand(TQVTForm& form) : form_(form) {}

  ProDesGrid* Grid() const { return form_.ProDesPanel->Grid(); }
  QModelIndex Index(int row, int column) const { return Grid()->StepModel()->IndexOf(row, column); }

  QWidget* OpenEditor(int row, int column) {
    Grid()->setFocus();
    Grid()->SetCurrentCell(row, column);
    if (!Grid()->indexWidget(Index(row, column))) Grid()->edit(Index(row, column));
    return Grid()->indexWidget(Index(row, column));
  }
  // Types into the cell, then clicks the step number cell, which leaves it.
  bool Type(int row, int column, const QString& typed) {
    auto* edit = qobject_cast<QLineEdit*>(OpenEditor(row, column));
    if (!edit) return false;
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    Click(row, kStep);
    return true;
  }
  bool Choose(int row, int column, const QString& item) {
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(row, column));
    if (!combo) return false;
    const int index = combo->findText(item);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QTest::qWait(1);
    Click(row, kStep);
    return true;
  }
  void Click(int row, int column) {
    const QRect rect = Grid()->visualRect(Index(row, column));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, rect.center());
  }

 private:
  TQVTForm& form_;
};

QStringList Row(const StepTable& table, int row) {
  QStringList cells;
  for (int c = 0; c < kStepColumnCount; ++c) cells << table.Cell(row, c);
  return cells;
}

const QList<QStringList> kDesignedSteps{
    {"1",    "AC_1", "ACW", "60",  "0.070", "KV",   "5.00", "mA",       "0.00", "mA",
     "0.00", "mA",   "0.1", "1.0", "Stop",  "2.00", "On",   "Continue", "Off",  "Off"},
    {"2",     "DC2", "DCW", "",    "2.000",    "KV",    "1.000", "mA",       "0.000", "mA",
     "0.000", "mA",  "0.1", "1.0", "Continue", "2.000", "Off",   "Continue", "Off",   "Off"},
    {"3", "IR3",   "IR",  "",    "0.500", "KV", "2.500", "G_ohm",    "1.000", "G_ohm",
     "0", "M_ohm", "0.1", "1.0", "",      "",   "Off",   "Continue", "Off",   ""},
    {"4",   "GB4",   "GB", "50",  "10.00", "A", "100.0", "m_ohm",    "0.0", "m_ohm",
     "0.0", "m_ohm", "",   "1.0", "",      "",  "Off",   "Continue", "Off", ""},
};

}  // namespace

class TestJourney : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
  }

  void designSaveReopenLoadRunAndSave() {
    ScriptedDialogs dialogs;
    const QStringList model{"--model",    "QVT-4204",     "--serial",
                            "JRN0000001", "--time-scale", "0.05"};

    // --- an instrument with older firmware: the narrow test-voltage range.
    auto older = std::make_unique<SimProcess>(model + QStringList{"--firmware", "V2.01"});
    QVERIFY(older->Started());
    PointPortsAt(*older);
    std::unique_ptr<TQVTForm> form = MakeForm(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // On Windows the data folders are the machine's one C:\QVT-4000, which
    // keeps the files of a run before; saving over them would ask first.
    QFile::remove(QDir(form->State().ProcDir).filePath("journey_ProDes.txt"));
    QFile::remove(QDir(form->State().ResultDir).filePath("journey_TestMeasResult.txt"));
    form->ProDesPanel->SetClock([] { return kSaveClock; });
    QVERIFY2(Connect(*form), qPrintable(ShownTexts(dialogs)));
    QVERIFY(!form->State().FwExtendedRange);
    GridHand hand(*form);
    form->ProDesPanel->ProDesEditBtnClick();
    QVERIFY(hand.Type(1, kTestValue, "0.07"));
    QCOMPARE(dialogs.Warnings(),
             QStringList{"Step1 ''Test_Volt'' over range! 0.1 KV <= Test_Volt <= 5 KV !"});
    QCOMPARE(form->Steps().Cell(1, kTestValue), QString());
    QVERIFY(hand.Type(1, kTestValue, "0.1"));
    QCOMPARE(form->Steps().Cell(1, kTestValue), QStringLiteral("0.100"));
    QVERIFY(!form->State().InputError);

    // The operator swaps instruments: the old line goes, the newer one connects.
    older->Stop();
    QVERIFY(WaitUntil([&] { return !form->State().Connected; }, 5000));
    QCOMPARE(dialogs.Warnings().last(), QStringLiteral("''QVT-4204'' ComPort Off_Line !"));
    dialogs.shown.clear();
    SimProcess sim(model + QStringList{"--firmware", "V2.02"});
    QVERIFY(sim.Started());
    PointPortsAt(sim);
    QVERIFY2(Connect(*form), qPrintable(ShownTexts(dialogs)));
    QVERIFY(form->State().FwExtendedRange);
    QCOMPARE(
        StatusText(*form),
        QStringLiteral(
            "  Com Port: 1  /  Baud Rate: 115200  /  Serial No: JRN0000001  /  FW Version: V2.02"));
    QVERIFY(form->ProDesPanel->InEditMode());

    // --- design: four functions, a step name each, unit changes, arc modes.
    QVERIFY(hand.Type(1, kStepName, "AC_1"));
    QVERIFY(hand.Choose(1, kFreq, "60"));
    QVERIFY(hand.Type(1, kTestValue, "0.07"));
    QCOMPARE(form->Steps().Cell(1, kTestValue), QStringLiteral("0.070"));
    QVERIFY(hand.Type(1, kHiSet, "5"));
    QVERIFY(hand.Choose(1, kArcMode, "Stop"));
    QVERIFY(hand.Choose(1, kPassHold, "On"));

    dialogs.textAnswers = {QStringLiteral("3")};
    form->ProDesPanel->findChild<QPushButton*>("ProDesInsertStepBtn")->click();
    QCOMPARE(form->Steps().StepCount(), 4);
    QCOMPARE(dialogs.Texts(ShownBox::Input).size(), 1);
    dialogs.shown.clear();

    QVERIFY(hand.Choose(2, kFunction, "DCW"));
    QVERIFY(hand.Type(2, kStepName, "DC2"));
    QVERIFY(hand.Type(2, kTestValue, "2"));
    QVERIFY(hand.Choose(2, kArcMode, "Continue"));

    QVERIFY(hand.Choose(3, kFunction, "IR"));
    QCOMPARE(Row(form->Steps(), 3).mid(6, 6),
             (QStringList{"50.00", "G_ohm", "1", "M_ohm", "0", "M_ohm"}));
    QVERIFY(hand.Type(3, kStepName, "IR3"));
    QVERIFY(hand.Type(3, kTestValue, "0.5"));
    QVERIFY(hand.Choose(3, kHiUnit, "M_ohm"));
    QCOMPARE(form->Steps().Cell(3, kHiSet), QStringLiteral("999"));
    QVERIFY(hand.Choose(3, kHiUnit, "G_ohm"));
    QCOMPARE(form->Steps().Cell(3, kHiSet), QStringLiteral("50.00"));
    QVERIFY(hand.Type(3, kHiSet, "2.5"));
    QVERIFY(hand.Choose(3, kLoUnit, "G_ohm"));
    QCOMPARE(form->Steps().Cell(3, kLoSet), QStringLiteral("1.000"));

    QVERIFY(hand.Choose(4, kFunction, "GB"));
    QVERIFY(hand.Type(4, kStepName, "GB4"));
    QVERIFY(hand.Type(4, kTestValue, "10"));

    QVERIFY2(dialogs.shown.empty(), qPrintable(dialogs.Warnings().join(u'|')));
    for (int r = 1; r <= 4; ++r) QCOMPARE(Row(form->Steps(), r), kDesignedSteps[r - 1]);
    const StepTable designed = form->Steps();

    // --- save, quit.
    const QString chosen = QDir(form->State().ProcDir).filePath("journey.txt");
    const QString procedurePath = QDir(form->State().ProcDir).filePath("journey_ProDes.txt");
    dialogs.fileAnswers = {chosen};
    form->ProDesPanel->findChild<QPushButton*>("ProDesSaveBtn")->click();
    QVERIFY(!form->ProDesPanel->InEditMode());
    QCOMPARE(form->ProDesPanel->ProcedureCaption(), QStringLiteral("journey_ProDes.txt"));
    QVERIFY(SameBytes(procedurePath, "journey_ProDes.txt"));
    QVERIFY(form->close());
    form.reset();

    // --- start again, open, load.
    form = MakeForm(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY2(Connect(*form), qPrintable(ShownTexts(dialogs)));
    dialogs.shown.clear();
    dialogs.fileAnswers = {procedurePath};
    form->ProDesPanel->findChild<QPushButton*>("ProDesOpenBtn")->click();
    QCOMPARE(dialogs.shown.size(), size_t(1));  // the open dialog only
    dialogs.shown.clear();
    QVERIFY(form->Steps() == designed);
    QCOMPARE(form->ProDesPanel->ProcedureCaption(), QStringLiteral("journey_ProDes.txt"));
    const qsizetype beforeLoad = sim.ReceivedLines().size();
    QVERIFY(LoadAndWait(*form, kLoadDeadlineMs));
    QVERIFY2(dialogs.shown.empty(), qPrintable(dialogs.Warnings().join(u'|')));
    QVERIFY(form->State().ParamsLoaded);
    QCOMPARE(sim.ReceivedLines().mid(beforeLoad), ExpectedLoad());

    // --- run three loops in Sequence mode; step 1 holds after each pass.
    form->QVTPag->setCurrentWidget(form->TestMonTab);
    TestStatusPage& page = *form->TestStatusPanel;
    QVERIFY(page.SequenceRadio->isChecked());
    page.LoopEdit->setText("3");
    const qsizetype beforeRun = sim.ReceivedLines().size();
    page.StartBtn->click();
    for (int loop = 1; loop <= 3; ++loop) {
      QVERIFY2(WaitUntil([&] { return RunHeld(*form); }, kStepDeadlineMs),
               qPrintable(QString::number(loop)));
      QCOMPARE(page.Results().RowCount() - 1, 4 * (loop - 1) + 1);
      QCOMPARE(page.Results().Cell(4 * (loop - 1) + 1, 19), QStringLiteral("PASS"));
      QVERIFY(!page.MeasSaveBtn->isEnabled());
      page.StartBtn->click();
    }
    QVERIFY(WaitUntil([&] { return RunEnded(*form) && form->State().RunFinished; },
                      4 * kStepDeadlineMs));
    QVERIFY2(dialogs.shown.empty(), qPrintable(dialogs.Warnings().join(u'|')));
    QCOMPARE(page.Results().RowCount() - 1, 12);
    QCOMPARE(sim.ReceivedLines().mid(beforeRun), RunLines(3, 4));

    // --- save the results.
    page.Saving().clock = [] { return kResultClock; };
    const QString resultPath = QDir(form->State().ResultDir).filePath("journey_TestMeasResult.txt");
    dialogs.fileAnswers = {QDir(form->State().ResultDir).filePath("journey.txt")};
    page.MeasSaveBtn->click();
    QVERIFY2(dialogs.shown.size() == 1 && dialogs.shown.front().kind == ShownBox::SaveFile,
             qPrintable(ShownTexts(dialogs)));
    QVERIFY(SameBytes(resultPath, "journey_TestMeasResult.txt"));

    // The whole conversation of the newer instrument, quit included.
    QVERIFY(form->close());
    form.reset();
    const QStringList traffic = sim.ReceivedLines();
    QCOMPARE(traffic, ConnectLines() + QStringList{"*RMTOFF"} + ConnectLines() + ExpectedLoad() +
                          RunLines(3, 4) + QStringList{"*RMTOFF"});
  }

  // The same file on a QVT-4101: the grid shows every step (the file is not
  // checked against the model), the Function list offers ACW alone, and the
  // load stops at step 2 before any DCW, IR or GB setting reaches the
  // instrument; step 1 is loaded as shown, and Start is refused.
  void sameFileOnAnAcwOnlyModel() {
    ScriptedDialogs dialogs;
    SimProcess sim({"--model", "QVT-4101", "--time-scale", "0.05"});
    QVERIFY(sim.Started());
    PointPortsAt(sim);
    std::unique_ptr<TQVTForm> form = MakeForm(dialogs);
    QVERIFY2(Connect(*form), qPrintable(ShownTexts(dialogs)));
    const QString path = QDir(form->State().ProcDir).filePath("onAcwOnly_ProDes.txt");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write(ExpectedFile("journey_ProDes.txt", path)) > 0);
    }
    dialogs.fileAnswers = {path};
    form->ProDesPanel->findChild<QPushButton*>("ProDesOpenBtn")->click();
    QVERIFY(dialogs.Warnings().isEmpty());
    QCOMPARE(form->Steps().StepCount(), 4);
    for (int r = 1; r <= 4; ++r) QCOMPARE(Row(form->Steps(), r), kDesignedSteps[r - 1]);

    dialogs.shown.clear();
    const qsizetype before = sim.ReceivedLines().size();
    QVERIFY(LoadAndWait(*form, kLoadDeadlineMs));
    QCOMPARE(dialogs.Warnings(),
             QStringList{"Step2 ''Function'' parameter Setting or Quary error !"});
    QVERIFY(!form->State().ParamsLoaded);
    QVERIFY(form->ProDesPanel->isEnabled());
    QVERIFY(form->ProDesPanel->LoadButton()->isEnabled());
    QCOMPARE(form->ProDesPanel->Grid()->CurrentStepRow(), 2);
    QCOMPARE(form->ProDesPanel->Grid()->CurrentColumn(), int(kFunction));
    // The whole procedure is checked before anything is sent: the instrument
    // gets nothing, not even step 1, so no half-loaded procedure is left in it.
    QCOMPARE(sim.ReceivedLines().mid(before), QStringList());
    QVERIFY(form->Steps().StepCount() == 4 && Row(form->Steps(), 2) == kDesignedSteps[1]);

    dialogs.shown.clear();
    form->QVTPag->setCurrentWidget(form->TestMonTab);
    form->TestStatusPanel->StartBtn->click();
    QCOMPARE(dialogs.Warnings(),
             QStringList{"The ''Test Parameter'' has not been Loading to QVT-4101"});
    QVERIFY(!form->State().TestRunning);
    QVERIFY(!sim.ReceivedLines().contains("FUNC:TEST ON;:FUNC:TEST?"));

    form->QVTPag->setCurrentWidget(form->ProDesTab);
    form->ProDesPanel->ProDesEditBtnClick();
    auto* functions = qobject_cast<QComboBox*>(GridHand(*form).OpenEditor(2, kFunction));
    QVERIFY(functions);
    QCOMPARE(functions->count(), 1);
    QCOMPARE(functions->itemText(0), QStringLiteral("ACW"));
  }

  // The event loop can end with the window still shown (a session that
  // ends); its grids must not be re-measured after the procedure is gone.
  void destroyingTheShownWindowReadsNothingFreed() {
    ScriptedDialogs dialogs;
    std::unique_ptr<TQVTForm> form = MakeForm(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->QVTPag->setCurrentWidget(form->ProDesTab);
    form->ProDesPanel->setEnabled(true);
    form->ProDesPanel->ProDesEditBtnClick();
    dialogs.textAnswers = {QStringLiteral("3")};
    form->ProDesPanel->AddSteps();
    GridHand hand(*form);
    QVERIFY(hand.Type(2, kStepName, "A"));
    QTest::qWait(20);
    dialogs.shown.clear();
    form.reset();  // under AddressSanitizer a read of a freed cell fails here
    QVERIFY(dialogs.shown.empty());
  }

 private:
  QTemporaryDir home_;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestJourney test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestJourney.moc"

/*
 * Runs ValidateStepCell against a small model of the designer and watches what the user would see.
 * An edit writes a cell and marks its field in FormState; leaving the cell runs the check, which
 * reports through the dialogs and steers the grid through the host, both of which record the
 * calls. A violation turns the mark into a pending error that is reported again on every leave
 * until the cell is corrected, another cell is checked or the row disappears. The tests therefore
 * depend on the order of edits and leaves, and each builds its own Designer.
 */
#include "designer/StepDefaults.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"
#include "validation/FieldCodes.h"
#include "validation/ValidateStepCell.h"
#include "validation/ValidationMessages.h"

#include <QTest>

#include <functional>

using namespace qvt;
using namespace qvt::test;

namespace {

// Writes each callback down as a short string in call order, so a test can compare the exact
// sequence. The flag keeps the latest insert/delete setting and starts as enabled, so a false
// proves that the check switched it off.
class FakeGridHost final : public StepCellHost {
 public:
  void SelectCell(int row, int column) override {
    events << QStringLiteral("select %1,%2").arg(row).arg(column);
  }
  void FocusGrid() override { events << QStringLiteral("focus"); }
  void SetRowInsertDelete(bool enabled) override {
    events << QStringLiteral("insertDelete %1").arg(enabled ? "on" : "off");
    insertDeleteEnabled = enabled;
  }
  void RowCellsChanged(int row) override { events << QStringLiteral("changed %1").arg(row); }

  QStringList events;
  bool insertDeleteEnabled = true;
};

// Records whether the check had CheckReentry set while its box was open.
class ReentryWatchingDialogs final : public Dialogs {
 public:
  // Keeps a reference and not a copy, because the flag has to be read at the moment a box opens.
  // The state must outlive this object.
  explicit ReentryWatchingDialogs(const FormState& state) : state_(state) {}
  void ShowWarning(const QString& text, const QString& caption) override {
    reentryDuringBox.push_back(state_.CheckReentry);
    boxes.ShowWarning(text, caption);
    // Runs after the box has been recorded but before the check gets control back, which is where
    // a nested call would arrive in the real grid.
    if (onWarning) onWarning();
  }
  // The question and file dialogs are passed on without recording the flag; just warnings and
  // notices are watched.
  bool AskOkCancel(const QString& text, const QString& caption) override {
    return boxes.AskOkCancel(text, caption);
  }
  void ShowNotice(const QString& text) override {
    reentryDuringBox.push_back(state_.CheckReentry);
    boxes.ShowNotice(text);
  }
  std::optional<QString> AskText(const QString& c, const QString& p, const QString& i) override {
    return boxes.AskText(c, p, i);
  }
  QString AskOpenFileName(const QString& t, const QString& d, const QString& f,
                          const QString& s) override {
    return boxes.AskOpenFileName(t, d, f, s);
  }
  QString AskSaveFileName(const QString& t, const QString& d, const QString& f,
                          const QString& s) override {
    return boxes.AskSaveFileName(t, d, f, s);
  }

  ScriptedDialogs boxes;
  std::vector<bool> reentryDuringBox;
  std::function<void()> onWarning;  // runs while the box is "open"

 private:
  const FormState& state_;
};

QString Text(ValidationMessage key) { return ValidationMessageText(key); }

// Five default steps on a connected QVT-4104; Edit types into a cell as the
// grid would (text plus the field mark), Leave is a click or leaving the grid.
struct Designer {
  explicit Designer(const QByteArray& model = "QVT-4104") {
    state.ModelName = model;
    // Six rows are row 0 plus the steps 1 to 5.
    table.SetRowCount(6);
    table.RenumberSteps();
    for (int row = 1; row <= 5; ++row) FillDefaultStep(table, row);
  }
  // Marks the field in the same way as the grid, with the code looked up from the table. A later
  // Edit replaces the earlier mark, so two edits in a row leave just the second cell to be
  // checked.
  void Edit(int row, int column, const QString& text) {
    table.SetCell(row, column, text);
    MarkFieldForCheck(state, FieldCodeOfCell(table, row, column), row);
  }
  void Leave() { ValidateStepCell(table, state, dialogs, host); }
  bool AnyFieldMarked() const {
    for (bool marked : state.EditField)
      if (marked) return true;
    return false;
  }

  StepTable table;
  FormState state;
  // Has to come after state, since members are initialised in declaration order and this one
  // refers to it.
  ReentryWatchingDialogs dialogs{state};
  FakeGridHost host;
};

}  // namespace

class TestValidateStepCell : public QObject {
  Q_OBJECT

 private slots:
  void violationReportsEmptiesAndHoldsTheCursor() {
    Designer d;
    // 2 is refused as Lo_Set on the default step, while the 0.5 typed in the next test is
    // accepted.
    d.Edit(3, kLoSet, QStringLiteral("2"));
    d.Leave();

    QCOMPARE(d.dialogs.boxes.Warnings(), QStringList{"Step3" + Text(ValidationMessage::L1)});
    QCOMPARE(d.dialogs.boxes.shown.front().caption, QStringLiteral("Warning"));
    QCOMPARE(d.dialogs.reentryDuringBox, std::vector<bool>{true});
    QCOMPARE(d.table.Cell(3, kLoSet), QString());
    // The cell is addressed by row and column: Lo_Set is column 8, although its field code is 4.
    QVERIFY(d.host.events.contains("select 3,8"));
    QVERIFY(d.host.events.contains("changed 3"));
    QVERIFY(d.host.events.contains("focus"));
    QCOMPARE(d.host.events.last(), QStringLiteral("insertDelete off"));
    QCOMPARE(d.state.ErrRow, 3);
    // ErrField holds the column as well, not the field code.
    QCOMPARE(d.state.ErrField, 8);
    QVERIFY(d.state.ErrPending);
    QVERIFY(d.state.InputError);
    // The mark is used up by the report. From here ErrPending, ErrRow and ErrField keep the user
    // at the cell.
    QVERIFY(!d.AnyFieldMarked());
    QCOMPARE(d.state.EditRow, 0);
    QVERIFY(!d.state.CheckReentry);
  }

  void everyFurtherLeaveRepeatsUntilFixed() {
    Designer d;
    d.Edit(3, kLoSet, QStringLiteral("2"));
    d.Leave();
    for (int click = 0; click < 3; ++click) {
      // Emptied before each leave, so the comparison covers the events of one repeat and not the
      // whole history.
      d.host.events.clear();
      d.Leave();
      QCOMPARE(d.host.events,
               (QStringList{"select 3,8", "changed 3", "focus", "insertDelete off"}));
    }
    const QString report = "Step3" + Text(ValidationMessage::L1);
    // One report from the first leave and three from the loop, with the same text although the
    // cell is empty by now.
    QCOMPARE(d.dialogs.boxes.Warnings(), (QStringList{report, report, report, report}));
    QVERIFY(d.state.InputError);

    // A valid entry ends the enforcement: it is reformatted to 0.500, both error flags drop and
    // row insert and delete come back.
    d.Edit(3, kLoSet, QStringLiteral("0.5"));
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 4);
    QCOMPARE(d.table.Cell(3, kLoSet), QStringLiteral("0.500"));
    QVERIFY(!d.state.InputError);
    QVERIFY(!d.state.ErrPending);
    QVERIFY(d.host.insertDeleteEnabled);

    d.Leave();  // nothing marked, nothing pending
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 4);
  }

  void badNameStandsAloneFirstThenWithItsStep() {
    Designer d;
    // A bad name is treated more gently at first: the text stays and the message has no step
    // prefix. The second leave adds the prefix and empties the cell.
    d.Edit(2, kStepName, QStringLiteral("ABCDEFGHIJK"));
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings(), QStringList{Text(ValidationMessage::N1)});
    QCOMPARE(d.table.Cell(2, kStepName), QStringLiteral("ABCDEFGHIJK"));
    QCOMPARE(d.state.ErrField, 1);

    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings().last(), "Step2" + Text(ValidationMessage::N1));
    QCOMPARE(d.table.Cell(2, kStepName), QString());
  }

  void emptyNameIsAcceptedAndClearsInputError() {
    Designer d;
    // Set by hand to show that an accepted empty name actively clears the flag.
    d.state.InputError = true;
    d.Edit(1, kStepName, QString());
    d.Leave();
    QVERIFY(d.dialogs.boxes.shown.empty());
    QVERIFY(!d.state.InputError);
    QCOMPARE(d.host.events.last(), QStringLiteral("insertDelete on"));
  }

  void checkingAnotherCellEndsTheEnforcement() {
    Designer d;
    d.Edit(3, kLoSet, QStringLiteral("2"));
    d.Leave();
    // The valid timer takes over as the checked cell. The Lo_Set emptied in row 3 stays empty and
    // is not reported any more, even on the extra leave at the end.
    d.Edit(4, kTimer, QStringLiteral("2"));
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 1);
    QVERIFY(!d.state.ErrPending);
    QVERIFY(!d.state.InputError);
    QCOMPARE(d.table.Cell(4, kTimer), QStringLiteral("2.0"));
    QCOMPARE(d.table.Cell(3, kLoSet), QString());
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 1);
  }

  // The repeated report takes the message from the row as it is now: with
  // Hi_Set emptied the Ramp+Timer limit no longer applies.
  void repeatedHiSetReportFollowsTheRow() {
    Designer d;
    // Written directly and so without marks. With Hi_Set 35 mA inside the 30 to 40 mA band, 40.0 +
    // 201.0 = 241 s exceeds 240 s and gives RT1. That report empties Hi_Set, so the second one
    // finds no value in the band and gives H1.
    d.table.SetCell(1, kRamp, QStringLiteral("40.0"));
    d.table.SetCell(1, kTimer, QStringLiteral("201.0"));
    d.Edit(1, kHiSet, QStringLiteral("35"));
    d.Leave();
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings(), (QStringList{"Step1" + Text(ValidationMessage::RT1),
                                                      "Step1" + Text(ValidationMessage::H1)}));
  }

  void noLimitMarkerIsWrittenSilentlyAndKeepsTheMark() {
    Designer d("QVT-4103");
    d.table.SetCell(1, kFunction, QStringLiteral("IR"));
    ApplyFunctionDefaults(d.table, 1, QStringLiteral("IR"), d.state.ModelName);
    d.state.InputError = true;
    d.Edit(1, kHiSet, QStringLiteral("12000"));
    // The second leave starts from the 10000 written by the first. That is still above 9999, so it
    // takes the same path and the result is stable.
    for (int click = 0; click < 2; ++click) {
      d.Leave();
      QVERIFY(d.dialogs.boxes.shown.empty());
      QCOMPARE(d.table.Cell(1, kHiSet), QStringLiteral("10000"));
      // Index 3 is the field code of Hi_Set. This path returns without the usual cleanup, so the
      // mark, the edited row and an InputError set earlier all survive.
      QVERIFY(d.state.EditField[3]);
      QCOMPARE(d.state.EditRow, 1);
      QVERIFY(d.state.InputError);
      QVERIFY(!d.host.events.contains("insertDelete on"));
    }
  }

  // A rejected check may still have moved a value to G_ohm on the way; the
  // unit stays, the value is emptied.
  void writesOnTheWayStayWhenTheCheckFails() {
    Designer d("QVT-4204");
    d.table.SetCell(1, kFunction, QStringLiteral("IR"));
    ApplyFunctionDefaults(d.table, 1, QStringLiteral("IR"), d.state.ModelName);
    d.table.SetCell(1, kHiUnit, QStringLiteral("M_ohm"));
    // Lo_Set 3000 lies above the new Hi_Set 2500, so the check fails with H6, but the unit has
    // already been switched by then and is not rolled back.
    d.table.SetCell(1, kLoSet, QStringLiteral("3000"));
    d.Edit(1, kHiSet, QStringLiteral("2500"));
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings(), QStringList{"Step1" + Text(ValidationMessage::H6)});
    QCOMPARE(d.table.Cell(1, kHiUnit), QStringLiteral("G_ohm"));
    QCOMPARE(d.table.Cell(1, kHiSet), QString());
  }

  void textThatIsNoNumberStopsTheCheckAndBlocksSaving() {
    Designer d;
    d.Edit(2, kHiSet, QStringLiteral("1.2.3"));
    d.Leave();
    QVERIFY(d.dialogs.boxes.Warnings().isEmpty());
    // Unreadable text is announced by a notice and is not a rule violation, so the text is kept
    // for correction and no pending error is set. InputError is set all the same.
    QCOMPARE(d.dialogs.boxes.Texts(ShownBox::Notice),
             QStringList{"'1.2.3' is not a valid floating point value"});
    QCOMPARE(d.dialogs.reentryDuringBox, std::vector<bool>{true});
    QCOMPARE(d.table.Cell(2, kHiSet), QStringLiteral("1.2.3"));
    // The mark stays on purpose of the next leave: it is what makes the check look at this cell
    // again.
    QVERIFY(d.state.EditField[3]);
    QCOMPARE(d.state.EditRow, 2);
    QVERIFY(!d.state.ErrPending);
    QVERIFY(d.state.InputError);
    QVERIFY(!d.state.CheckReentry);
    QVERIFY(d.host.events.contains("select 2,6"));
    QVERIFY(!d.host.insertDeleteEnabled);

    // Changes the text without a new mark, so the following leave can check the cell only through
    // the mark left over from the failed attempt.
    d.table.SetCell(2, kHiSet, QStringLiteral("2"));
    d.Leave();
    QCOMPARE(d.table.Cell(2, kHiSet), QStringLiteral("2.00"));
    QVERIFY(!d.state.InputError);
    QVERIFY(d.host.insertDeleteEnabled);
    QVERIFY(!d.AnyFieldMarked());
  }

  void withoutInstrumentLimitsAreOnlyReformatted() {
    // An empty model name stands for no instrument. 500 is then accepted without a box and just
    // gets its decimals, and Lo_Set ends up with one decimal too.
    Designer d("");
    d.Edit(1, kHiSet, QStringLiteral("500"));
    d.Leave();
    QVERIFY(d.dialogs.boxes.shown.empty());
    QCOMPARE(d.table.Cell(1, kHiSet), QStringLiteral("500.0"));
    QCOMPARE(d.table.Cell(1, kLoSet), QStringLiteral("0.0"));
  }

  // A modal box takes the focus from the grid, whose exit handler calls the
  // check again while the first box is still open.
  void callFromInsideTheBoxIsIgnored() {
    Designer d;
    // Leaves the cell again while the box is open. CheckReentry must make that inner call return
    // at once; otherwise each box would open another.
    d.dialogs.onWarning = [&d] { d.Leave(); };
    d.Edit(3, kLoSet, QStringLiteral("2"));
    d.Leave();
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 1);
    d.Leave();  // the re-report opens a box too
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 2);
    QVERIFY(d.state.ErrPending);
    QVERIFY(!d.state.CheckReentry);
  }

  void idleCallDoesNothing() {
    Designer d;
    d.Leave();
    QVERIFY(d.dialogs.boxes.shown.empty());
    // Not even the insert/delete setting is touched when there is neither a mark nor a pending
    // error.
    QVERIFY(d.host.events.isEmpty());
  }

  void markOnARowThatIsGoneIsDropped() {
    Designer d;
    d.Edit(5, kLoSet, QStringLiteral("2"));
    // Leaves rows 0 to 2, so the mark on row 5 points past the end and must be dropped before any
    // cell is read.
    d.table.SetRowCount(3);
    d.Leave();
    QVERIFY(d.dialogs.boxes.shown.empty());
    QVERIFY(!d.AnyFieldMarked());
    QCOMPARE(d.state.EditRow, 0);

    d.Edit(2, kLoSet, QStringLiteral("2"));
    d.Leave();
    // Now row 1 is the last one, and the pending error on row 2 is cleared without a second box.
    d.table.SetRowCount(2);
    d.Leave();  // the enforced cell went with its row
    QCOMPARE(d.dialogs.boxes.Warnings().size(), 1);
    QVERIFY(!d.state.ErrPending);
  }

  // Only the ARC value cell depends on the row: it carries code 8 only while
  // arc detection is on.
  void fieldCodesAndMarks() {
    Designer d;
    // Indexed by column, with the field code as value; 0 means that leaving the cell triggers no
    // check. Column 6, for example, has code 3.
    const int expected[kStepColumnCount] = {0, 1, 0, 0, 2, 0, 3, 0, 4, 0,
                                            5, 0, 6, 7, 0, 0, 0, 0, 0, 0};
    for (int column = 0; column < kStepColumnCount; ++column)
      QCOMPARE(FieldCodeOfCell(d.table, 1, column), expected[column]);
    d.table.SetCell(1, kArcMode, QStringLiteral("Stop"));
    QCOMPARE(FieldCodeOfCell(d.table, 1, kArcValue), 8);
    d.table.SetCell(1, kArcMode, QString());
    QCOMPARE(FieldCodeOfCell(d.table, 1, kArcValue), 0);

    MarkFieldForCheck(d.state, 3, 2);
    // The second mark replaces the first, both the field and the row, so code 5 in row 4 is all
    // that remains.
    MarkFieldForCheck(d.state, 5, 4);
    QCOMPARE(d.state.EditRow, 4);
    for (int code = 0; code <= 8; ++code) QCOMPARE(d.state.EditField[code], code == 5);
    ClearFieldMarks(d.state);
    QVERIFY(!d.AnyFieldMarked());
  }
};

QVT_REGISTER_TEST(TestValidateStepCell);
#include "TestValidateStepCell.moc"

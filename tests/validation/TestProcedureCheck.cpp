// The whole-procedure check must say what the grid says: every problem it
// finds is the box the designer shows when that cell is edited and left.

#include "designer/ModelCatalogue.h"
#include "designer/StepDefaults.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"
#include "validation/ColumnRules.h"
#include "validation/FieldCodes.h"
#include "validation/ProcedureCheck.h"
#include "validation/ValidateStepCell.h"
#include "validation/ValidationMessages.h"

#include <QTest>

using namespace qvt;
using namespace qvt::test;

namespace {

// Swallows the grid callbacks, because DesignerBoxText is interested in the dialog text alone.
// Selection, focus and row updates have no effect on what it returns.
class QuietHost final : public StepCellHost {
 public:
  void SelectCell(int, int) override {}
  void FocusGrid() override {}
  void SetRowInsertDelete(bool) override {}
  void RowCellsChanged(int) override {}
};

using CellEdits = QList<std::pair<int, QString>>;

// One step of `function` with the model's defaults, then the edits.
StepTable OneStep(const QByteArray& model, const QString& function, const CellEdits& edits) {
  // The order matters: the function's defaults go on top of the general ones, and the edits go
  // last so that they are what the check sees.
  StepTable table;
  FillDefaultStep(table, 1);
  table.SetCell(1, kFunction, function);
  ApplyFunctionDefaults(table, 1, function, model);
  // SetCell stores the text without marking or checking it, so invalid input such as "abc" reaches
  // the procedure check just as typed.
  for (const auto& [column, text] : edits) table.SetCell(1, column, text);
  return table;
}

// What the designer's box says when the user leaves cell (row, column).
QString DesignerBoxText(const StepTable& original, const QByteArray& model, int row, int column) {
  // Works on a copy because the cell check may empty or reformat cells; the caller goes on to use
  // the same table for its next problem. The fresh FormState carries no pending error from an
  // earlier call.
  StepTable table = original;
  FormState state;
  state.ModelName = model;
  ScriptedDialogs dialogs;
  QuietHost host;
  // Without a mark the cell check would find nothing to do and no box would appear.
  MarkFieldForCheck(state, FieldCodeOfCell(table, row, column), row);
  ValidateStepCell(table, state, dialogs, host);
  // Takes the last box of whatever kind, so a notice about text that is no number counts as well
  // as a warning. No box gives an empty string.
  return dialogs.shown.empty() ? QString() : dialogs.shown.back().text;
}

}  // namespace

class TestProcedureCheck : public QObject {
  Q_OBJECT
 private slots:
  void defaultStepsOfEveryModelPass() {
    for (const ModelInfo& model : AllModels()) {
      StepTable table;
      // Row 0 holds no step, hence the extra row; the function at index 0 goes to row 1, index 1
      // to row 2, and so on.
      table.SetRowCount(static_cast<int>(model.functions.size()) + 1);
      for (int row = 1; row <= model.functions.size(); ++row) {
        FillDefaultStep(table, row);
        table.SetCell(row, kFunction, model.functions[row - 1]);
        ApplyFunctionDefaults(table, row, model.functions[row - 1], model.name);
      }
      table.RenumberSteps();
      const auto problems =
          CheckProcedureCells(table, model.name, RuleContextFor(model.name, false, false));
      // The model name is the failure message, since the loop would otherwise not tell which model
      // broke.
      QVERIFY2(problems.empty(), model.name);
    }
  }

  void problemsAreTheDesignersBoxes_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<CellEdits>("edits");
    QTest::addColumn<QList<int>>("columns");  // the cells reported, in order
    QTest::newRow("ACW Hi_Set over the 50 W maximum")
        << QByteArray("QVT-4104") << "ACW" << CellEdits{{kHiSet, "50"}} << QList<int>{kHiSet};
    // One violated relation is reported at both cells that take part in it, with Hi_Set before
    // Lo_Set.
    QTest::newRow("Lo_Set not below Hi_Set")
        << QByteArray("QVT-4104") << "ACW" << CellEdits{{kHiSet, "2.000"}, {kLoSet, "3.000"}}
        << QList<int>{kHiSet, kLoSet};
    QTest::newRow("step name starting with a digit")
        << QByteArray("QVT-4204") << "GB" << CellEdits{{kStepName, "1STEP"}} << QList<int>{kStepName};
    // 6.000 kV * 16.7 mA = 100.2 W, so both factors are reported: changing either could cure it.
    QTest::newRow("DCW power above 100 W")
        << QByteArray("QVT-4204") << "DCW" << CellEdits{{kTestValue, "6.000"}, {kHiSet, "16.7"}}
        << QList<int>{kTestValue, kHiSet};
    QTest::newRow("timer that is no number")
        << QByteArray("QVT-4101") << "ACW" << CellEdits{{kTimer, "abc"}} << QList<int>{kTimer};
    // An empty column list means that the step must pass without any problem.
    QTest::newRow("IR Hi_Set above 9999 is the no-limit marker")
        << QByteArray("QVT-4104") << "IR" << CellEdits{{kHiSet, "12000"}} << QList<int>{};
    QTest::newRow("GB Ramp is not checked (GB has none)")
        << QByteArray("QVT-4104") << "GB" << CellEdits{{kRamp, ""}} << QList<int>{};
  }
  void problemsAreTheDesignersBoxes() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(CellEdits, edits);
    QFETCH(QList<int>, columns);
    const StepTable table = OneStep(model, function, edits);
    const auto problems = CheckProcedureCells(table, model, RuleContextFor(model, false, false));
    QList<int> reported;
    // Each reported cell is replayed on its own through the designer's check, and the two texts
    // must be identical. With no problems the body is skipped, and the column comparison below
    // carries the test.
    for (const CellProblem& p : problems) {
      reported << p.column;
      QCOMPARE(p.row, 1);
      QCOMPARE(p.message, DesignerBoxText(table, model, 1, p.column));
    }
    // Comparing whole lists also catches missing, repeated or reordered problems.
    QCOMPARE(reported, columns);
  }

  void exactTexts() {
    const StepTable lo = OneStep("QVT-4104", "ACW", {{kHiSet, "2.000"}, {kLoSet, "3.000"}});
    const auto problems = CheckProcedureCells(lo, "QVT-4104", RuleContextFor("QVT-4104", false, false));
    QCOMPARE(problems.size(), std::size_t{2});
    // Index 1 is the Lo_Set problem, as Hi_Set comes first. Its text starts with the step, whereas
    // the name error below carries no step prefix.
    QCOMPARE(problems[1].message,
             QStringLiteral("Step1") + ValidationMessageText(ValidationMessage::L1));
    const StepTable name = OneStep("QVT-4104", "ACW", {{kStepName, "AB-CD"}});
    QCOMPARE(CheckProcedureCells(name, "QVT-4104", RuleContextFor("QVT-4104", false, false))[0].message,
             ValidationMessageText(ValidationMessage::N1));
  }

  // The firmware decides the lowest test voltage: 0.07 kV needs the newer one.
  void firmwareWidensTheRange() {
    // The same table is checked twice, so the first flag of RuleContextFor is the sole difference
    // between one problem and none.
    const StepTable table = OneStep("QVT-4104", "ACW", {{kTestValue, "0.070"}});
    QCOMPARE(CheckProcedureCells(table, "QVT-4104", RuleContextFor("QVT-4104", false, false)).size(),
             std::size_t{1});
    QVERIFY(CheckProcedureCells(table, "QVT-4104", RuleContextFor("QVT-4104", true, false)).empty());
  }
};

QVT_REGISTER_TEST(TestProcedureCheck);

#include "TestProcedureCheck.moc"

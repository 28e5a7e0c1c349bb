// The designer page on the offscreen platform: modes, New/Cancel/Edit, add
// steps, save and open, and the grid's editors, keys and checks.

#include "designer/CellEditors.h"
#include "designer/DesignerMessages.h"
#include "designer/ProcedureFile.h"
#include "designer/StepDefaults.h"
#include "designer_ui/ProDesGrid.h"
#include "designer_ui/ProcedureDesignerPage.h"
#include "designer_ui/StepTableModel.h"
#include "support/MultiTestMain.h"
#include "support/ScriptedDialogs.h"
#include "validation/FieldCodes.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using qvt::test::ScriptedDialogs;
namespace text = qvt::designer_text;

namespace {

// One page on a shown window, with the table and state the main window would own.
struct Fixture {
  // The first step is written before the page is built, and RefreshFromTable then brings the grid
  // in line with it. Tests that need another instrument pass its model name, which decides the
  // functions, units and editors on offer.
  explicit Fixture(const QByteArray& model = "QVT-4204") {
    state.ModelName = model;
    state.ProcDir = dir.path();
    FillDefaultStep(table, 1);
    page = std::make_unique<ProcedureDesignerPage>(table, state, dialogs);
    // A fixed clock keeps whatever the page derives from the time the same in every run.
    page->SetClock([] { return QDateTime(QDate(2025, 6, 12), QTime(14, 3, 59)); });
    page->RefreshFromTable();
    page->resize(1300, 500);
    page->show();
    page->activateWindow();
    // Keyboard focus exists only in an active window, and Key() as well as the focus checks depend
    // on it.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
  }
  QPushButton* Button(const char* name) const {
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  ProDesGrid* Grid() const { return page->Grid(); }
  // Rows count from one, as in the table. The model holds just the steps, so its rowCount equals
  // the step count, while the table has one row more.
  QModelIndex Index(int row, int column) const { return Grid()->StepModel()->IndexOf(row, column); }
  bool Editable(int row, int column) const {
    // Reads the flag the view itself consults before it opens an editor, so it reflects the mode,
    // the function and the model together.
    return Grid()->StepModel()->flags(Index(row, column)) & Qt::ItemIsEditable;
  }
  void SetSteps(int count) {
    // Row 0 of the table is not a step, so three steps need four rows.
    table.SetRowCount(count + 1);
    table.RenumberSteps();
    for (int r = 1; r <= count; ++r) {
      FillDefaultStep(table, r);
      // The names S1, S2 and so on let a test see which step moved where after an insert or
      // delete; the step number cannot show that, because it is rewritten.
      table.SetCell(r, kStepName, QStringLiteral("S%1").arg(r));
    }
    // The table was changed behind the page's back, so the page has to be told before the grid is
    // used.
    page->RefreshFromTable();
  }
  void ClickCell(int row, int column) {
    const QRect rect = Grid()->visualRect(Index(row, column));
    // Item views receive mouse events on their viewport, and visualRect is given in viewport
    // coordinates.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // Opens the cell's editor the way the operator does and returns it.
  QWidget* OpenEditor(int row, int column) {
    Grid()->setFocus();
    Grid()->SetCurrentCell(row, column);
    // Moving to the cell may already have opened its editor; edit() is called only if it has not.
    // The result is null when the cell has no editor, which is why callers check it after the
    // cast.
    if (!Grid()->indexWidget(Index(row, column))) Grid()->edit(Index(row, column));
    return Grid()->indexWidget(Index(row, column));
  }
  void TypeInto(int row, int column, const QString& typed) {
    auto* edit = qobject_cast<QLineEdit*>(OpenEditor(row, column));
    QVERIFY(edit);
    // Selecting everything makes the typed text replace the old value. Nothing is confirmed here:
    // the caller decides how the cell is left, by a click, a key or a button.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
  }
  void Key(int key) {
    // With an open editor the key goes to that editor, as it would for the operator; without any
    // focus it goes to the grid.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Grid();
    QTest::keyClick(target, Qt::Key(key));
  }
  QStringList StepColumn() const {
    QStringList numbers;
    for (int r = 1; r < table.RowCount(); ++r) numbers << table.Cell(r, kStep);
    return numbers;
  }
  QStringList Names() const {
    QStringList names;
    for (int r = 1; r < table.RowCount(); ++r) names << table.Cell(r, kStepName);
    return names;
  }

  QTemporaryDir dir;
  StepTable table;
  FormState state;
  ScriptedDialogs dialogs;
  std::unique_ptr<ProcedureDesignerPage> page;
};

// Builds the expected step column: Numbers(3) is "1", "2", "3".
QStringList Numbers(int count) {
  QStringList numbers;
  for (int i = 1; i <= count; ++i) numbers << QString::number(i);
  return numbers;
}

// Compares with a freshly filled step instead of fixed texts, so the check follows any change to
// the defaults. Column 0 is left out because it holds the step number, which differs from row to
// row.
bool IsDefaultStep(const StepTable& table, int row) {
  StepTable reference;
  FillDefaultStep(reference, 1);
  for (int c = 1; c < kStepColumnCount; ++c)
    if (table.Cell(row, c) != reference.Cell(1, c)) return false;
  return true;
}

}  // namespace

// Covers the switch between view and edit mode: which words cause it, what the buttons show, and
// when New, Cancel, Edit and Open are refused.
class TestDesignerModes : public QObject {
  Q_OBJECT
 private slots:
  void modeWords_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("edit");
    QTest::newRow("Default") << "Default" << false;
    QTest::newRow("Save") << "Save" << false;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Edit") << "Edit" << true;
    QTest::newRow("New") << "New" << true;
  }
  void modeWords() {
    QFETCH(QString, word);
    QFETCH(bool, edit);
    Fixture f;
    // Starts in the opposite mode, so that the word under test has to cause the change itself.
    f.page->SetDesignerMode(edit ? "Default" : "Edit");
    f.page->SetDesignerMode(word);
    QCOMPARE(f.Button("ProDesLoadBtn")->isEnabled(), !edit);
    QCOMPARE(f.Button("ProDesEditBtn")->isEnabled(), !edit);
    // This button stays enabled in both modes because it serves as New in one and as Cancel in the
    // other.
    QVERIFY(f.Button("ProDesNewBtn")->isEnabled());
    QCOMPARE(f.Button("ProDesNewBtn")->text(), edit ? QString("Cancel") : QString("New"));
    QCOMPARE(f.Button("ProDesOpenBtn")->isEnabled(), !edit);
    QCOMPARE(f.Button("ProDesSaveBtn")->isEnabled(), edit);
    QCOMPARE(f.Button("ProDesInsertStepBtn")->isEnabled(), edit);
    // Being in edit mode is enough to count as unsaved; no cell has been changed here.
    QCOMPARE(f.page->HasUnsavedChanges(), edit);
    QCOMPARE(f.Editable(1, kStepName), edit);
    QVERIFY(!f.Editable(1, kStep));
  }
  void otherWordsChangeNothing() {
    Fixture f;
    f.page->SetDesignerMode("Edit");
    // Mode words must match exactly: a lower-case letter or a trailing blank makes the word
    // unknown, and the mode stays as it was.
    for (const char* word : {"edit", "View", "", "Save "}) f.page->SetDesignerMode(word);
    QVERIFY(f.page->InEditMode());
  }
  void buttonsInOrderAndCaptions() {
    Fixture f;
    const QStringList names{"ProDesLoadBtn", "ProDesEditBtn", "ProDesNewBtn",
                            "ProDesOpenBtn", "ProDesSaveBtn", "ProDesInsertStepBtn"};
    const QStringList captions{"Loading", "Edit", "New", "Open", "Save", "Add Step"};
    // Starts below zero so that a first button at x = 0 also passes; after that each button must
    // lie to the right of the one before.
    int left = -1;
    for (int i = 0; i < names.size(); ++i) {
      QPushButton* button = f.Button(names[i].toLatin1());
      QVERIFY(button);
      QCOMPARE(button->text(), captions[i]);
      QVERIFY(button->x() > left);
      left = button->x();
    }
    QCOMPARE(f.page->ProcedureCaption(), QString("Temp"));
  }
  void newGivesOneDefaultStep() {
    Fixture f;
    // Four steps and two raised flags give New something to clear; from the fixture's start state
    // the checks would pass without it doing anything.
    f.SetSteps(4);
    f.state.ParamsLoaded = true;
    f.state.InputError = true;
    f.Button("ProDesNewBtn")->click();
    QCOMPARE(f.table.StepCount(), 1);
    QCOMPARE(f.state.StepCount, 1);
    QVERIFY(IsDefaultStep(f.table, 1));
    QCOMPARE(f.page->ProcedureCaption(), QString("Temp"));
    QVERIFY(!f.Button("ProDesLoadBtn")->isEnabled());
    QVERIFY(!f.state.ParamsLoaded);
    QVERIFY(!f.state.InputError);
    QCOMPARE(f.Grid()->StepModel()->rowCount(), 1);
  }
  void cancelKeepsChangedCells() {
    Fixture f;
    f.state.ParamsLoaded = true;
    f.Button("ProDesEditBtn")->click();
    QVERIFY(f.page->InEditMode());
    QVERIFY(f.state.ParamsLoaded);  // Edit alone changes nothing
    // A real change is needed: Cancel leaves edit mode but does not restore the old text, so the
    // typed name must still be there afterwards.
    f.TypeInto(1, kStepName, "Abc");
    f.Button("ProDesNewBtn")->click();  // now "Cancel"
    QVERIFY(!f.page->InEditMode());
    QCOMPARE(f.table.Cell(1, kStepName), QString("Abc"));
    QCOMPARE(f.Button("ProDesNewBtn")->text(), QString("New"));
    // The grid no longer shows what was loaded into the instrument.
    QVERIFY(!f.state.ParamsLoaded);
  }
  // The two flags are tried separately, since either one alone must block the buttons: a running
  // test, or a run state that is not idle.
  void refusedWhileTesting_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("startInEdit");
    QTest::addColumn<bool>("running");
    QTest::newRow("New, running") << "ProDesNewBtn" << false << true;
    QTest::newRow("New, not idle") << "ProDesNewBtn" << false << false;
    QTest::newRow("Cancel") << "ProDesNewBtn" << true << true;
    QTest::newRow("Edit") << "ProDesEditBtn" << false << true;
    QTest::newRow("Open") << "ProDesOpenBtn" << false << false;
  }
  void refusedWhileTesting() {
    QFETCH(QString, button);
    QFETCH(bool, startInEdit);
    QFETCH(bool, running);
    Fixture f;
    f.SetSteps(3);
    f.page->SetDesignerMode(startInEdit ? "Edit" : "Default");
    if (running) f.state.TestRunning = true;
    else f.state.RunIdle = false;
    // A file name is ready in case a dialog is asked for one, so a refusal cannot be mistaken for
    // an operator who cancelled.
    f.dialogs.fileAnswers.push_back(f.dir.filePath("x_ProDes.txt"));
    // A disabled button ignores click(), so the warning expected below also shows that the button
    // stays enabled during a test and that its handler does the refusing.
    QMetaObject::invokeMethod(f.Button(button.toLatin1()), "click");
    QCOMPARE(f.dialogs.Warnings(), QStringList{text::kTestRunning});
    QCOMPARE(f.dialogs.shown.front().caption, QString("Warning"));
    QCOMPARE(f.page->InEditMode(), startInEdit);
    QCOMPARE(f.table.StepCount(), 3);
  }
};

// Covers adding steps at the end of the procedure through the input box, including the limit of
// 100 steps and repeated wrong answers.
class TestAddSteps : public QObject {
  Q_OBJECT
 private slots:
  void answers_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<QStringList>("answers");  // "<cancel>" cancels the box
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("inputBoxes");
    QTest::addColumn<QStringList>("warnings");
    // One wrong answer brings two warnings, in this order, and then the box is shown again.
    const QStringList wrong{text::kWrongAddCount, text::kStepCountLimit};
    // 98 + 5 would be 103; the surplus is dropped without a warning and two steps are added.
    QTest::newRow("98 + 5 cut to 100") << 98 << QStringList{"5"} << 100 << 1 << QStringList();
    QTest::newRow("1 + 50") << 1 << QStringList{"50"} << 51 << 1 << QStringList();
    // A full table is refused before any question is asked, hence no input box.
    QTest::newRow("100 at once") << 100 << QStringList{"5"} << 100 << 0
                                 << QStringList{text::kStepCountLimit};
    // Three wrong answers give six warnings and the fourth box takes the 2, so 3 steps become 5.
    QTest::newRow("0, 51, abc, then 2") << 3 << QStringList{"0", "51", "abc", "2"} << 5 << 4
                                        << wrong + wrong + wrong;
    // An empty answer ends the questions without a warning of its own; both warnings come from -3.
    QTest::newRow("-3 then empty") << 3 << QStringList{"-3", ""} << 3 << 2 << wrong;
    QTest::newRow("cancel") << 3 << QStringList{"<cancel>"} << 3 << 1 << QStringList();
    QTest::newRow("2.5 is no whole number") << 3 << QStringList{"2.5", ""} << 3 << 2 << wrong;
  }
  void answers() {
    QFETCH(int, steps);
    QFETCH(QStringList, answers);
    QFETCH(int, expected);
    Fixture f;
    f.SetSteps(steps);
    f.table.SetCell(steps, kFunction, "GB");  // the last step must stay as it is
    // A copy taken after the last preparation, to prove cell by cell that the existing steps are
    // not touched.
    const StepTable before = f.table;
    f.page->SetDesignerMode("Edit");
    for (const QString& answer : answers)
      f.dialogs.textAnswers.push_back(answer == "<cancel>" ? std::nullopt
                                                           : std::optional<QString>(answer));
    f.Button("ProDesInsertStepBtn")->click();
    QCOMPARE(f.table.StepCount(), expected);
    QCOMPARE(f.state.StepCount, expected);
    QCOMPARE(f.Grid()->StepModel()->rowCount(), expected);
    QTEST(int(f.dialogs.Texts(qvt::test::ShownBox::Input).size()), "inputBoxes");
    QTEST(f.dialogs.Warnings(), "warnings");
    QCOMPARE(f.StepColumn(), Numbers(expected));
    for (int r = 1; r <= steps; ++r)
      for (int c = 1; c < kStepColumnCount; ++c) QCOMPARE(f.table.Cell(r, c), before.Cell(r, c));
    // The new steps follow the old ones and hold the defaults, not a copy of the last step; the GB
    // set above would show such a copy.
    for (int r = steps + 1; r <= expected; ++r) QVERIFY(IsDefaultStep(f.table, r));
  }
  void inputBoxTexts() {
    Fixture f;
    // No answer is queued, and exactly one box is expected: without an answer the question is not
    // repeated.
    f.page->AddSteps();
    QCOMPARE(f.dialogs.shown.size(), size_t(1));
    QCOMPARE(f.dialogs.shown[0].caption, QString("Apply Step"));
    QCOMPARE(f.dialogs.shown[0].text, QString("Please key in Step"));
  }
  void f2WorksInViewMode() {
    Fixture f;
    f.dialogs.textAnswers.push_back(QString("2"));
    f.Grid()->setFocus();
    // The fixture starts in view mode, where F2 must still add steps: 1 + 2 = 3, and the mode does
    // not change.
    QTest::keyClick(f.Grid(), Qt::Key_F2);
    QCOMPARE(f.table.StepCount(), 3);
    QVERIFY(!f.page->InEditMode());
  }
};

// Follows Save and Open from the button through the file dialog to the disk and back, along with
// the ways in which either can stop early.
class TestProcedureFilesOnPage : public QObject {
  Q_OBJECT
 private slots:
  void saveAndOpenRoundTrip() {
    Fixture f;
    f.SetSteps(3);
    f.table.SetCell(2, kHiSet, "20");
    f.page->SetDesignerMode("Edit");
    f.state.ParamsLoaded = true;
    // The chosen name lacks the _ProDes ending, so the file must appear as test_ProDes.txt.
    f.dialogs.fileAnswers.push_back(f.dir.filePath("test.txt"));
    f.Button("ProDesSaveBtn")->click();
    const QString saved = f.dir.filePath("test_ProDes.txt");
    QVERIFY(QFile::exists(saved));
    QVERIFY(!f.page->InEditMode());
    QVERIFY(!f.state.ParamsLoaded);
    QCOMPARE(f.page->ProcedureCaption(), QString("test_ProDes.txt"));
    QCOMPARE(f.dialogs.shown.back().caption, QString("Save Procedure Designer Data"));
    QVERIFY(f.dialogs.Warnings().isEmpty());

    const StepTable written = f.table;
    // New cuts the table to one step, so the three steps seen later can only come from the file.
    // Cancel is then needed because Open is disabled in edit mode.
    f.Button("ProDesNewBtn")->click();
    f.page->SetDesignerMode("Cancel");
    QCOMPARE(f.table.StepCount(), 1);
    f.dialogs.fileAnswers.push_back(saved);
    f.Button("ProDesOpenBtn")->click();
    QCOMPARE(f.table.StepCount(), 3);
    // Entered as "20" and read back as "20.0", so the text of a cell may change its form over a
    // round trip.
    QCOMPARE(f.table.Cell(2, kHiSet), QString("20.0"));
    QCOMPARE(f.table.Cell(3, kStepName), written.Cell(3, kStepName));
    QCOMPARE(f.Grid()->StepModel()->rowCount(), 3);
    QCOMPARE(f.page->ProcedureCaption(), QString("test_ProDes.txt"));
    QCOMPARE(f.dialogs.fileRequests.size(), 2u);
    // The save and the open request must both use the same filter and suffix and start in the
    // procedure folder held by the state.
    for (const auto& request : f.dialogs.fileRequests) {
      QCOMPARE(request.filter, QString("Text(*.txt)"));
      QCOMPARE(request.defaultSuffix, QString("txt"));
      QCOMPARE(request.folder, f.state.ProcDir);
    }
  }
  void overwriteCancelledWritesNothing() {
    Fixture f;
    // The name already carries the ending, so it is used as it stands and meets the existing file;
    // a second ending would have led to a new file and no question.
    const QString path = f.dir.filePath("a_ProDes.txt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    f.page->SetDesignerMode("Edit");
    f.state.ErrPending = true;
    f.dialogs.fileAnswers.push_back(path);
    f.dialogs.questionAnswers.push_back(false);
    f.Button("ProDesSaveBtn")->click();
    QCOMPARE(f.dialogs.Texts(qvt::test::ShownBox::Question),
             QStringList{"Overwrite the exists file !"});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // Declining the overwrite still ends edit mode and clears the pending error, although nothing
    // was written and the caption stays "Temp".
    QVERIFY(!f.page->InEditMode());
    QVERIFY(!f.state.ErrPending);
    QCOMPARE(f.page->ProcedureCaption(), QString("Temp"));
  }
  void saveRefusedWhileInputError() {
    Fixture f;
    f.page->SetDesignerMode("Edit");
    f.state.InputError = true;
    f.dialogs.fileAnswers.push_back(f.dir.filePath("b.txt"));
    f.Button("ProDesSaveBtn")->click();
    QVERIFY(f.page->InEditMode());
    // File dialogs are recorded in `shown` as well, so an empty list means that not even the file
    // name was asked for.
    QVERIFY(f.dialogs.shown.empty());
  }
  void failedSaveIsReported() {
    Fixture f;
    f.page->SetDesignerMode("Edit");
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString path = f.dir.filePath("missing/c.txt");
    f.dialogs.fileAnswers.push_back(path);
    f.Button("ProDesSaveBtn")->click();
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    // The warning must give the name with its ending, not the name that was typed.
    QVERIFY(f.dialogs.Warnings().front().contains("c_ProDes.txt"));
    QCOMPARE(f.page->ProcedureCaption(), QString("Temp"));
  }
  void openRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::addColumn<QString>("warningStart");  // <dir> stands for the folder
    // The file exists with some content, yet its name alone is reason enough to refuse it.
    QTest::newRow("name format") << "test.txt" << QByteArray("x") << text::kFileNameFormatError;
    QTest::newRow("missing") << "none_ProDes.txt" << QByteArray() << "The procedure file";
    QTest::newRow("no marker") << "junk_ProDes.txt" << QByteArray("Date: nothing") << "\"";
    // The file holds the marker, twenty heading words, step number 1 and then one word of
    // 3,000,000 letters, far beyond the 4096 allowed. The "%1" in the file name must reach the
    // message unchanged and must not be taken for a placeholder.
    QTest::newRow("megabyte word in a cell")
        << "%1_ProDes.txt"
        << kProcedureStartMarker + QByteArray(" h").repeated(20) + " 1 " + QByteArray(3'000'000, 'n')
        << QStringLiteral("The procedure file \"<dir>") + QDir::separator() + "%1_ProDes.txt\" could not be read:\nStep 1, column 2 (Step_Name) holds "
           "3000000 characters; no valid value has more than 4096.\nThe procedure in the designer is unchanged.";
  }
  void openRefusals() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, warningStart);
    Fixture f;
    // The temporary folder is known only once the fixture exists, so its path is put into the
    // expected text here, with the platform's separators as in the message.
    warningStart.replace(QStringLiteral("<dir>"), QDir::toNativeSeparators(f.dir.path()));
    f.SetSteps(2);
    const StepTable before = f.table;
    if (!content.isEmpty()) {
      // The file object lives only in this block; leaving it closes the file, so the content is on
      // disk before Open reads it.
      QFile file(f.dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    f.dialogs.fileAnswers.push_back(f.dir.filePath(name));
    f.Button("ProDesOpenBtn")->click();
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY2(f.dialogs.Warnings().front().startsWith(warningStart),
             qPrintable(f.dialogs.Warnings().front()));
    // A refused file must leave the whole table as it was, even when the fault lies in the middle
    // of the content.
    QCOMPARE(f.table, before);
    QCOMPARE(f.page->ProcedureCaption(), QString("Temp"));
  }
  void openCancelledKeepsLoadedProcedure() {
    Fixture f;
    f.state.ParamsLoaded = true;
    // No file name is queued, which stands for a cancelled dialog. Open still turns Loading off,
    // but what was loaded before remains marked as loaded.
    f.Button("ProDesOpenBtn")->click();
    QVERIFY(!f.Button("ProDesLoadBtn")->isEnabled());
    QVERIFY(f.state.ParamsLoaded);
  }
  void openMoreThan100Steps() {
    Fixture f;
    // Builds the file by hand: the marker, twenty heading words, then for each step its number and
    // its cells, separated by blanks.
    QByteArray bytes = kProcedureStartMarker + QByteArray(" h").repeated(20);
    for (int i = 1; i <= 101; ++i) {
      StepTable one;
      FillDefaultStep(one, 1);
      bytes += ' ' + QByteArray::number(i);
      // An empty cell is written as "(null)"; leaving it out would shift all the following words
      // by one column.
      for (int c = 1; c < kStepColumnCount; ++c)
        bytes += ' ' + (one.Cell(1, c).isEmpty() ? QByteArray("(null)") : one.Cell(1, c).toLatin1());
    }
    QFile file(f.dir.filePath("big_ProDes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    f.dialogs.fileAnswers.push_back(file.fileName());
    f.Button("ProDesOpenBtn")->click();
    // The 101st step is dropped and the first 100 are kept, with one warning, so this is not
    // treated as an unreadable file.
    QCOMPARE(f.table.StepCount(), 100);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.dialogs.Warnings().front().contains("more than 100 steps"));
  }
};

// Covers the grid itself: which cells open which editor, how a typed value is checked when the
// cell is left, and what Enter, Insert and Delete do to the steps.
class TestGridEditing : public QObject {
  Q_OBJECT
 private slots:
  void functionListPerModel_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("4202B") << QByteArray("QVT-4202B") << QStringList{"ACW", "DCW"};
    QTest::newRow("4204") << QByteArray("QVT-4204") << QStringList{"ACW", "DCW", "IR", "GB"};
    QTest::newRow("4101") << QByteArray("QVT-4101") << QStringList{"ACW"};
  }
  void functionListPerModel() {
    QFETCH(QByteArray, model);
    Fixture f(model);
    f.page->SetDesignerMode("Edit");
    // A wrong step number planted on purpose, so that the renumbering checked at the end can be
    // seen.
    f.table.SetCell(1, kStep, "9");
    auto* combo = qobject_cast<QComboBox*>(f.OpenEditor(1, kFunction));
    QVERIFY(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QTEST(items, "items");
    // The editor opens on the value already in the cell, not just on the first entry of its list.
    QCOMPARE(combo->currentText(), QString("ACW"));
    QCOMPARE(f.table.Cell(1, kStep), QString("1"));  // a list editor renumbers
  }
  void editorSpecs_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("maxLength");
    const int whole = int(CellEditorKind::WholeNumber), dec = int(CellEditorKind::Decimal),
              none = int(CellEditorKind::None), list = int(CellEditorKind::List);
    QTest::newRow("4104 IR Hi") << QByteArray("QVT-4104") << "IR" << "M_ohm" << 6 << whole << 4;
    // The unit decides the editor for the same cell: M_ohm takes whole numbers of up to 3
    // characters, G_ohm decimals of up to 5.
    QTest::newRow("4204 IR Hi M_ohm") << QByteArray("QVT-4204") << "IR" << "M_ohm" << 6 << whole << 3;
    QTest::newRow("4204 IR Hi G_ohm") << QByteArray("QVT-4204") << "IR" << "G_ohm" << 6 << dec << 5;
    // IR has no editor for a limit whose unit does not belong to it.
    QTest::newRow("4204 IR Lo odd unit") << QByteArray("QVT-4204") << "IR" << "mA" << 8 << none << 0;
    QTest::newRow("ACW Hi") << QByteArray("QVT-4104") << "ACW" << "mA" << 6 << dec << 5;
    QTest::newRow("name") << QByteArray("QVT-4104") << "ACW" << "mA" << 1 << int(CellEditorKind::Text) << 10;
    QTest::newRow("unit list 4203") << QByteArray("QVT-4203") << "IR" << "M_ohm" << 7 << list << 0;
    QTest::newRow("unit 4104 none") << QByteArray("QVT-4104") << "IR" << "M_ohm" << 7 << none << 0;
    QTest::newRow("DCW freq none") << QByteArray("QVT-4104") << "DCW" << "mA" << 3 << none << 0;
    QTest::newRow("GB freq list") << QByteArray("QVT-4104") << "GB" << "m_ohm" << 3 << list << 0;
  }
  void editorSpecs() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QString, unit);
    QFETCH(int, column);
    StepTable table;
    table.SetCell(1, kFunction, function);
    // The unit of a limit sits one column to its right: 7 for the limit in column 6, and 9 for the
    // one in column 8.
    table.SetCell(1, column + 1, unit);
    // Asks for the editor directly, without a page or grid; table, row, column and model are all
    // it needs.
    const CellEditorSpec cellEditor = ProDesGridGetEditorType(table, 1, column, model);
    QTEST(int(cellEditor.kind), "kind");
    QTEST(cellEditor.maxLength, "maxLength");
  }
  void editablePerFunction_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QList<int>>("editable");
    QTest::newRow("ACW") << QByteArray("QVT-4204") << "ACW"
                         << QList<int>{1, 2, 3, 4, 6, 8, 10, 12, 13, 14, 16, 17, 18, 19};
    // The same as ACW but without column 3, the frequency, which DCW does not use.
    QTest::newRow("DCW") << QByteArray("QVT-4204") << "DCW"
                         << QList<int>{1, 2, 4, 6, 8, 10, 12, 13, 14, 16, 17, 18, 19};
    QTest::newRow("IR 4204") << QByteArray("QVT-4204") << "IR"
                             << QList<int>{1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18};
    // Columns 7, 9 and 11 drop out compared with the 4204; editorSpecs_data likewise expects no
    // editor for column 7 on this model.
    QTest::newRow("IR 4104") << QByteArray("QVT-4104") << "IR"
                             << QList<int>{1, 2, 4, 6, 8, 10, 12, 13, 16, 17, 18};
    QTest::newRow("GB") << QByteArray("QVT-4204") << "GB"
                        << QList<int>{1, 2, 3, 4, 6, 8, 10, 13, 16, 17, 18};
  }
  void editablePerFunction() {
    QFETCH(QByteArray, model);
    QFETCH(QString, function);
    QFETCH(QList<int>, editable);
    Fixture f(model);
    // Only the function cell is changed and the page is not refreshed, so the flags must come from
    // the table's present content.
    f.table.SetCell(1, kFunction, function);
    for (int c = 0; c < kStepColumnCount; ++c) QVERIFY(!f.Editable(1, c));  // view mode
    f.page->SetDesignerMode("Edit");
    QList<int> actual;
    for (int c = 0; c < kStepColumnCount; ++c)
      if (f.Editable(1, c)) actual << c;
    QCOMPARE(actual, editable);
  }
  void functionSelectionAppliesDefaults() {
    Fixture f("QVT-4204");
    f.page->SetDesignerMode("Edit");
    // Gives the step a name, so that its loss shows that choosing a function resets the row and
    // not just the limits.
    f.table.SetCell(1, kStepName, "Mine");
    auto* combo = qobject_cast<QComboBox*>(f.OpenEditor(1, kFunction));
    QVERIFY(combo);
    combo->setCurrentIndex(2);
    // Qt emits activated only when the user picks an entry, not from setCurrentIndex, so the
    // signal is sent by hand. Entry 2 on this model is IR.
    emit combo->activated(2);
    QCOMPARE(f.table.Cell(1, kFunction), QString("IR"));
    QCOMPARE(f.table.Cell(1, kStepName), QString());
    QCOMPARE(f.table.Cell(1, kHiSet), QString("50.00"));
    // The defaults for IR use different units for the two limits: Hi in G_ohm, Lo in M_ohm.
    QCOMPARE(f.table.Cell(1, kHiUnit), QString("G_ohm"));
    QCOMPARE(f.table.Cell(1, kLoUnit), QString("M_ohm"));
    QVERIFY(f.Editable(1, kHiUnit));
  }
  void arcModeOpensAndLocksValue() {
    Fixture f("QVT-4202B");
    f.page->SetDesignerMode("Edit");
    f.table.SetCell(1, kHiSet, "20.0");
    // The arc value starts locked; it opens only through the mode in the neighbouring cell.
    QVERIFY(!f.Editable(1, kArcValue));
    auto* combo = qobject_cast<QComboBox*>(f.OpenEditor(1, kArcMode));
    QVERIFY(combo);
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    QCOMPARE(f.table.Cell(1, kArcMode), QString("Stop"));
    QCOMPARE(f.table.Cell(1, kArcValue), QString("2.0"));
    QVERIFY(f.Editable(1, kArcValue));
    // Lets pending events run before the same cell is opened again, as Qt disposes of a closed
    // editor through deferred deletion.
    QTest::qWait(1);
    combo = qobject_cast<QComboBox*>(f.OpenEditor(1, kArcMode));
    QVERIFY(combo);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    // Going back to the first entry must empty the value as well as lock it, or a setting that no
    // longer applies would stay in the step.
    QCOMPARE(f.table.Cell(1, kArcValue), QString());
    QVERIFY(!f.Editable(1, kArcValue));
  }
  void editorLimitsAndAutoAdvance() {
    Fixture f("QVT-4104");
    f.page->SetDesignerMode("Edit");
    f.table.SetCell(1, kFunction, "IR");
    auto* edit = qobject_cast<QLineEdit*>(f.OpenEditor(1, kHiSet));
    QVERIFY(edit);
    QCOMPARE(edit->maxLength(), 4);
    edit->clear();
    QTest::keyClicks(edit, "12.3");  // the point is refused
    // The table follows each keystroke without waiting for Enter, and the refused point leaves
    // "123".
    QCOMPARE(f.table.Cell(1, kHiSet), QString("123"));
    QCOMPARE(f.Grid()->CurrentColumn(), kHiSet);
    QTest::keyClicks(edit, "4");  // fourth digit: moves on like Enter
    QCOMPARE(f.table.Cell(1, kHiSet), QString("1234"));
    QCOMPARE(f.Grid()->CurrentColumn(), kHiUnit);
    // Moving on by itself checks the value just as Enter does, and 1234 passes without a message.
    QVERIFY(f.dialogs.shown.empty());
  }
  void badValueIsReportedOnEveryClick() {
    Fixture f("QVT-4204");
    f.SetSteps(3);
    f.page->SetDesignerMode("Edit");
    f.TypeInto(2, kLoSet, "5");  // Lo_Set above Hi_Set 1.000
    // Typing marks the field for a check on leaving. Field numbers are not column numbers: Lo_Set
    // is field 4 but column 8.
    QVERIFY(f.state.EditField[4]);
    f.ClickCell(1, kStepName);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.dialogs.Warnings().front().startsWith("Step2 ''Lo_Set''"));
    // The rejected text is removed, and the cursor goes back to the cell that was wrong instead of
    // the one clicked.
    QCOMPARE(f.table.Cell(2, kLoSet), QString());
    QCOMPARE(f.Grid()->CurrentStepRow(), 2);
    QCOMPARE(f.Grid()->CurrentColumn(), kLoSet);
    QVERIFY(f.state.InputError);
    QVERIFY(!f.Grid()->RowInsertDeleteAllowed());
    // Each further attempt to leave is refused again, though the cell is now empty: 1 warning plus
    // 2 makes 3.
    f.ClickCell(3, kTimer);
    f.ClickCell(1, kRamp);
    QCOMPARE(f.dialogs.Warnings().size(), 3);
    QCOMPARE(f.Grid()->CurrentColumn(), kLoSet);
    // Insert is off while the entry is wrong.
    f.Key(Qt::Key_Insert);
    QCOMPARE(f.table.StepCount(), 3);

    f.TypeInto(2, kLoSet, "0.5");
    f.ClickCell(1, kStepName);
    // The count stays at 3, so the corrected value passed without a new warning; the flag is
    // cleared and Insert and Delete work again.
    QCOMPARE(f.dialogs.Warnings().size(), 3);
    QVERIFY(!f.state.InputError);
    QVERIFY(f.Grid()->RowInsertDeleteAllowed());
    // Leaving the cell also formats the value, from "0.5" to "0.500".
    QCOMPARE(f.table.Cell(2, kLoSet), QString("0.500"));
  }
  void leavingForSaveChecksAndRefuses() {
    Fixture f("QVT-4204");
    f.page->SetDesignerMode("Edit");
    f.dialogs.fileAnswers.push_back(f.dir.filePath("bad.txt"));
    f.TypeInto(1, kLoSet, "5");
    // A real mouse click and not click(): it takes the focus from the grid, which starts the check
    // before the button's own handler runs. The handler then finds InputError set and does not
    // save.
    QTest::mouseClick(f.Button("ProDesSaveBtn"), Qt::LeftButton);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.state.InputError);
    QVERIFY(f.page->InEditMode());
    QVERIFY(!QFile::exists(f.dir.filePath("bad_ProDes.txt")));
    // The focus must return to the grid or an editor inside it, so that the operator can correct
    // the value at once.
    QVERIFY(f.Grid()->isAncestorOf(QApplication::focusWidget()));
  }
  void enterMovesOnAndChecks() {
    Fixture f("QVT-4204");
    f.page->SetDesignerMode("Edit");
    f.TypeInto(1, kTestValue, "9");
    f.Key(Qt::Key_Return);
    QCOMPARE(f.dialogs.Warnings().size(), 1);
    QVERIFY(f.dialogs.Warnings().front().startsWith("Step1 ''Test_Volt'' over range!"));
    // Enter normally moves to the next cell; after a failed check the cursor stays where it was.
    QCOMPARE(f.Grid()->CurrentColumn(), kTestValue);
  }
  void leavingFromUncheckedColumnClearsMarks() {
    Fixture f("QVT-4204");
    f.page->SetDesignerMode("Edit");
    // What is checked depends on the column being left. The cursor stands on the function, so the
    // wrong limit set below is not reported, and its mark is simply removed.
    f.Grid()->SetCurrentCell(1, kFunction);
    f.table.SetCell(1, kHiSet, "999");  // would fail its check
    MarkFieldForCheck(f.state, 3, 1);
    f.Grid()->ProDesGridExit();
    QVERIFY(!f.state.EditField[3]);
    QVERIFY(f.dialogs.shown.empty());
  }
  void enterOnLastCellAppendsOnlyWithInsertOn_data() {
    QTest::addColumn<bool>("insertOn");
    QTest::newRow("Insert on") << true;
    QTest::newRow("Insert off after a failed check") << false;
  }
  void enterOnLastCellAppendsOnlyWithInsertOn() {
    QFETCH(bool, insertOn);
    Fixture f;
    f.SetSteps(2);
    f.page->SetDesignerMode("Edit");
    // Sets the switch directly; in use a failed check turns it off, as
    // badValueIsReportedOnEveryClick shows.
    f.Grid()->SetRowInsertDelete(insertOn);
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(2, kGround);
    f.Key(Qt::Key_Return);
    QCOMPARE(f.table.StepCount(), insertOn ? 3 : 2);
    QCOMPARE(f.state.StepCount, insertOn ? 3 : 2);
    if (insertOn) {
      QVERIFY(IsDefaultStep(f.table, 3));
      QCOMPARE(f.Grid()->CurrentStepRow(), 3);
      // The cursor starts the new step at its first column, ready for entry from left to right.
      QCOMPARE(f.Grid()->CurrentColumn(), kStep);
    } else {
      QCOMPARE(f.Grid()->CurrentStepRow(), 2);
      QCOMPARE(f.Grid()->CurrentColumn(), kGround);
    }
  }
  void insertOnStep3Of5() {
    Fixture f;
    f.SetSteps(5);
    f.page->SetDesignerMode("Edit");
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(3, kStep);
    f.Key(Qt::Key_Insert);
    QCOMPARE(f.table.StepCount(), 6);
    QCOMPARE(f.state.StepCount, 6);
    // The new step takes position 3 and the old S3 moves to 4. The empty name is the default one.
    QCOMPARE(f.Names(), (QStringList{"S1", "S2", "", "S3", "S4", "S5"}));
    QVERIFY(IsDefaultStep(f.table, 3));
    QCOMPARE(f.StepColumn(), Numbers(6));
    QCOMPARE(f.Grid()->CurrentStepRow(), 3);
    QCOMPARE(f.Grid()->StepModel()->rowCount(), 6);
  }
  void insertAt100Steps() {
    Fixture f;
    f.SetSteps(100);
    f.page->SetDesignerMode("Edit");
    const StepTable before = f.table;
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(50, kStep);
    f.Key(Qt::Key_Insert);
    // The limit is reported in a warning, and the comparison below makes sure that no step was
    // pushed out at the end.
    QCOMPARE(f.dialogs.Warnings(), QStringList{" 1 <= Step <= 100 !"});
    QCOMPARE(f.table, before);
  }
  void deleteRenumbers() {
    Fixture f;
    f.SetSteps(4);
    f.page->SetDesignerMode("Edit");
    // Raised beforehand, so that the test can see Delete clear it.
    f.state.ErrPending = true;
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(2, kStep);
    f.Key(Qt::Key_Delete);
    QCOMPARE(f.Names(), (QStringList{"S1", "S3", "S4"}));
    QCOMPARE(f.StepColumn(), Numbers(3));
    QCOMPARE(f.state.StepCount, 3);
    QVERIFY(!f.state.ErrPending);
    // The cursor stays on row 2, which now holds S3. When the last row is deleted, as below, it
    // moves up to the new last row.
    QCOMPARE(f.Grid()->CurrentStepRow(), 2);
    f.Grid()->SetCurrentCell(3, kStep);
    f.Key(Qt::Key_Delete);  // the last step
    QCOMPARE(f.Names(), (QStringList{"S1", "S3"}));
    QCOMPARE(f.Grid()->CurrentStepRow(), 2);
  }
  void deleteOnlyStepResetsIt() {
    Fixture f;
    f.page->SetDesignerMode("Edit");
    f.table.SetCell(1, kHiSet, "5.00");
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(1, kStep);
    // A procedure always keeps at least one step, so deleting the only one sets it back to its
    // defaults, without a question or warning.
    f.Key(Qt::Key_Delete);
    QCOMPARE(f.table.StepCount(), 1);
    QVERIFY(IsDefaultStep(f.table, 1));
    QVERIFY(f.dialogs.shown.empty());
  }
  void typingReplacesTheCell() {
    Fixture f;
    f.page->SetDesignerMode("Edit");
    auto* edit = qobject_cast<QLineEdit*>(f.OpenEditor(1, kTimer));
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("1.0"));
    // Unlike TypeInto, nothing is selected here first: the editor must open with its text
    // selected, so that one key turns "1.0" into "2".
    QTest::keyClicks(edit, "2");
    QCOMPARE(f.table.Cell(1, kTimer), QString("2"));
    // The first keystroke already marks the timer, field 7, and notes the row it belongs to.
    QVERIFY(f.state.EditField[7]);
    QCOMPARE(f.state.EditRow, 1);
  }
  void deleteInTextEditorEditsText() {
    Fixture f;
    f.SetSteps(2);
    f.page->SetDesignerMode("Edit");
    auto* edit = qobject_cast<QLineEdit*>(f.OpenEditor(1, kStepName));
    QVERIFY(edit);
    // Setting the cursor removes the selection, so Delete takes just the first letter: "S1"
    // becomes "1". The key belongs to the open editor here and must not remove the step.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(f.table.StepCount(), 2);
    QCOMPARE(f.table.Cell(1, kStepName), QString("1"));
  }
  void viewModeKeysDoNothing() {
    Fixture f;
    f.SetSteps(2);
    f.Grid()->setFocus();
    f.Grid()->SetCurrentCell(1, kStep);
    // The keys go straight to the focused grid, so it is the view mode that stops them and not a
    // missing focus.
    QTest::keyClick(f.Grid(), Qt::Key_Insert);
    QTest::keyClick(f.Grid(), Qt::Key_Delete);
    QCOMPARE(f.table.StepCount(), 2);
  }
};

// QTEST_MAIN defines a main function for a single class; the four classes here share one program
// and are registered instead.
QVT_REGISTER_TEST(TestDesignerModes);
QVT_REGISTER_TEST(TestAddSteps);
QVT_REGISTER_TEST(TestProcedureFilesOnPage);
QVT_REGISTER_TEST(TestGridEditing);

#include "TestDesignerPage.moc"

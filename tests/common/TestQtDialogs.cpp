// The production file dialogs: what a name typed without extension becomes,
// and the filter the operator sees.

#include "common_ui/QtDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qvt;

namespace {

// Filled by the timer callback while the Ask call is still blocking, and read by the test after
// that call returns. `found` separates "no dialog was answered" from a dialog with an empty title
// or filter list.
struct DialogSeen {
  QStringList filters;
  QString title;
  bool found = false;
};

// Types `name` into the next file dialog and accepts it.
void TypeIntoNextFileDialog(const QString& name, DialogSeen* seen) {
  // The Ask call blocks inside the dialog's own event loop, so the answer must be scheduled
  // beforehand; the timer then fires within that loop.
  QTimer::singleShot(20, [name, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // No modal file dialog is up yet, so another try is scheduled 20 ms later with the same name
    // and target.
    if (!dialog) return TypeIntoNextFileDialog(name, seen);
    seen->found = true;
    seen->filters = dialog->nameFilters();
    seen->title = dialog->windowTitle();
    // This is the object name Qt gives the name field in its own, non-native file dialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Rejecting ends the blocked call, so the test can go on to its comparisons instead of
    // hanging.
    if (!edit) return dialog->reject();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

}  // namespace

class TestQtDialogs : public QObject {
  Q_OBJECT
 private slots:
  void typedNameGetsTheDefaultSuffix_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("returned");
    QTest::newRow("save bare name") << true << "run1" << "run1.txt";
    QTest::newRow("save existing bare name") << true << "old" << "old.txt";
    QTest::newRow("save with extension") << true << "run2.txt" << "run2.txt";
    QTest::newRow("open bare name") << false << "old" << "old.txt";
  }
  void typedNameGetsTheDefaultSuffix() {
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, returned);
    QTemporaryDir dir;
    // Created before the dialog opens, so the two "old" rows name a file that is already on disk.
    QFile existing(dir.filePath(QStringLiteral("old.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QtDialogs dialogs;
    DialogSeen seen;
    // Must come before the Ask call, which does not return until the dialog is closed.
    TypeIntoNextFileDialog(typed, &seen);
    const QString title = QStringLiteral("Save Test Result Data");
    const QString chosen =
        save ? dialogs.AskSaveFileName(title, dir.path(), QStringLiteral("Text(*.txt)"), QStringLiteral("txt"))
             : dialogs.AskOpenFileName(title, dir.path(), QStringLiteral("Text(*.txt)"), QStringLiteral("txt"));
    QVERIFY(seen.found);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.filters, QStringList{QStringLiteral("Text(*.txt)")});
    // An existing file is no question of the dialog's: the program asks its own.
    QCOMPARE(QFileInfo(chosen).absoluteFilePath(), QFileInfo(dir.filePath(returned)).absoluteFilePath());
  }
};

int main(int argc, char** argv) {
  // Widgets need a QApplication, and it must exist before the test object runs.
  QApplication app(argc, argv);
  TestQtDialogs test;
  return QTest::qExec(&test, argc, argv);
}
#include "TestQtDialogs.moc"

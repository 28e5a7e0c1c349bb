// Printing prints the same certificate pages as the PDF file.

#include "ReportFixture.h"

#include "report_ui/ReportPrinting.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qvt;
using namespace qvt::testing;

class TestReportPrinting : public QObject {
  Q_OBJECT

 private slots:
  void printsEveryCertificatePage() {
    if (!HavePoppler()) QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const std::vector<StoredRun> runs{ReportRun(RunVerdict::Pass, 2, 1),
                                      ReportRun(RunVerdict::Fail, 100, 3, {"FAIL"})};
    const ReportStatus status = PrintRunReportsOn(printer, runs, {});
    QVERIFY2(status.ok, qPrintable(status.message));
    const QString path = printer.outputFileName();
    const int pages = PdfPageCount(path);
    QVERIFY2(pages >= 5, qPrintable(QString::number(pages)));
    const QString text = PdfText(path);
    QVERIFY(FindInOrder(text, {"Page 1 of 1", "Page 1 of " + QString::number(pages - 1),
                               QStringLiteral("Page %1 of %1").arg(pages - 1)}) >= 0);
    QVERIFY(text.contains("GE1234567"));
  }

  // The system's dialog comes up over the caller; a cancel prints nothing
  // and is no failure.
  void cancelledDialogPrintsNothing() {
    QWidget parent;
#ifdef Q_OS_WIN
    QSKIP("Windows' print dialog takes the system's printers only, and the test has none but PDF");
#endif
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
        dialogShown = dialog->parentWidget() == &parent;
        dialog->reject();
      }
    });
    ReportStatus status = ReportStatus::Failed("unset");
    QVERIFY(!PrintRunReports(&parent, {ReportRun(RunVerdict::Pass, 1, 1)}, {}, &status));
    QVERIFY(dialogShown);
    QVERIFY(status.ok);
  }

  void nothingToPrintSaysSo() {
    QPrinter printer;
    QVERIFY(!PrintRunReportsOn(printer, {}, {}).ok);
  }
};

QTEST_MAIN(TestReportPrinting)
#include "TestReportPrinting.moc"

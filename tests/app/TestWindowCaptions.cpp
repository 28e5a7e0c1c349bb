// The captions as the window system shows them, read back from a real X
// server (Xvfb) with xprop, and where the main window sits on the screen.

#include "app/AboutBox.h"
#include "app/ApplicationIdentity.h"
#include "app/Qvt.h"
#include "common_ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using namespace qvt;

namespace {

QProcess* xServer = nullptr;

// Starts a private X server and points the program at it; false when the
// machine has none, and the tests then run on the off-screen platform.
bool StartPrivateXServer() {
  const QString binary = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (binary.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) return false;
  xServer = new QProcess;
  xServer->start(binary, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
  QByteArray display;
  while (!display.contains('\n') && xServer->waitForReadyRead(10000)) display += xServer->readAllStandardOutput();
  if (display.trimmed().isEmpty()) return false;
  qputenv("DISPLAY", ":" + display.trimmed());
  qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
}

// The title the X server holds for a window, as the desktop shows it.
QString ServerTitle(const QWidget* window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                         QStringLiteral("_NET_WM_NAME")});
  if (!xprop.waitForFinished(5000)) return QStringLiteral("<xprop did not answer>");
  const QString said = QString::fromUtf8(xprop.readAllStandardOutput());
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("= \"(.*)\"")).match(said);
  return match.hasMatch() ? match.captured(1) : QStringLiteral("<no title: %1>").arg(said.trimmed());
}

// Records the next modal box's captions, then dismisses it with `button`.
void OnNextModalBox(QStringList* titles, QMessageBox::StandardButton button = QMessageBox::Cancel) {
  QTimer::singleShot(50, [titles, button] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return OnNextModalBox(titles, button);
    if (!QTest::qWaitForWindowExposed(box)) *titles << QStringLiteral("<box never shown>");
    *titles << box->windowHandle()->title() << ServerTitle(box);
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
      message->button(button)->click();
    } else {
      qobject_cast<QDialog*>(box)->accept();
    }
  });
}

}  // namespace

class TestWindowCaptions : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toLocal8Bit());
    form_ = std::make_unique<TQVTForm>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void captionsCarryNothingButTheirText() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("no X server to read captions from");
    QCOMPARE(form_->windowHandle()->title(), QStringLiteral("QVT-4000 Series"));
    QCOMPARE(ServerTitle(form_.get()), QStringLiteral("QVT-4000 Series"));

    QStringList titles;
    OnNextModalBox(&titles);
    QVERIFY(!form_->close());  // the quit question, answered Cancel
    QCOMPARE(titles, (QStringList{QStringLiteral("Warning"), QStringLiteral("Warning")}));

    titles.clear();
    OnNextModalBox(&titles, QMessageBox::Ok);
    QtDialogs(form_.get()).ShowWarning(QStringLiteral("File name format Error !"), form_->State().MsgCaption);
    QCOMPARE(titles, (QStringList{QStringLiteral("Warning"), QStringLiteral("Warning")}));

    titles.clear();
    OnNextModalBox(&titles);
    form_->About1Click();
    QCOMPARE(titles, (QStringList{QStringLiteral("About"), QStringLiteral("About")}));

    titles.clear();
    OnNextModalBox(&titles, QMessageBox::Ok);
    QtDialogs(form_.get()).ShowNotice(QStringLiteral("Com port have been opened!"));
    QCOMPARE(titles, (QStringList{QStringLiteral("QVT-4000"), QStringLiteral("QVT-4000")}));
  }

  void mainWindowIsCentredOnTheScreen() {
    const QRect screen = form_->screen()->availableGeometry();
    const QRect window = form_->frameGeometry();
    if (window.width() <= screen.width() && window.height() <= screen.height()) {
      // The frame the window manager adds may shift it by its title bar.
      QVERIFY2(std::abs(window.center().x() - screen.center().x()) <= 2, qPrintable(QStringLiteral("%1 in %2")
               .arg(window.center().x()).arg(screen.center().x())));
      QVERIFY(std::abs(window.center().y() - screen.center().y()) <= 40);
    } else {
      // Larger than the screen: centred where it fits, never above or left of it.
      QVERIFY(window.left() >= screen.left() && window.top() >= screen.top());
      if (window.width() <= screen.width()) QVERIFY(std::abs(window.center().x() - screen.center().x()) <= 2);
    }
  }

  void cleanupTestCase() {
    form_->hide();
    form_.reset();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TQVTForm> form_;
};

int main(int argc, char** argv) {
  if (!StartPrivateXServer()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int status = 0;
  {
    QApplication app(argc, argv);
    SetApplicationIdentity();
    TestWindowCaptions test;
    status = QTest::qExec(&test, argc, argv);
  }
  if (xServer) {
    xServer->terminate();
    xServer->waitForFinished(3000);
    delete xServer;
  }
  return status;
}
#include "TestWindowCaptions.moc"

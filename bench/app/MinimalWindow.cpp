// The yardstick for start-up: the smallest Qt Widgets program with a main window.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Minimal Qt Window"));
  window.setCentralWidget(new QLabel(QStringLiteral("minimal")));
  window.resize(1274, 606);
  window.show();
  return app.exec();
}

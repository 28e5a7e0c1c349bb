#include "support/MultiTestMain.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return qvt::test::RunRegisteredTests(argc, argv);
}

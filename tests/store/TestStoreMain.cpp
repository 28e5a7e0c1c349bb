#include "support/MultiTestMain.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return qvt::test::RunRegisteredTests(argc, argv);
}

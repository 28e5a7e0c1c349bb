// The baseline: a QtCore program that reads the same file and ends.

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QFile file(QCoreApplication::arguments().value(1));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  return file.readAll().isEmpty() ? 1 : 0;
}

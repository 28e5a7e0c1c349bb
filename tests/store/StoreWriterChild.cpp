// Records one run of N rows through the recorder, says "written K" after each
// row is in, then waits to be killed. Used by the store tests.

#include "cli/StderrDialogs.h"
#include "StoreFixture.h"
#include "store/StoreRecorder.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  qvt::cli::StderrDialogs dialogs;
  qvt::StoreRecorder recorder(QString::fromLocal8Bit(argv[1]), dialogs, QStringLiteral("Warning"));
  recorder.RunStarted(qvt::test::SampleOpening());
  const int rows = std::atoi(argv[2]);
  std::printf("written 0\n");
  for (int record = 1; record <= rows; ++record) {
    recorder.RowFinished(qvt::test::SampleRow(record));
    std::printf("written %d\n", record);
    std::fflush(stdout);
  }
  std::fflush(stdout);
  for (;;) QThread::sleep(1);
}

// One station of a shared server, recording through the station's journal
// chain: one run of N rows under its own host name into its own store file,
// which its forwarder sends on.
//   store_station_child RESULT_FOLDER SERVER_URL ROWS HOST forward|hang
// (the station's file is RESULT_FOLDER/qvt-results.sqlite)
// "forward": exits 0 once the server has everything; "hang": says
// "written K" after each row and waits to be killed.

#include "cli/StderrDialogs.h"
#include "StoreFixture.h"
#include "recording/RecordingChain.h"
#include "store/SqlResultStore.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const bool hang = QByteArray(argv[5]) == "hang";
  qvt::cli::StderrDialogs dialogs;
  qvt::RecordingChain chain(QString::fromLocal8Bit(argv[2]), folder, dialogs, QStringLiteral("Warning"));
  QObject::connect(chain.Forwarder(), &qvt::StoreForwarder::problem,
                   [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
  chain.StartForwarding();
  qvt::StoreRecorder& recorder = *chain.Recorder();
  qvt::RunOpening opening = qvt::test::SampleOpening();
  opening.station.hostName = QString::fromLocal8Bit(argv[4]);
  recorder.RunStarted(opening);
  const int rows = std::atoi(argv[3]);
  std::printf("written 0\n");
  for (int record = 1; record <= rows; ++record) {
    recorder.RowFinished(qvt::test::SampleRow(record));
    std::printf("written %d\n", record);
    std::fflush(stdout);
  }
  if (hang) {
    for (;;) QThread::sleep(1);
  }
  recorder.RunEnded({qvt::RunVerdict::Pass, QDateTime::currentDateTimeUtc()});
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* store = dynamic_cast<qvt::SqlResultStore*>(recorder.Store());
    qvt::StoreStatus status;
    if (store && store->NextForwardItems(1, &status).empty() && status.ok) app.quit();
  });
  poll.start(20);
  QTimer::singleShot(120000, &app, [&] { app.exit(3); });
  return app.exec();
}

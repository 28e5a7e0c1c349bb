#pragma once
// The window's part of the production line, in force only where the station
// policy sets it up: a part number (or a label holding part number and
// serial) scanned into the DUT entry selects the product's procedure, which
// is loaded with read-back; then the serial is asked for. At Start the
// attempts of the device are counted and a device over the policy's limit
// is refused; the run is put on record with its part number, the user's
// id, its attempt and whether it is an engineer's run.

#include "access/ScanToTest.h"
#include "common/Dialogs.h"
#include "run/RunJournal.h"
#include "run/RunRecord.h"
#include "station/VerifiedProcedureMark.h"
#include "store/ResultStore.h"

#include <QObject>

#include <functional>

class QLabel;

namespace qvt {

class DeviceEntries;
class TestStatusPage;

struct LineWiring {
  const StationPolicy* policy = nullptr;
  Dialogs* dialogs = nullptr;
  QString caption;
  TestStatusPage* page = nullptr;
  QLabel* statusLabel = nullptr;  // in the status bar; shown by the line only
  // Why nothing may be selected now (a load or a test under way, unsaved
  // changes in the designer); empty when a scan may select.
  std::function<QString()> selectionRefusal;
  // Opens the procedure file into the designer; false when it cannot be (said).
  std::function<bool(const QString& path)> openProcedure;
  // "Loading" as the designer's button does it, the release check first;
  // `done` hears whether the procedure was loaded and read back.
  std::function<void(std::function<void(bool loaded)> done)> loadProcedure;
  // The same procedure is still verified in the instrument: the release
  // check as "Loading" does it, and the procedure taken as loaded, with
  // nothing sent. False when the check refuses.
  std::function<bool()> takeAsLoaded;
  // The SHA-256 of the file the designer holds (empty: none, or changed),
  // and the connected instrument's serial.
  std::function<QByteArray()> openedFileSha256;
  std::function<QString()> openedFilePath;
  std::function<QString()> instrumentSerial;
  // The runs of the device (of the part, when known) that gave a verdict
  // so far, at every station of the store; `status` not ok when a store
  // could not be read (the count is then of what could be).
  std::function<int(const QString& partNumber, const QString& dutSerial, StoreStatus* status)> attemptsSoFar;
  std::function<QString()> userId;       // the logged-in user's; empty without named users
  std::function<bool()> engineerMode;    // an engineer's or admin's session, or the lock's engineer mode
};

class StationLine final : public QObject, public RunJournal {
  Q_OBJECT
 public:
  explicit StationLine(LineWiring wiring, QObject* parent = nullptr);

  // Enter in the DUT entry; true when the scan was the line's to take.
  bool TakeDutScan();
  // Refused Start (said by the caller): with products, no serial was
  // scanned since the last run ended; the device has had its attempts.
  QString StartRefusal();
  // The line's fields of a run that starts now.
  void FillOpening(RunOpening& opening);
  // RunJournal: a run ended, so the next scan is a part number again.
  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow&) override {}
  void RunEnded(const RunClosing& closing) override;

  const ScanToTestFlow& Flow() const { return flow_; }
  // What the line's tap hears: any write outside a run, and any opening or
  // closing of the line, forget the verified procedure.
  VerifiedProcedureMark& Verified() { return verified_; }

 private:
  void Select(const ScanToTestFlow::Step& step);
  void SerialScanned(const QString& serial);
  void Say(const QString& text);
  int AttemptOf(const QString& partNumber, const QString& dutSerial, QString* fault);
  // The part number of the product whose file the designer still holds as
  // it was scanned; empty otherwise.
  QString PartOf(const QString& openedPath, const QByteArray& openedSha256) const;

  LineWiring wiring_;
  ScanToTestFlow flow_;
  VerifiedProcedureMark verified_;
  QString partNumber_;   // of the procedure loaded by a scan
  QString productFile_;  // that procedure's file
  // The serial scanned since the last run ended; a Start needs one, so a
  // device is never put on record under the one tested before it.
  QString scannedSerial_;
  QString runningSerial_;      // of the run under way, which a scan must not replace
  bool scanRefusedInRun_ = false;
  bool selecting_ = false;
};

}  // namespace qvt

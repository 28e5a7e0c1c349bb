/*
 * Carries a scan from the DUT entry to a started run. TakeDutScan asks flow_ what the scan means,
 * Select opens the product's file and loads it or finds it still verified, and SerialScanned then
 * leaves the entry ready for Start. StartRefusal compares the entry with scannedSerial_, and
 * FillOpening and StartRefusal both find the part through PartOf. RunStarted and RunEnded bracket
 * a run: between them scans are turned away, and afterwards a serial has to be scanned afresh.
 */
#include "app/StationLine.h"

#include "run_ui/DeviceEntries.h"
#include "run_ui/TestStatusPage.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qvt {

// The policy is dereferenced here and again at each scan, so it must be set and must outlive the
// line. flow_ reads it from wiring_, as the parameter has been moved from by then; this needs
// wiring_ declared before flow_ in the class.
StationLine::StationLine(LineWiring wiring, QObject* parent)
    : QObject(parent), wiring_(std::move(wiring)), flow_(*wiring_.policy) {
  if (ScansToTest(*wiring_.policy)) {
    wiring_.page->Device->DutEdit->setPlaceholderText(QStringLiteral("part number or label"));
    Say(QStringLiteral("Scan a part number"));
  }
}

// The label is optional, so the line also works without a status bar. An empty text hides it.
void StationLine::Say(const QString& text) {
  if (!wiring_.statusLabel) return;
  wiring_.statusLabel->setText(text);
  wiring_.statusLabel->setVisible(!text.isEmpty());
}

// The checks go from run to load to flow: flow_ hears a scan only when neither a run nor a load is
// under way, so a refused scan does not move it on.
bool StationLine::TakeDutScan() {
  if (!ScansToTest(*wiring_.policy)) return false;
  QLineEdit* entry = wiring_.page->Device->DutEdit;
  // The entry keeps the serial of the device under test, and no box comes
  // up while a test may have to be stopped: the line says it.
  if (wiring_.page->IsRunning()) {
    // The scan has already overwritten the entry, so the serial kept by RunStarted is put back.
    entry->setText(runningSerial_);
    scanRefusedInRun_ = true;
    Say(QStringLiteral("A test is under way: the scan was not taken. Scan it again after the test."));
    return true;
  }
  // Covers the time between loadProcedure and its callback; a second selection then would replace
  // the part while the first load still has to report.
  if (selecting_) {
    entry->clear();
    Say(QStringLiteral("A procedure is being loaded: the scan was not taken. Scan it again once it is loaded."));
    return true;
  }
  const ScanToTestFlow::Step step = flow_.Take(entry->text());
  switch (step.action) {
    case ScanToTestFlow::Action::Refuse:
      entry->clear();
      wiring_.dialogs->ShowWarning(step.message, wiring_.caption);
      entry->setFocus();
      break;
    case ScanToTestFlow::Action::AskPart:
      // With no scanned serial StartRefusal refuses, until a new one is taken.
      scannedSerial_.clear();
      entry->clear();
      Say(QStringLiteral("Scan a part number"));
      break;
    case ScanToTestFlow::Action::TakeSerial:
      SerialScanned(step.serial);
      break;
    case ScanToTestFlow::Action::SelectProduct:
      Select(step);
      break;
  }
  return true;
}

// Either ends at once with the product taken from the verified mark, or leaves the rest to the
// callback of loadProcedure. The part is set and flow_ told of it only after the procedure counts
// as loaded.
void StationLine::Select(const ScanToTestFlow::Step& step) {
  QLineEdit* entry = wiring_.page->Device->DutEdit;
  entry->clear();
  // Asked before any state changes, so a refused selection leaves the earlier part in place.
  if (const QString refusal = wiring_.selectionRefusal(); !refusal.isEmpty()) {
    wiring_.dialogs->ShowWarning(refusal, wiring_.caption);
    entry->setFocus();
    return;
  }
  // The old product is forgotten before the new file is opened; if opening or loading fails, no
  // run can be recorded under a part whose procedure was replaced.
  flow_.AwaitPart();
  partNumber_.clear();
  productFile_.clear();
  scannedSerial_.clear();
  if (!wiring_.openProcedure(step.product.procedureFile)) {
    Say(QStringLiteral("Scan a part number"));
    entry->setFocus();
    return;
  }
  // File hash and instrument are read before the load and go into the callback by value, so the
  // mark names what was sent even if either changes meanwhile.
  const QByteArray fileSha = wiring_.openedFileSha256();
  const QString instrument = wiring_.instrumentSerial();
  const QString shownFile = QDir::toNativeSeparators(step.product.procedureFile);
  if (verified_.Holds(fileSha, instrument)) {
    if (!wiring_.takeAsLoaded()) {
      Say(QStringLiteral("Part %1: the procedure was not loaded; scan a part number").arg(step.partNumber));
      entry->setFocus();
      return;
    }
    partNumber_ = step.partNumber;
    productFile_ = step.product.procedureFile;
    flow_.ProductLoaded(step.partNumber);
    Say(QStringLiteral("Part %1: %2 is in the instrument as verified, nothing written since: not loaded again")
            .arg(step.partNumber, shownFile));
    // A label can hold part and serial together; the serial is then taken in the same scan.
    if (!step.serial.isEmpty()) {
      SerialScanned(step.serial);
      return;
    }
    entry->setFocus();
    return;
  }
  // Set before the call, since a callback that comes at once would otherwise clear the flag first
  // and leave it set for good. The callback must come on failure too, and while this object still
  // exists.
  selecting_ = true;
  Say(QStringLiteral("Part %1: loading %2").arg(step.partNumber, shownFile));
  wiring_.loadProcedure([this, step, fileSha, instrument](bool loaded) {
    selecting_ = false;
    QLineEdit* entry = wiring_.page->Device->DutEdit;
    if (!loaded) {
      Say(QStringLiteral("Part %1: the procedure was not loaded; scan a part number").arg(step.partNumber));
      entry->setFocus();
      return;
    }
    verified_.Verified(fileSha, instrument);
    partNumber_ = step.partNumber;
    productFile_ = step.product.procedureFile;
    flow_.ProductLoaded(step.partNumber);
    if (!step.serial.isEmpty()) {
      SerialScanned(step.serial);
      return;
    }
    Say(QStringLiteral("Part %1 loaded: scan the serial").arg(step.partNumber));
    entry->setFocus();
  });
}

// The serial is read back through DutSerial, the same way StartRefusal reads it, so both sides of
// that comparison have the same form. It must be stored before the Start button is clicked.
void StationLine::SerialScanned(const QString& serial) {
  DeviceEntries* device = wiring_.page->Device;
  device->DutEdit->setText(serial);
  scannedSerial_ = device->DutSerial();
  // A skipped load stays said until the run starts.
  if (!wiring_.statusLabel || !wiring_.statusLabel->text().contains(QStringLiteral("not loaded again")))
    Say(QStringLiteral("Part %1, DUT %2").arg(flow_.PartNumber(), serial));
  if (wiring_.policy->startAfterSerialScan) {
    wiring_.page->StartBtn->click();
    return;
  }
  wiring_.page->StartBtn->setFocus();
}

// Gives 0 when the serial is blank or the count failed; only the second sets the fault, which must
// not be null.
int StationLine::AttemptOf(const QString& partNumber, const QString& dutSerial, QString* fault) {
  if (dutSerial.trimmed().isEmpty()) return 0;
  const QString serial = dutSerial.trimmed();
  // Starts as failed, so a missing attemptsSoFar, or one that leaves the status alone, counts as a
  // fault and not as zero attempts.
  StoreStatus status = StoreStatus::Failed(
      StoreFault::CannotOpen,
      QStringLiteral("The result store cannot be used: the attempts of DUT %1 cannot be counted.").arg(serial));
  const int before = wiring_.attemptsSoFar ? wiring_.attemptsSoFar(partNumber, serial, &status) : 0;
  if (!status.ok) {
    *fault = status.message;
    return 0;
  }
  return NextAttempt(dutSerial, before);
}

// An empty hash means the designer holds no file or a changed one. After an edit to the product's
// file the path still matches, but no part is given.
QString StationLine::PartOf(const QString& openedPath, const QByteArray& openedSha256) const {
  if (partNumber_.isEmpty() || openedPath != productFile_ || openedSha256.isEmpty()) return {};
  return partNumber_;
}

// An empty result lets Start go on.
QString StationLine::StartRefusal() {
  const QString serial = wiring_.page->Device->DutSerial();
  if (ScansToTest(*wiring_.policy) && (scannedSerial_.isEmpty() || serial != scannedSerial_))
    return flow_.AwaitsSerial() ? QStringLiteral("Scan the serial of the device before Start.")
                                : QStringLiteral("Scan the part number, then the serial of the device before Start.");
  // A limit of 0 or less means no limit, and the store is then not asked.
  if (wiring_.policy->maxAttempts <= 0) return {};
  const QString part = PartOf(wiring_.openedFilePath ? wiring_.openedFilePath() : QString(),
                              wiring_.openedFileSha256 ? wiring_.openedFileSha256() : QByteArray());
  QString fault;
  const int attempt = AttemptOf(part, serial, &fault);
  // A limit that cannot be checked is not passed over silently.
  if (!fault.isEmpty()) return fault;
  return AttemptRefusal(*wiring_.policy, serial, attempt);
}

// The procedure and the DUT serial must already be in the opening, and the part comes before the
// attempt, which is counted for it.
void StationLine::FillOpening(RunOpening& opening) {
  // Only while the designer still holds the product's file as it was scanned.
  opening.partNumber = PartOf(opening.procedure.filePath, opening.procedure.fileSha256Hex);
  QString fault;
  opening.attempt = AttemptOf(opening.partNumber, opening.dutSerial, &fault);
  if (wiring_.userId) opening.operatorId = wiring_.userId();
  if (wiring_.engineerMode) opening.engineering = wiring_.engineerMode();
}

void StationLine::RunStarted(const RunOpening& opening) { runningSerial_ = opening.dutSerial; }

// partNumber_ and the verified mark are kept, so scanning the same part again can skip the load.
void StationLine::RunEnded(const RunClosing&) {
  runningSerial_.clear();
  // The next device is scanned, never taken as the one just tested.
  scannedSerial_.clear();
  if (!ScansToTest(*wiring_.policy)) return;
  flow_.AwaitPart();
  Say(scanRefusedInRun_ ? QStringLiteral("Scan a part number: the scan during the test was not taken, scan the "
                                         "next device again")
                        : QStringLiteral("Scan a part number"));
  scanRefusedInRun_ = false;
}

}  // namespace qvt

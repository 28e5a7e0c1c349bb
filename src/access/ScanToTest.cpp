/*
 * Turns scans at the DUT entry into steps for the caller and decides whether a device may be
 * tested once more. ScanToTestFlow keeps one piece of changing state, the loaded part number:
 * empty means a part is awaited, set means a serial is. Take only proposes a product; the caller
 * loads it and then calls ProductLoaded, or AwaitPart when the load fails or the run ends.
 */
#include "access/ScanToTest.h"

namespace qvt {

bool ScansToTest(const StationPolicy& policy) { return !policy.products.empty(); }

bool LineSetUp(const StationPolicy& policy) { return ScansToTest(policy) || policy.maxAttempts > 0; }

ProductChoice ChooseProduct(const StationPolicy& policy, const QString& partNumber) {
  ProductChoice choice;
  if (partNumber.trimmed().isEmpty()) {
    choice.refusal = QStringLiteral("No part number was scanned: nothing was loaded.");
    return choice;
  }
  choice.product = MatchProduct(policy.products, partNumber.trimmed());
  if (!choice.product)
    choice.refusal = QStringLiteral("Part number \"%1\" is not in this station's product table: nothing was loaded.")
                         .arg(partNumber.trimmed());
  return choice;
}

// A run without a serial is attempt 0, which AttemptRefusal lets through under any limit.
int NextAttempt(const QString& dutSerial, int verdictRunsSoFar) {
  return dutSerial.trimmed().isEmpty() ? 0 : verdictRunsSoFar + 1;
}

QString AttemptRefusal(const StationPolicy& policy, const QString& dutSerial, int attempt) {
  // With a limit of 3 and 3 verdicts so far the new run is attempt 4 and is refused; attempt 3
  // still passes.
  if (policy.maxAttempts <= 0 || attempt <= policy.maxAttempts) return {};
  const int had = attempt - 1;
  return QStringLiteral("DUT %1 has had %2 %3; this station allows at most %4 per device. It is not tested again.")
      .arg(dutSerial.trimmed())
      .arg(had)
      .arg(had == 1 ? QStringLiteral("attempt") : QStringLiteral("attempts"))
      .arg(policy.maxAttempts);
}

// The policy is held by reference and must outlive the flow. The split is read once, here; a text
// that does not parse means no split.
ScanToTestFlow::ScanToTestFlow(const StationPolicy& policy)
    : policy_(policy), split_(ParseLabelSplit(policy.labelSplit).value_or(LabelSplit{})) {}

ScanToTestFlow::Step ScanToTestFlow::Take(const QString& scan) {
  Step step;
  const ScannedLabel label = SplitLabel(scan, split_);
  const bool wholeLabel = !label.partNumber.isEmpty() && !label.serial.isEmpty();
  // A whole label is let past even while a serial is awaited, so it can select another product
  // directly.
  if (AwaitsSerial() && !wholeLabel) {
    step.action = label.partNumber.isEmpty() ? Action::AskPart : Action::TakeSerial;
    step.partNumber = partNumber_;
    // A scan of one field comes back from SplitLabel as the part number; here that field is the
    // serial.
    step.serial = label.partNumber;
    if (step.action == Action::AskPart) partNumber_.clear();
    return step;
  }
  const ProductChoice choice = ChooseProduct(policy_, label.partNumber);
  // The action stays at its default, Refuse, and a part number already loaded is kept.
  if (!choice.product) {
    step.message = choice.refusal;
    return step;
  }
  step.action = Action::SelectProduct;
  step.product = *choice.product;
  step.partNumber = label.partNumber;
  step.serial = label.serial;
  return step;
}

void ScanToTestFlow::ProductLoaded(const QString& partNumber) { partNumber_ = partNumber; }

void ScanToTestFlow::AwaitPart() { partNumber_.clear(); }

}  // namespace qvt

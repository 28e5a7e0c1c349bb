#pragma once
// The line's rules at a Start, the same for the window and qvt-run: which
// product's procedure a part number selects, and whether a device may be
// tested once more. Pure.

#include "access/StationPolicy.h"

#include <QString>

namespace qvt {

// Products are set up: the DUT entry takes part numbers and labels.
bool ScansToTest(const StationPolicy& policy);
// Anything of the line's set-up is in force (products or an attempt limit):
// the counters show the yield per device.
bool LineSetUp(const StationPolicy& policy);

struct ProductChoice {
  const ProductEntry* product = nullptr;  // of the policy given
  QString refusal;                        // non-empty: nothing is loaded, nothing sent
};
ProductChoice ChooseProduct(const StationPolicy& policy, const QString& partNumber);

// The attempt a new run of a device is: the runs of its serial that gave a
// verdict on it so far, plus one; 0 for a run without a serial.
int NextAttempt(const QString& dutSerial, int verdictRunsSoFar);
// Non-empty when the policy's most attempts would be exceeded by `attempt`.
QString AttemptRefusal(const StationPolicy& policy, const QString& dutSerial, int attempt);

// What the DUT entry does with a scan at a station with products: a part
// number (or a whole label) selects a product, and once its procedure is
// loaded the next scan is the serial. An empty Enter while a serial is
// awaited goes back to the part number.
class ScanToTestFlow {
 public:
  enum class Action {
    Refuse,         // `message` says why; nothing is loaded or sent
    SelectProduct,  // load `product`'s procedure; `serial` is set when the label held it
    TakeSerial,     // `serial` is the device's
    AskPart,        // back to waiting for a part number
  };
  struct Step {
    Action action = Action::Refuse;
    QString message;
    ProductEntry product;
    QString partNumber;
    QString serial;
  };

  explicit ScanToTestFlow(const StationPolicy& policy);

  Step Take(const QString& scan);
  // The selected product's procedure is loaded: the serial comes next.
  void ProductLoaded(const QString& partNumber);
  // A run ended, or the load failed: the next scan is a part number again.
  void AwaitPart();
  bool AwaitsSerial() const { return !partNumber_.isEmpty(); }
  QString PartNumber() const { return partNumber_; }

 private:
  const StationPolicy& policy_;
  LabelSplit split_;
  QString partNumber_;  // of the loaded product; empty while a part is awaited
};

}  // namespace qvt

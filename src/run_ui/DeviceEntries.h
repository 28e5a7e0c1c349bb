#pragma once
// The "DUT" and "Operator" entries of the test page: which device is tested
// and by whom. A barcode scanner types the serial number and Enter.

#include <QGroupBox>

class QLineEdit;

namespace qvt {

inline constexpr int kMaxDutSerialLength = 64;

class DeviceEntries final : public QGroupBox {
  Q_OBJECT
 public:
  explicit DeviceEntries(QWidget* parent = nullptr);

  QString DutSerial() const;     // trimmed
  QString OperatorName() const;  // trimmed
  // Ready for the next device: the serial emptied and the cursor in it.
  void ClearDutSerial();
  // Ready for the next scan with the last serial kept: the cursor in the
  // entry and its whole text selected, so the scan replaces it.
  void SelectDutSerial();

  QLineEdit* DutEdit = nullptr;
  QLineEdit* OperatorEdit = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // Enter in the serial entry (the end of a scan).
  void DutSerialEntered();
};

}  // namespace qvt

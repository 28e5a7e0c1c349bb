/*
 * Declares a panel that keeps the port and baud choice in its widgets alone: the getters read the
 * current selection and the setters change it, with no copy to keep in step.
 */
#pragma once
// The "Serial Port Setting" overlay: port number and baud rate.

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace qvt {

class ComPortPanel : public QFrame {
  Q_OBJECT
 public:
  explicit ComPortPanel(QWidget* parent = nullptr);

  int PortNumber() const { return SetComPort->currentIndex() + 1; }
  // The id is -1 when no button is checked.
  int BaudIndex() const { return BaudRate->checkedId(); }
  void SetPortNumber(int portNumber);
  void SetBaudIndex(int index);

  QComboBox* SetComPort;
  QButtonGroup* BaudRate;
  QPushButton* SetComPortOkBtn;
  QPushButton* SetComPortCancelBtn;

 signals:
  void OkClicked();
  void CancelClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowDevice();
  QLabel* deviceLabel_;
};

}  // namespace qvt

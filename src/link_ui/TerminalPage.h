#pragma once
// The raw terminal of the hidden "Demo" page: any line typed is written to
// the port as it stands, and whatever the port holds can be looked at.

#include "common/FormState.h"
#include "link/CommandChannel.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qvt {

class TerminalPage final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAfterSendMs = 100;

  TerminalPage(CommandChannel& channel, FormState& state, QWidget* parent = nullptr);

  // The run control's receive handler echoes its buffer here whenever it has
  // completed a line: the memo then shows exactly RxBuffer.
  void ShowRxBuffer(const QByteArray& rxBuffer);

 private:
  void VrShadowButton1Click();  // Send
  void VrShadowButton2Click();  // Receive
  void VrShadowButton4Click();  // Clear

  CommandChannel& channel_;
  FormState& state_;
  QLineEdit* SendEdit = nullptr;
  QPlainTextEdit* ReceiveMemo = nullptr;
};

}  // namespace qvt

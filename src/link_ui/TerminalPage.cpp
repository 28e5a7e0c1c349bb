/*
 * Gives direct access to the serial line: Send writes the typed line, Receive shows the bytes that
 * have arrived, and Clear empties the memo and the shared receive state. It goes through the
 * command channel's line and pacer but past its command handling. RxBuffer and LastCommand belong
 * to the shared form state, so the buttons here also change what other users of that state see.
 */
#include "link_ui/TerminalPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace qvt {

namespace {

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// One Send writes one command line: a pasted text with line breaks would
// otherwise send several commands the edit shows as one.
QByteArray FirstLineOf(const QString& text) {
  // "A\r\nB" is cut at index 1 and gives "A". Text that starts with a line break gives an empty
  // line.
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  // Characters outside Latin-1 cannot be represented and do not reach the port as typed.
  return (end < 0 ? text : text.left(end)).toLatin1();
}

}  // namespace

TerminalPage::TerminalPage(CommandChannel& channel, FormState& state, QWidget* parent)
    : QWidget(parent), channel_(channel), state_(state) {
  setObjectName(QStringLiteral("TabSheet1"));
  SendEdit = new QLineEdit(this);
  SendEdit->setObjectName(QStringLiteral("SendEdit"));
  ReceiveMemo = new QPlainTextEdit(this);
  ReceiveMemo->setObjectName(QStringLiteral("ReceiveMemo"));
  ReceiveMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* send = MakeButton(QStringLiteral("VrShadowButton1"), QStringLiteral("Send"), this);
  auto* receive = MakeButton(QStringLiteral("VrShadowButton2"), QStringLiteral("Receive"), this);
  auto* clear = MakeButton(QStringLiteral("VrShadowButton4"), QStringLiteral("Clear"), this);

  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(new QLabel(QStringLiteral("Send Text :"), this));
  sendRow->addWidget(SendEdit, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(send);
  buttons->addWidget(receive);
  buttons->addWidget(clear);
  buttons->addStretch();
  auto* layout = new QGridLayout(this);
  layout->addLayout(sendRow, 0, 0);
  layout->addWidget(ReceiveMemo, 1, 0);
  layout->addLayout(buttons, 2, 0);

  connect(send, &QPushButton::clicked, this, &TerminalPage::VrShadowButton1Click);
  connect(receive, &QPushButton::clicked, this, &TerminalPage::VrShadowButton2Click);
  connect(clear, &QPushButton::clicked, this, &TerminalPage::VrShadowButton4Click);
}

void TerminalPage::VrShadowButton1Click() {
  // Raw on purpose: no discard of pending input, no LastCommand, no off-line
  // check (a closed port simply writes nothing).
  channel_.Line().Write(FirstLineOf(SendEdit->text()) + '\n');
  channel_.PacerInUse().Sleep(kAfterSendMs);
}

void TerminalPage::VrShadowButton2Click() {
  // Latin-1 maps each byte to one character, so any byte can be shown. The new text replaces the
  // old, and with nothing waiting the memo ends up empty.
  ReceiveMemo->setPlainText(QString::fromLatin1(channel_.Line().ReadAvailable()));
  // The bytes just read went to the memo and not into RxBuffer; a part of a line collected there
  // earlier would have lost its continuation.
  state_.RxBuffer.clear();
}

void TerminalPage::VrShadowButton4Click() {
  // Text in the send edit and bytes not yet read from the port are left alone.
  state_.RxBuffer.clear();
  state_.LastCommand.clear();
  ReceiveMemo->clear();
}

void TerminalPage::ShowRxBuffer(const QByteArray& rxBuffer) {
  ReceiveMemo->setPlainText(QString::fromLatin1(rxBuffer));
}

}  // namespace qvt

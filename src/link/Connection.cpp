/*
 * Finds out which instrument answers on an open port and prepares it for use. The identity is
 * asked for until a reply comes or the tries run out, then parsed and matched against the accepted
 * models. Only a match fills in the identity fields and sends the two set-up exchanges; a failure
 * to identify warns, calls goOffline and returns an unconnected outcome.
 */
#include "link/Connection.h"

#include <algorithm>
#include <array>

namespace qvt {

namespace {
constexpr int kMaxIdentificationRetries = 3;  // attempts > 3 gives up: five in all
constexpr std::array<int, 5> kBaudRates{9600, 19200, 38400, 57600, 115200};

QByteArray AskIdentity(CommandChannel& channel) {
  // Both commands take the fixed 150 ms sleep in either pacing, so one ask on an open port waits
  // about 300 ms. Each write first discards unread input, so a late reply to the previous ask is
  // not read as this one's.
  channel.SendCommand("*CLS");
  channel.SendCommand("*IDN?");
  return channel.ReadReply();
}
}  // namespace

int BaudRateForIndex(int baudIndex) {
  if (baudIndex < 0 || baudIndex >= static_cast<int>(kBaudRates.size())) return 0;
  return kBaudRates[static_cast<size_t>(baudIndex)];
}

bool IsOfferedBaudRate(int baud) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

ConnectOutcome ConnectInstrument(CommandChannel& channel, FormState& state, Dialogs& dialogs,
                                 const std::function<void()>& goOffline) {
  QByteArray reply = AskIdentity(channel);
  int attempts = 0;
  // With a silent instrument, attempts of 0 to 3 each ask again and 4 gives up.
  while (reply.isEmpty()) {
    // A port that closed under us cannot answer either: stop asking at once.
    if (attempts > kMaxIdentificationRetries || !channel.Line().IsOpen()) {
      dialogs.ShowWarning(channel.OfflineMessage(), state.MsgCaption);
      goOffline();
      return {};
    }
    ++attempts;
    reply = AskIdentity(channel);
  }

  const Identity id = ParseIdentification(reply);
  const AcceptedModel* model = FindAcceptedModel(id.model);
  if (!model) {
    dialogs.ShowWarning(kUnsupportedModelMessage, state.MsgCaption);
    goOffline();
    return {};
  }
  // Firmware exactly at the threshold already has the extended range.
  state.FwExtendedRange = id.firmwareNumber >= model->firmwareThreshold;
  // Set before the exchanges below, because their off-line warning takes the model's name from
  // here.
  state.ModelName = id.model;
  state.SerialNo = id.serialNo;
  state.FwVersion = id.firmwareText;

  channel.SetAndVerify("TEST:RET ON", "TEST:RET?", "ON");
  channel.SetAndVerify("MAIN:FUNC MANU", "MAIN:FUNC?", "MANU MODE");
  return {true, model};
}

QString ConnectionStatusText(int portNumber, int baudIndex, const FormState& state) {
  const int rate = BaudRateForIndex(baudIndex);
  return QStringLiteral("  Com Port: ") + QString::number(portNumber) +
         QStringLiteral("  /  Baud Rate: ") + (rate ? QString::number(rate) : QString()) +
         QStringLiteral("  /  Serial No: ") + QString::fromLatin1(state.SerialNo) +
         QStringLiteral("  /  FW Version: ") + QString::fromLatin1(state.FwVersion);
}

}  // namespace qvt

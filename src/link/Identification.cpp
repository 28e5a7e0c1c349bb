/*
 * Splits the instrument's comma-separated reply into an Identity and looks models up in a constant
 * table. ParseIdentification stops at a missing comma and leaves the remaining fields at their
 * defaults, so a broken reply gives a partial Identity, not an error. Its trimmed, upper-case
 * model is the form FindAcceptedModel needs.
 */
#include "link/Identification.h"

#include "common/TextUtils.h"

#include <array>

namespace qvt {

const QString kUnsupportedModelMessage = QStringLiteral(
    "The Software for QVT-4101,QVT-4102,QVT-4103,QVT-4104,\n"
    "                                QVT-4203,QVT-4204,                  \n"
    "                                QVT-4201B,QVT-4202B,QVT-4203B. !");

namespace {

const LabelPlacement kAcOnly{QStringLiteral("AC Withstanding Voltage"), 716, 30};
const LabelPlacement kAcDcSingle{QStringLiteral("AC / DC Withstanding Voltage"), 716, 30};
const LabelPlacement kAcDcUpper{QStringLiteral("AC / DC Withstanding Voltage"), 716, 22};
const LabelPlacement kIr{QStringLiteral("Insulation Resistance"), 716, 44};
const LabelPlacement kIrGb{QStringLiteral("Insulation Resistance / Ground Bond"), 716, 44};
const LabelPlacement kTester{QStringLiteral("Tester"), 982, 30};
const LabelPlacement kUnchanged{};

// The rows copy the placements above at start-up, so those must stay defined first. The array size
// must match the rows: a missing row would leave an entry with a null name.
const std::array<AcceptedModel, 9> kAcceptedModels{{
    {"QVT-4101", 3.02, kAcOnly, std::nullopt, kUnchanged},
    {"QVT-4102", 3.02, kAcDcSingle, std::nullopt, kUnchanged},
    {"QVT-4103", 3.02, kAcDcUpper, kIr, kTester},
    {"QVT-4104", 3.02, kAcDcUpper, kIrGb, kTester},
    {"QVT-4203", 2.02, kAcDcUpper, kIr, kTester},
    {"QVT-4204", 2.02, kAcDcUpper, kIrGb, kTester},
    {"QVT-4201B", 2.02, kAcOnly, std::nullopt, kUnchanged},
    {"QVT-4202B", 2.02, kAcDcSingle, std::nullopt, kUnchanged},
    {"QVT-4203B", 2.02, kAcDcUpper, kIr, kTester},
}};

}  // namespace

Identity ParseIdentification(const QByteArray& reply) {
  Identity id;
  const int p1 = static_cast<int>(reply.indexOf(',')) + 1;  // 1-based, 0 if absent
  if (p1 == 0) return id;
  id.model = UpperText(TrimText(Substring(reply, 1, p1 - 1)));
  const int p2 = static_cast<int>(reply.indexOf(',', p1)) + 1;
  if (p2 == 0) return id;
  // An empty serial number leaves the firmware text empty too, while the firmware number is still
  // read below.
  if (p2 - p1 - 1 > 0) {
    id.serialNo = Substring(reply, p1 + 1, p2 - p1 - 1);
    id.firmwareText = reply.mid(p2);
  }
  // In "QVT-4103,123,V3.02" p2 is 13, so the four characters from position 15 are "3.02", without
  // the "V".
  QByteArray number = TrimText(Substring(reply, p2 + 2, 4));
  if (!IsNumericText(number)) number = "0";
  double value = 0.0;
  // "1.2.3" passes the digits-and-points test but no conversion: count it as 0
  // rather than letting a malformed reply end the connection attempt.
  if (ParseDecimal(QString::fromLatin1(number), &value)) id.firmwareNumber = value;
  return id;
}

std::span<const AcceptedModel> AcceptedModels() { return kAcceptedModels; }

QStringList AcceptedModelNames() {
  QStringList names;
  for (const AcceptedModel& entry : kAcceptedModels) names << QString::fromLatin1(entry.name);
  return names;
}

// The match is exact and case-sensitive: "QVT-4201" does not find "QVT-4201B".
const AcceptedModel* FindAcceptedModel(const QByteArray& model) {
  for (const AcceptedModel& entry : kAcceptedModels) {
    if (model == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace qvt

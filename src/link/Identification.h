#pragma once
// Reading the instrument's "*IDN?" reply and the table of accepted models.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace qvt {

struct Identity {
  QByteArray model;  // trimmed, upper case
  QByteArray serialNo;
  QByteArray firmwareText;
  double firmwareNumber = 0.0;
};

// Comma-separated: model, serial number, firmware text. The firmware number is
// the four characters starting two positions after the second comma.
Identity ParseIdentification(const QByteArray& reply);

struct LabelPlacement {
  QString caption;  // empty: leave the caption as it is
  int left = 0;
  int top = 0;
};

struct AcceptedModel {
  const char* name;
  double firmwareThreshold;  // FwExtendedRange when the firmware number reaches it
  LabelPlacement label1;
  std::optional<LabelPlacement> label2;  // nullopt: hidden
  LabelPlacement label3;                  // empty caption: unchanged
};

// nullptr for a model outside the series.
const AcceptedModel* FindAcceptedModel(const QByteArray& model);
// Every model of the series, in the catalogue's order.
std::span<const AcceptedModel> AcceptedModels();
// The models of the series in their usual order, e.g. for a message.
QStringList AcceptedModelNames();

extern const QString kUnsupportedModelMessage;

}  // namespace qvt

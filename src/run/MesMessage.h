#pragma once
// What the plant's manufacturing execution system is told of one ended run:
// one JSON object, its layout documented in docs/mes-message.md and checked
// by docs/mes-message.schema.json. Built from the run as it is on record, so
// a message sent after a restart is the one that would have gone at once.

#include "run/RunRecord.h"

#include <QByteArray>
#include <QJsonObject>

namespace qvt {

// Raised whenever a field changes meaning or goes; new optional fields keep it.
inline constexpr int kMesSchemaVersion = 1;
inline constexpr const char* kMesSchemaName = "qvt-4000/run-result";

QJsonObject MesMessage(const StoredRun& run);
// The message as sent: compact UTF-8 JSON.
QByteArray MesMessageBody(const StoredRun& run);

// UTC with milliseconds, as every time in the message: "2026-03-01T08:15:02.125Z".
QString MesTime(const QDateTime& time);

}  // namespace qvt

#pragma once
// qvt-run started as a process by an end-to-end test: how it ended, what it
// printed, and the summary line of --json.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace qvt::test {

struct QvtRunOutcome {
  int exitCode = -1;  // -2: it did not end normally; -1: it did not end in time (then killed)
  QByteArray out;
  QByteArray err;
};

// `input` is all it finds on standard input.
inline QvtRunOutcome RunQvtRunToEnd(const QString& binary, const QStringList& arguments, int timeoutMs,
                                    const QProcessEnvironment& environment = {}, const QByteArray& input = {}) {
  QProcess process;
  if (!environment.isEmpty()) process.setProcessEnvironment(environment);
  process.start(binary, arguments);
  process.write(input);
  process.closeWriteChannel();
  QvtRunOutcome outcome;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return outcome;
  }
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  outcome.out = process.readAllStandardOutput();
  outcome.err = process.readAllStandardError();
  return outcome;
}

// The {"summary": ...} object of --json output; empty when there is none.
inline QJsonObject SummaryOf(const QByteArray& out) {
  for (const QByteArray& line : out.split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.contains(QStringLiteral("summary"))) return object;
  }
  return {};
}

}  // namespace qvt::test

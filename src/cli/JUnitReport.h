#pragma once
// The rows of a run as JUnit XML for a build server: one testsuite for the
// run, one testcase per row (a failed row is a <failure> with its reading and
// limits, a stopped row is <skipped>, a row without a measurement an
// <error>). It follows the run as a journal does; a record given again (a
// held row stopped) replaces the earlier one, so each record is one testcase.

#include "run/RunJournal.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace qvt::cli {

class JUnitReport final : public RunJournal {
 public:
  void RunStarted(const RunOpening& opening) override;
  void RowFinished(const RunRow& row) override;
  void RunEnded(const RunClosing& closing) override;

  // The whole document as it stands (a run cut short gives the rows so far).
  QByteArray Document() const;
  // Replaces `path` only with the complete document; on failure says why.
  bool Write(const QString& path, QString* errorText) const;

 private:
  RunOpening opening_;
  RunClosing closing_;
  std::map<int, RunRow> rows_;  // by record number
};

}  // namespace qvt::cli

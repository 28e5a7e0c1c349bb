/*
 * Writes certificates to PDF, either all runs in one file or one file per run. WriteRunReport
 * draws into a QSaveFile through a PDF writer and painter, and only the final commit puts the
 * result at the target path. WriteRunReportPerRun settles a distinct name for each run and hands
 * the runs over one at a time. Failures come back as a ReportStatus, while characters no font can
 * draw only add a warning.
 */
#include "report/RunReport.h"

#include "report/ReportFileName.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"
#include "run/RecordDigest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>

namespace qvt {

namespace {

QString CannotWrite(const QString& path, const QString& reason) {
  return QStringLiteral("The test report \"%1\" could not be written: %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

QString DocumentTitle(const std::vector<StoredRun>& runs) {
  if (runs.size() == 1)
    return kReportSubtitle + QStringLiteral(", DUT ") + PrintableText(runs.front().opening.dutSerial);
  return kReportSubtitle + QStringLiteral(", %1 runs").arg(runs.size());
}

}  // namespace

ReportStatus WriteRunReport(const QString& path, const std::vector<StoredRun>& runs,
                            const ReportSettings& settings) {
  if (runs.empty()) return ReportStatus::Failed(CannotWrite(path, QStringLiteral("no run was chosen.")));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return ReportStatus::Failed(CannotWrite(path, file.errorString()));
  QStringList undrawable;
  {
    // The writer and painter live only in this block, so both are gone before commit() closes the
    // file they write to.
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setPageLayout(ReportPageLayout(settings));
    writer.setTitle(DocumentTitle(runs));
    writer.setCreator(kReportProgramName);
    // The record as it was certified goes inside the file, so a check
    // against the store can name what differs, not only that something does.
    std::vector<QByteArray> digests;
    for (const StoredRun& run : runs) {
      const QByteArray record = CanonicalRecordText(run);
      // The digest is taken over the very bytes that are attached, so the two can't disagree.
      // Entries follow the order of `runs`: digest i belongs to run i.
      digests.push_back(QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex());
      writer.addFileAttachment(RecordAttachmentName(run.opening.uid), record, QStringLiteral("text/plain"));
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
      file.cancelWriting();
      return ReportStatus::Failed(CannotWrite(path, QStringLiteral("the PDF could not be started.")));
    }
    PaintRunReports(writer, painter, runs, settings, &undrawable, &digests);
    painter.end();
  }
  // A write error during drawing, such as a full disk, also surfaces here: QSaveFile remembers it
  // and commit() then leaves an existing target untouched.
  if (!file.commit()) return ReportStatus::Failed(CannotWrite(path, file.errorString()));
  ReportStatus status = ReportStatus::Ok();
  if (!undrawable.isEmpty())
    status.warning = QStringLiteral("The test report \"%1\" was written, but no installed font can draw some "
                                    "characters of: %2. They print as empty boxes; install a font that has them.")
                         .arg(QDir::toNativeSeparators(path), undrawable.join(QStringLiteral(", ")));
  return status;
}

ReportStatus WriteRunReportPerRun(const QString& folder, const std::vector<StoredRun>& runs,
                                  const ReportSettings& settings, QStringList* written) {
  if (!QDir().mkpath(folder))
    return ReportStatus::Failed(QStringLiteral("The report folder \"%1\" could not be created.")
                                    .arg(QDir::toNativeSeparators(folder)));
  const QDir dir(folder);
  QSet<QString> taken;
  QStringList warnings;
  // An empty `runs` skips the loop and gives Ok with just the folder made, unlike WriteRunReport,
  // which refuses it.
  for (const StoredRun& run : runs) {
    const QString name = ReportFileName(run.opening.dutSerial, run.opening.startedUtc, settings.timeZone);
    QString unique = name;
    // Names are compared in lower case because some file systems treat "A.pdf" and "a.pdf" as one
    // file. Of three runs with the same name, the first keeps it, the second gets number 2, and
    // the third finds 2 taken and gets 3. Files already in the folder are not looked at, so a
    // later batch can replace them.
    for (int n = 2; taken.contains(unique.toLower()); ++n) unique = NumberedReportFileName(name, n);
    taken.insert(unique.toLower());
    const QString path = dir.filePath(unique);
    const ReportStatus status = WriteRunReport(path, {run}, settings);
    // Files finished before the failure stay in the folder.
    if (!status.ok) return status;
    if (!status.warning.isEmpty()) warnings << status.warning;
    if (written) written->append(path);
  }
  ReportStatus status = ReportStatus::Ok();
  status.warning = warnings.join(u'\n');
  return status;
}

}  // namespace qvt

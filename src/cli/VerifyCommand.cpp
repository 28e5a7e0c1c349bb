/*
 * Checks the certificates in a PDF against their stored runs, using poppler's tools as separate
 * programs. RunVerifyCommand settles the store, then takes the file apart three ways: plain text
 * for the ids and digests, attachments for the records, and text in page layout for the fields a
 * reader sees. VerifyOne brings the three together for one certificate, by uid or report id, and
 * prints its verdict. A match needs the stored digest, the visible fields and the attached record
 * to agree; problems that stop the whole command go to stderr instead.
 */
#include "cli/VerifyCommand.h"

#include "access/StationPolicyFile.h"

#include "cli/ExitCodes.h"
#include "cli/StderrDialogs.h"
#include "run/RecordDigest.h"
#include "store/OpenResultStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace qvt::cli {

namespace {

constexpr int kExitMatches = 0;
constexpr int kExitDiffers = 1;
// Milliseconds for one tool run, so 60 s each; verify starts up to three.
constexpr int kToolMillis = 60000;

const QString kUsage = QStringLiteral(
    "Usage: qvt-run verify FILE.pdf [--store URL]\n"
    "Checks each certificate in FILE.pdf against its run in the store (default: $QVT_STORE)\n"
    "and prints \"matches\" or the first difference. Exit 0: all match; 1: one does not.\n");

void Print(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
}

// A poppler tool's output; empty with `error` set when it cannot be run.
std::optional<QByteArray> RunTool(const QString& tool, const QStringList& arguments, QString* error) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) {
#ifdef Q_OS_WIN
    *error = QStringLiteral("verify needs %1 (from a poppler build for Windows) in a folder on PATH; it was not found")
                 .arg(tool);
#else
    *error = QStringLiteral("%1 (poppler-utils) is not installed").arg(tool);
#endif
    return std::nullopt;
  }
  QProcess process;
  process.start(program, arguments);
  // Failing to start, running past the limit, crashing and a non-zero exit all end here. A tool
  // still running is killed when `process` goes out of scope.
  if (!process.waitForFinished(kToolMillis) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    // A file that is no PDF makes the tool complain on every object it
    // tries; its first complaint says enough.
    const QString complaint = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', 0, 0);
    *error = QStringLiteral("the file is no readable PDF (%1: %2)")
                 .arg(tool, complaint.isEmpty() ? QStringLiteral("exit %1").arg(process.exitCode()) : complaint.left(200));
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

// One certificate as printed: `uid` is the last part of `reportId`, and `digest` is lower-case hex
// text, not raw bytes, so it compares directly with toHex().
struct PrintedCertificate {
  QString reportId;
  QString uid;
  QByteArray digest;
};

// What a reader of the page sees: "Report id: <station>/<uid>" and
// "Record SHA-256: <hex>" under each certificate's QR code.
std::vector<PrintedCertificate> PrintedCertificates(const QString& text) {
  // Group 1 is the whole id, group 2 the 32 hex digits after its last slash, group 3 the digest.
  // The station part may itself hold slashes. The two captions must stand on successive lines with
  // only white space between, or the pair is not taken.
  static const QRegularExpression pattern(QStringLiteral(
      "Report id: ([^\\n]*/([0-9a-f]{32}))\\s*\\n\\s*Record SHA-256:\\s*([0-9a-f]{64})"));
  std::vector<PrintedCertificate> found;
  for (auto it = pattern.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    PrintedCertificate certificate{match.captured(1).trimmed(), match.captured(2), match.captured(3).toLatin1()};
    bool seen = false;
    for (const PrintedCertificate& known : found) seen = seen || known.uid == certificate.uid;
    if (!seen) found.push_back(certificate);
  }
  return found;
}

// The canonical record each certificate carries inside the file, by uid;
// used only where its SHA-256 is the one printed.
QHash<QString, QByteArray> EmbeddedRecords(const QString& pdf) {
  QHash<QString, QByteArray> records;
  QTemporaryDir dir;
  QString error;
  // Without pdfdetach or a usable folder the map stays empty; VerifyOne then finds no record
  // attached and never reports a match.
  if (!dir.isValid() ||
      !RunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), dir.path(), pdf},
               &error))
    return records;
  static const QRegularExpression name(QStringLiteral("^record-([0-9a-f]{32})\\.txt$"));
  for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files)) {
    const QRegularExpressionMatch match = name.match(file.fileName());
    QFile in(file.filePath());
    if (match.hasMatch() && in.open(QIODevice::ReadOnly)) records.insert(match.captured(1), in.readAll());
  }
  return records;
}

QString Quoted(const QString& value) { return u'"' + value + u'"'; }

// Takes a copy, as remove() changes the text in place. Comparing without white space makes it
// irrelevant where the page wrapped a value.
QString WithoutSpace(QString text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.remove(space);
}

// The identifying fields a reader sees on a certificate's first page, by
// report id, from the page laid out as printed: the label at the left, its
// value from the column where the report id's value starts, a long value
// wrapped onto the lines below it.
struct PrintedFields {
  QString dutSerial;
  QString operatorName;
  QStringList headWords;  // the words above the report id: the verdict among them
};

// Works page by page; only a page with a report id line yields an entry. That line fixes the value
// column for its page, and the other values are cut by that position.
QHash<QString, PrintedFields> PrintedFieldsById(const QString& layoutText) {
  // Labels of the right-hand column that can share a line with a left-hand value. At least two
  // spaces must come before one, so the same word inside a value after a single space does not cut
  // it.
  static const QRegularExpression rightLabel(QStringLiteral(
      " {2,}(Instrument|Serial number|Firmware|Calibration|Tested with version|Run number)( |$)"));
  QHash<QString, PrintedFields> found;
  for (const QString& page : layoutText.split(u'\f')) {
    const QStringList lines = page.split(u'\n');
    qsizetype idLine = -1;
    // Takes the first such line. The trailing space keeps out the caption "Report id:" under the
    // QR code.
    for (qsizetype i = 0; i < lines.size() && idLine < 0; ++i)
      if (lines[i].startsWith(QLatin1String("Report id "))) idLine = i;
    if (idLine < 0) continue;
    const QString& idText = lines[idLine];
    // "Report id" is 9 characters long, so the search starts just behind it. With ten spaces after
    // the label the value column is 19.
    const qsizetype valueColumn = idText.indexOf(QRegularExpression(QStringLiteral("\\S")), 9);
    if (valueColumn < 0) continue;
    const QString reportId = idText.mid(valueColumn).trimmed();
    PrintedFields fields;
    for (qsizetype i = 0; i < idLine; ++i)
      fields.headWords << lines[i].split(u' ', Qt::SkipEmptyParts);
    const auto valueOf = [&](const QString& label) {
      QString value;
      for (qsizetype i = idLine + 1; i < lines.size(); ++i) {
        // Between label and value column there must be only spaces, so a longer label that merely
        // begins with "Operator" is passed over.
        if (!lines[i].startsWith(label) || !lines[i].mid(label.size(), valueColumn - label.size()).trimmed().isEmpty())
          continue;
        for (qsizetype j = i; j < lines.size(); ++j) {
          // The value goes on while the lines below are blank left of the value column and have
          // text right at it; a new label, an empty line or a deeper indent ends it.
          if (j > i && (!lines[j].left(valueColumn).trimmed().isEmpty() || lines[j].mid(valueColumn, 1).trimmed().isEmpty()))
            break;
          QString part = lines[j].mid(valueColumn);
          // Cuts off the right-hand column: "SN-7    Firmware  2.1" leaves "SN-7".
          const qsizetype right = part.indexOf(rightLabel);
          if (right >= 0) part.truncate(right);
          // The pieces are joined with nothing between them, which is why PrintedDifference
          // compares without white space.
          value += part;
        }
        return value;
      }
      return value;
    };
    fields.dutSerial = valueOf(QStringLiteral("DUT serial number"));
    fields.operatorName = valueOf(QStringLiteral("Operator"));
    // The first page with an id wins; a later page repeating the id line changes nothing.
    if (!found.contains(reportId)) found.insert(reportId, fields);
  }
  return found;
}

// The first printed identifying field that is not the stored run's, or empty.
QString PrintedDifference(const PrintedFields& printed, const StoredRun& run) {
  const RunOpening& o = run.opening;
  if (WithoutSpace(printed.dutSerial) != WithoutSpace(o.dutSerial))
    return QStringLiteral("DUT serial number: the certificate prints %1, the store has %2")
        .arg(Quoted(printed.dutSerial.simplified()), Quoted(o.dutSerial));
  if (WithoutSpace(printed.operatorName) != WithoutSpace(o.operatorName))
    return QStringLiteral("Operator: the certificate prints %1, the store has %2")
        .arg(Quoted(printed.operatorName.simplified()), Quoted(o.operatorName));
  const QString verdict =
      run.closing.verdict == RunVerdict::Incomplete ? QStringLiteral("PROVISIONAL") : RunVerdictText(run.closing.verdict);
  // A whole word must match, in the same case, anywhere above the report id.
  if (!printed.headWords.contains(verdict))
    return QStringLiteral("verdict: the certificate does not print %1, the store's verdict").arg(verdict);
  return {};
}

// The first field where the certified record and the stored one part.
QString FirstDifference(const std::vector<RecordField>& certified, const std::vector<RecordField>& stored) {
  // Fields are compared by position, names before values, so a field left out shows up as a name
  // mismatch at its place.
  const size_t common = std::min(certified.size(), stored.size());
  for (size_t i = 0; i < common; ++i) {
    if (certified[i].name != stored[i].name)
      return QStringLiteral("%1: the certificate has %2 where the store has %3")
          .arg(stored[i].name, certified[i].name, stored[i].name);
    if (certified[i].value != stored[i].value)
      return QStringLiteral("%1: the certificate has %2, the store has %3")
          .arg(stored[i].name, Quoted(certified[i].value), Quoted(stored[i].value));
  }
  // Here the shared part is equal and one side goes on; with 5 certified and 6 stored fields,
  // stored[5] is the one named.
  if (certified.size() < stored.size())
    return QStringLiteral("%1: in the store, not on the certificate").arg(stored[common].name);
  if (certified.size() > stored.size())
    return QStringLiteral("%1: on the certificate, not in the store").arg(certified[common].name);
  return QStringLiteral("the record's SHA-256");
}

// Prints exactly one line for the certificate on every path and returns true only for "matches".
// The order matters: the run must be found and its id agree before digests mean anything, and a
// differing digest is explained as closely as the attached record allows.
bool VerifyOne(ResultStore& store, const PrintedCertificate& printed, const QHash<QString, QByteArray>& embedded,
               const QHash<QString, PrintedFields>& pages) {
  StoreStatus status;
  const std::optional<qint64> runId = store.RunIdOfUid(printed.uid, &status);
  // A store that fails and a store without the run are told apart here: the first is "cannot
  // check", the second "differs".
  if (!status.ok) {
    Print(QStringLiteral("cannot check %1: %2").arg(printed.reportId, status.message));
    return false;
  }
  if (!runId) {
    Print(QStringLiteral("differs: %1: no run of this id in the store %2").arg(printed.reportId, store.Location()));
    return false;
  }
  const std::optional<StoredRun> run = store.LoadRun(*runId, &status);
  if (!run) {
    Print(QStringLiteral("cannot check %1: %2").arg(printed.reportId, status.ok ? QStringLiteral("the run is gone")
                                                                                 : status.message));
    return false;
  }
  // The uid alone finds the run; the station part must be the run's too.
  const QString storedId = ReportId(run->opening);
  if (printed.reportId != storedId) {
    Print(QStringLiteral("differs: %1: report id: the certificate has %2, the store's run is %3")
              .arg(printed.reportId, Quoted(printed.reportId), Quoted(storedId)));
    return false;
  }
  const QByteArray storedDigest = RecordDigestHex(*run);
  const QByteArray record = embedded.value(printed.uid);
  // The record counts only if it hashes to the printed digest; a missing one comes back empty from
  // value() and counts as not attached.
  const bool recordAttached =
      !record.isEmpty() && QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex() == printed.digest;
  if (storedDigest == printed.digest) {
    // Printed numbers can be copied onto any page; only the record the file
    // carries ties them to what the certificate shows.
    const auto page = pages.constFind(printed.reportId);
    const QString printedDifference =
        page == pages.cend() ? QStringLiteral("its first page is not in the file") : PrintedDifference(*page, *run);
    if (!printedDifference.isEmpty()) {
      Print(QStringLiteral("differs: %1: %2").arg(printed.reportId, printedDifference));
      return false;
    }
    if (!recordAttached) {
      Print(QStringLiteral("cannot fully check %1: the record SHA-256 is the store's, but the file does not carry "
                           "the record it was taken over")
                .arg(printed.reportId));
      return false;
    }
    Print(QStringLiteral("matches: %1 (record SHA-256 %2)").arg(printed.reportId, QString::fromLatin1(printed.digest)));
    return true;
  }
  QString difference = QStringLiteral("the record's SHA-256: the certificate has %1, the store's record gives %2")
                           .arg(QString::fromLatin1(printed.digest), QString::fromLatin1(storedDigest));
  // The text inside the file names the field only if it is what was printed.
  if (recordAttached) {
    if (const auto certified = ParseCanonicalRecordText(record))
      difference = FirstDifference(*certified, CanonicalRecordFields(*run));
  }
  Print(QStringLiteral("differs: %1: %2").arg(printed.reportId, difference));
  return false;
}

}  // namespace

// Usage and policy problems give kExitUsage before any tool runs. From the check of the file on,
// every failure gives kExitDiffers, so apart from --help a 0 means that all certificates matched.
int RunVerifyCommand(const QStringList& arguments) {
  QString file;
  QString storeUrl = qEnvironmentVariable("QVT_STORE");
  // Holds only what the command line gave, while `storeUrl` may come from the environment;
  // StationStoreUnderPolicy gets both.
  QString storeOption;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      std::fputs(kUsage.toUtf8().constData(), stdout);
      return kExitMatches;
    }
    // As the last argument, --store has no value and falls through to the unknown argument below,
    // as does a second file name.
    if (argument == QLatin1String("--store") && i + 1 < arguments.size()) {
      storeUrl = storeOption = arguments[++i];
    } else if (argument.startsWith(QLatin1String("--store="))) {
      storeUrl = storeOption = argument.mid(8);
    } else if (!argument.startsWith(u'-') && file.isEmpty()) {
      file = argument;
    } else {
      PrintProgramMessage(QStringLiteral("verify: unknown argument '%1'").arg(argument));
      std::fputs(kUsage.toUtf8().constData(), stderr);
      return kExitUsage;
    }
  }
  // The store the station's runs are kept in, where the policy names one.
  const PolicyFileRead policy = ReadPolicyFile(SystemPolicyPath());
  if (policy.state == PolicyFileState::Unreadable || policy.state == PolicyFileState::Malformed) {
    PrintProgramMessage(policy.message);
    return kExitUsage;
  }
  const StationStoreChoice station = StationStoreUnderPolicy(policy.policy.storeUrl, storeOption, storeUrl);
  if (!station.conflict.isEmpty()) {
    PrintProgramMessage(station.conflict);
    return kExitUsage;
  }
  if (!policy.policy.storeUrl.isEmpty()) {
    if (const QString problem = PolicyStoreAccessProblem(policy.policy.storeUrl, /*write=*/false); !problem.isEmpty()) {
      PrintProgramMessage(problem);
      return kExitUsage;
    }
  }
  storeUrl = station.url;
  if (file.isEmpty() || storeUrl.isEmpty()) {
    PrintProgramMessage(file.isEmpty() ? QStringLiteral("verify needs the certificate's file")
                                       : QStringLiteral("verify needs --store URL (or QVT_STORE)"));
    std::fputs(kUsage.toUtf8().constData(), stderr);
    return kExitUsage;
  }
  if (!QFileInfo(file).isFile()) {
    PrintProgramMessage(QStringLiteral("verify: '%1' is no file").arg(file));
    return kExitDiffers;
  }
  QString error;
  const std::optional<QByteArray> text =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")},
              &error);
  if (!text) {
    PrintProgramMessage(QStringLiteral("verify: ") + error);
    return kExitDiffers;
  }
  const std::vector<PrintedCertificate> printed = PrintedCertificates(QString::fromUtf8(*text));
  if (printed.empty()) {
    PrintProgramMessage(QStringLiteral("verify: '%1' holds no certificate with a record SHA-256").arg(file));
    return kExitDiffers;
  }
  StoreStatus status;
  const std::unique_ptr<ResultStore> store = OpenExistingResultStore(storeUrl, &status);
  if (!store) {
    PrintProgramMessage(QStringLiteral("verify: ") + status.message);
    return kExitDiffers;
  }
  const QHash<QString, QByteArray> embedded = EmbeddedRecords(file);
  // A failure here leaves no pages, so a certificate whose digest agrees is reported as differing
  // for want of its first page.
  const std::optional<QByteArray> layout =
      RunTool(QStringLiteral("pdftotext"),
              {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")}, &error);
  const QHash<QString, PrintedFields> pages = PrintedFieldsById(layout ? QString::fromUtf8(*layout) : QString());
  bool all = true;
  // VerifyOne stands left of &&, so it also runs after an earlier certificate failed and each one
  // gets its line.
  for (const PrintedCertificate& certificate : printed) all = VerifyOne(*store, certificate, embedded, pages) && all;
  return all ? kExitMatches : kExitDiffers;
}

}  // namespace qvt::cli

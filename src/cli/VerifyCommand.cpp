#include "cli/VerifyCommand.h"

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
    *error = QStringLiteral("%1 (poppler-utils) is not installed").arg(tool);
    return std::nullopt;
  }
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(kToolMillis) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = QStringLiteral("%1 could not read the file: %2")
                 .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

struct PrintedCertificate {
  QString reportId;
  QString uid;
  QByteArray digest;
};

// What a reader of the page sees: "Report id: <station>/<uid>" and
// "Record SHA-256: <hex>" under each certificate's QR code.
std::vector<PrintedCertificate> PrintedCertificates(const QString& text) {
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

// The first field where the certified record and the stored one part.
QString FirstDifference(const std::vector<RecordField>& certified, const std::vector<RecordField>& stored) {
  const size_t common = std::min(certified.size(), stored.size());
  for (size_t i = 0; i < common; ++i) {
    if (certified[i].name != stored[i].name)
      return QStringLiteral("%1: the certificate has %2 where the store has %3")
          .arg(stored[i].name, certified[i].name, stored[i].name);
    if (certified[i].value != stored[i].value)
      return QStringLiteral("%1: the certificate has %2, the store has %3")
          .arg(stored[i].name, Quoted(certified[i].value), Quoted(stored[i].value));
  }
  if (certified.size() < stored.size())
    return QStringLiteral("%1: in the store, not on the certificate").arg(stored[common].name);
  if (certified.size() > stored.size())
    return QStringLiteral("%1: on the certificate, not in the store").arg(certified[common].name);
  return QStringLiteral("the record's SHA-256");
}

bool VerifyOne(ResultStore& store, const PrintedCertificate& printed, const QHash<QString, QByteArray>& embedded) {
  StoreStatus status;
  const std::optional<qint64> runId = store.RunIdOfUid(printed.uid, &status);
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
  const QByteArray storedDigest = RecordDigestHex(*run);
  if (storedDigest == printed.digest) {
    Print(QStringLiteral("matches: %1 (record SHA-256 %2)").arg(printed.reportId, QString::fromLatin1(printed.digest)));
    return true;
  }
  QString difference = QStringLiteral("the record's SHA-256: the certificate has %1, the store's record gives %2")
                           .arg(QString::fromLatin1(printed.digest), QString::fromLatin1(storedDigest));
  const QByteArray record = embedded.value(printed.uid);
  // The text inside the file names the field only if it is what was printed.
  if (!record.isEmpty() &&
      QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex() == printed.digest) {
    if (const auto certified = ParseCanonicalRecordText(record))
      difference = FirstDifference(*certified, CanonicalRecordFields(*run));
  }
  Print(QStringLiteral("differs: %1: %2").arg(printed.reportId, difference));
  return false;
}

}  // namespace

int RunVerifyCommand(const QStringList& arguments) {
  QString file;
  QString storeUrl = qEnvironmentVariable("QVT_STORE");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      std::fputs(kUsage.toUtf8().constData(), stdout);
      return kExitMatches;
    }
    if (argument == QLatin1String("--store") && i + 1 < arguments.size()) {
      storeUrl = arguments[++i];
    } else if (argument.startsWith(QLatin1String("--store="))) {
      storeUrl = argument.mid(8);
    } else if (!argument.startsWith(u'-') && file.isEmpty()) {
      file = argument;
    } else {
      PrintProgramMessage(QStringLiteral("verify: unknown argument '%1'").arg(argument));
      std::fputs(kUsage.toUtf8().constData(), stderr);
      return kExitUsage;
    }
  }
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
  const std::unique_ptr<ResultStore> store = OpenResultStore(storeUrl, &status);
  if (!store) {
    PrintProgramMessage(QStringLiteral("verify: ") + status.message);
    return kExitDiffers;
  }
  const QHash<QString, QByteArray> embedded = EmbeddedRecords(file);
  bool all = true;
  for (const PrintedCertificate& certificate : printed) all = VerifyOne(*store, certificate, embedded) && all;
  return all ? kExitMatches : kExitDiffers;
}

}  // namespace qvt::cli

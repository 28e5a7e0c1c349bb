/*
 * Turns the arguments of an export into a store address, a filter, a format and a target, then
 * writes the matching runs there. RunExportCommand drives it: it parses first, and opens the store
 * only when the request is neither a call for help nor in error. The filter then gives a list of
 * run ids, and that list, not the filter, is handed to the writer. Parsing opens no store or file,
 * takes the environment's value as a parameter and stops at the first error it finds.
 */
#include "cli/ExportCommand.h"

#include "cli/ExitCodes.h"
#include "cli/StderrDialogs.h"
#include "history/FilterDays.h"
#include "store/OpenResultStore.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace qvt::cli {

namespace {

constexpr int kExitExportFailed = 1;

std::optional<QDate> DayOnly(const QString& text) {
  const QDate day = QDate::fromString(text, Qt::ISODate);
  // The length check matters because Qt can read the day from the front of a date and time.
  // Without it 2026-12-21T08:00:00Z would count as the whole day and lose its time.
  if (!day.isValid() || text.size() != 10) return std::nullopt;
  return day;
}

QDateTime MomentOf(const QString& text) {
  QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!moment.isValid()) moment = QDateTime::fromString(text, Qt::ISODate);
  return moment.isValid() ? moment.toUTC() : QDateTime();
}

}  // namespace

QDateTime ExportFromTime(const QString& text) {
  if (const std::optional<QDate> day = DayOnly(text)) return FromDayStartUtc(*day);
  return MomentOf(text);
}

QDateTime ExportToTime(const QString& text) {
  // The day must be tried first: Qt also reads a bare date as the start of that day, so 2026-12-21
  // would otherwise shut out the runs of the 21st.
  if (const std::optional<QDate> day = DayOnly(text)) return ToDayEndUtc(*day);
  return MomentOf(text);
}

QString ExportUsageText() {
  return QStringLiteral(
      "Usage: qvt-run export --format csv|json [--store URL] [--dut PART] [--from DATE]\n"
      "                      [--to DATE] [--verdict V] [--procedure NAME] [--station NAME]\n"
      "                      [-o FILE]\n"
      "Prints the stored runs the filters let through, oldest first, as the History\n"
      "exports them (CSV: one line per result row; JSON: one object per run with its\n"
      "rows), to standard output or FILE (replaced only when complete).\n"
      "  --store URL       the result store (default: $QVT_STORE)\n"
      "  --dut PART        a part of the DUT serial number, any case\n"
      "  --from DATE       runs started on or after DATE (2026-12-21: that local day;\n"
      "                    or an ISO 8601 time, 2026-12-21T08:00:00Z)\n"
      "  --to DATE         runs started on or before DATE (the whole local day), or\n"
      "                    before an ISO 8601 time\n"
      "  --verdict V       PASS, FAIL, STOP, ERROR or INCOMPLETE\n"
      "  --procedure NAME  the procedure's name, exactly\n"
      "  --station NAME    the station's name, exactly (a shared store)\n"
      "Exit 0: exported (also when no run matched); 1: the store could not be read or\n"
      "the output not written; 64: usage.\n");
}

ParsedExport ParseExportCommandLine(const QStringList& arguments, const QString& environmentStore) {
  ParsedExport parsed;
  ExportRequest& request = parsed.request;
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption store(QStringLiteral("store"), QString(), QStringLiteral("url"));
  const QCommandLineOption dut(QStringLiteral("dut"), QString(), QStringLiteral("part"));
  const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("date"));
  const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("date"));
  const QCommandLineOption verdict(QStringLiteral("verdict"), QString(), QStringLiteral("verdict"));
  const QCommandLineOption procedure(QStringLiteral("procedure"), QString(), QStringLiteral("name"));
  const QCommandLineOption station(QStringLiteral("station"), QString(), QStringLiteral("name"));
  const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("format"));
  const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                  QStringLiteral("file"));
  parser.addOptions({help, store, dut, from, to, verdict, procedure, station, format, output});
  // QCommandLineParser skips the first element as the program's name, so one is put in front;
  // without it the first real argument would be lost.
  if (!parser.parse(QStringList{QStringLiteral("qvt-run export")} + arguments)) {
    parsed.error = QStringLiteral("export: ") + parser.errorText();
    return parsed;
  }
  // Comes before the checks below, so --help works without a store or a format.
  if (parser.isSet(help)) {
    parsed.help = true;
    return parsed;
  }
  if (!parser.positionalArguments().isEmpty()) {
    parsed.error = QStringLiteral("export takes no FILE ('%1'); -o FILE names the output")
                       .arg(parser.positionalArguments().front());
    return parsed;
  }
  // A --store on the command line wins even when its value is empty; the environment is then not
  // used and the next check refuses the request.
  request.storeUrl = parser.isSet(store) ? parser.value(store) : environmentStore;
  if (request.storeUrl.isEmpty()) {
    parsed.error = QStringLiteral("export needs --store URL (or QVT_STORE)");
    return parsed;
  }
  // An option that was not given has an empty value, which matches neither name; the last branch
  // then tells a missing --format from a wrong one.
  const QString formatName = parser.value(format).toLower();
  if (formatName == QStringLiteral("csv")) request.format = ExportFormat::Csv;
  else if (formatName == QStringLiteral("json")) request.format = ExportFormat::Json;
  else {
    parsed.error = parser.isSet(format) ? QStringLiteral("--format takes csv or json, not '%1'").arg(parser.value(format))
                                        : QStringLiteral("export needs --format csv or --format json");
    return parsed;
  }
  // The History's filters, read as the History reads its fields.
  request.filter.dutSerialPart = parser.value(dut).trimmed();
  // Without the option the filter keeps its default. A value that was given but cannot be read is
  // an error, not a missing limit, so a typing mistake does not widen the export.
  if (parser.isSet(from)) {
    request.filter.fromUtc = ExportFromTime(parser.value(from).trimmed());
    if (!request.filter.fromUtc.isValid()) {
      parsed.error = QStringLiteral("--from takes a date (2026-12-21) or an ISO 8601 time, not '%1'")
                         .arg(parser.value(from));
      return parsed;
    }
  }
  if (parser.isSet(to)) {
    request.filter.toUtc = ExportToTime(parser.value(to).trimmed());
    if (!request.filter.toUtc.isValid()) {
      parsed.error =
          QStringLiteral("--to takes a date (2026-12-21) or an ISO 8601 time, not '%1'").arg(parser.value(to));
      return parsed;
    }
  }
  if (parser.isSet(verdict)) {
    request.filter.verdict = RunVerdictFromText(parser.value(verdict).trimmed().toUpper());
    if (!request.filter.verdict) {
      parsed.error = QStringLiteral("--verdict takes PASS, FAIL, STOP, ERROR or INCOMPLETE, not '%1'")
                         .arg(parser.value(verdict));
      return parsed;
    }
  }
  request.filter.procedureName = parser.value(procedure).trimmed();
  request.filter.hostName = parser.value(station).trimmed();
  // An empty path means standard output further on, so -o with an empty name is refused here
  // instead of printing the runs.
  if (parser.isSet(output)) {
    request.outputPath = parser.value(output);
    if (request.outputPath.isEmpty()) {
      parsed.error = QStringLiteral("-o needs a file");
      return parsed;
    }
  }
  return parsed;
}

int RunExportCommand(const QStringList& arguments) {
  const ParsedExport parsed = ParseExportCommandLine(arguments, qEnvironmentVariable("QVT_STORE"));
  if (parsed.help) {
    std::fputs(ExportUsageText().toUtf8().constData(), stdout);
    return kExitPass;
  }
  if (!parsed.error.isEmpty()) {
    PrintProgramMessage(parsed.error);
    std::fputs("Try 'qvt-run export --help'.\n", stderr);
    return kExitUsage;
  }
  const ExportRequest& request = parsed.request;
  StoreStatus status;
  const std::unique_ptr<ResultStore> store = OpenExistingResultStore(request.storeUrl, &status);
  if (!store) {
    PrintProgramMessage(QStringLiteral("export: ") + status.message);
    return kExitExportFailed;
  }
  const std::vector<qint64> ids = FilteredRunIds(*store, request.filter, &status);
  // An empty list of ids is not an error: it goes on to the export and, if that succeeds, ends
  // with exit code 0.
  if (!status.ok) {
    PrintProgramMessage(QStringLiteral("export: ") + status.message);
    return kExitExportFailed;
  }
  ExportOutcome outcome;
  if (!request.outputPath.isEmpty()) {
    outcome = ExportRuns(*store, ids, request.format, request.outputPath, {});
  } else {
    // Text still held in the C library's buffer goes out first, because the QFile below writes to
    // the same stream without a buffer of its own.
    std::fflush(stdout);
#ifdef Q_OS_WIN
    // The CSV's own CR LF, not a CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
      PrintProgramMessage(QStringLiteral("export: standard output cannot be written: ") + out.errorString());
      return kExitExportFailed;
    }
    outcome = WriteRuns(*store, ids, request.format, {&out, QStringLiteral("standard output"), false, {}}, {});
  }
  if (!outcome.ok) {
    // The message is copied before its line breaks become colons, so the outcome stays as it was
    // and the report fits on one line.
    PrintProgramMessage(QStringLiteral("export: ") + QString(outcome.message).replace(u'\n', QStringLiteral(": ")));
    return kExitExportFailed;
  }
  // Said only when a file was named. The path is inserted last, so a "%1" in a file name is left
  // alone.
  if (!request.outputPath.isEmpty())
    PrintProgramMessage(QStringLiteral("%1 runs exported to %2").arg(ids.size()).arg(request.outputPath));
  return kExitPass;
}

}  // namespace qvt::cli

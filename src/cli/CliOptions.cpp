/*
 * Turns the arguments of the check, load, run and forward commands into a CliOptions, or into one
 * error line for the user. A table keyed by option name holds, for each option, whether it takes a
 * value, which commands accept it and how its text is checked and stored. ParseCommandLine builds
 * the Qt parser from that table, finds the command word and the FILE, then applies the table's
 * rules to the options found. CheckComplete runs last, because it judges combinations and needs
 * every value in place. The first error ends the parse, so options read after it keep their
 * defaults.
 */
#include "cli/CliOptions.h"

#include "link/Connection.h"
#include "link/Identification.h"

#include <QCommandLineParser>

#include <functional>
#include <map>

namespace qvt::cli {

// Looks at the raw argv, so it needs neither a QStringList nor a parse. It says only that the
// option is present; whether its value and command are acceptable is settled later by
// ParseCommandLine.
bool AsksForReport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArrayView argument(argv[i]);
    // Covers both spellings, "--report DIR" and "--report=DIR". The "=" in the prefix keeps a
    // longer name such as "--reports" from matching.
    if (argument == "--report" || argument.startsWith("--report=")) return true;
  }
  return false;
}

namespace {

// Port numbers start at 1 because CheckComplete reads a port of 0 as "no --port given". The limits
// in this group are also written out in the error messages and in UsageText, so a change here must
// be made there too.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 20;
constexpr int kMaxLoops = 10000;
constexpr int kMaxForwardWaitSeconds = 3600;

// Reads a decimal number within low..high, both ends included. On text that is no number, on
// overflow or out of range it returns false and leaves *value as it was, so a refused option never
// alters the field it points to.
bool ReadWhole(const QString& text, int low, int high, int* value) {
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  if (!ok || number < low || number > high) return false;
  *value = number;
  return true;
}

// What the parser needs to know of one option. The same entry registers the option with Qt, tells
// CommandIndex whether to skip a following value, and stores the value, so a new option is added
// in the table alone, plus its lines in UsageText.
struct OptionRule {
  // When false, the option is registered as a plain flag and apply gets an empty string, which the
  // flag's function ignores.
  bool takesValue;
  QList<Command> commands;  // where the option may be given
  // A non-empty return stops the parse and is shown as it stands, so it must be a full sentence
  // for the user. It may have written to the options before it refuses.
  std::function<QString(CliOptions&, const QString&)> apply;  // returns an error or empty
};

// The keys carry their dashes, as the user types them. Other functions look names up in that form,
// and ParseCommandLine strips the two dashes only to register the option with Qt.
const std::map<QString, OptionRule>& OptionRules() {
  using C = Command;
  // Built on the first call and kept for the life of the program, so the returned reference and
  // iterators into it stay valid.
  static const std::map<QString, OptionRule> rules = {
      {QStringLiteral("--model"),
       {true, {C::Check, C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          // Upper-cased before the lookup, so "qvt-4101" is found as "QVT-4101". The error quotes
          // the text as it was typed.
          o.model = v.toUpper();
          return FindAcceptedModel(o.model.toLatin1())
                     ? QString()
                     : QStringLiteral("unknown model '%1' (one of %2)")
                           .arg(v, AcceptedModelNames().join(QStringLiteral(", ")));
        }}},
      {QStringLiteral("--firmware"),
       {true, {C::Check, C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          o.firmware = v;
          return QString();
        }}},
      {QStringLiteral("--port"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          return ReadWhole(v, kMinPort, kMaxPort, &o.port)
                     ? QString()
                     : QStringLiteral("--port takes a number from 1 to 20, not '%1'").arg(v);
        }}},
      {QStringLiteral("--device"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          o.device = v;
          // An empty path must be refused here: CheckComplete takes an empty device as "no
          // --device given" and would otherwise report a different mistake.
          return v.isEmpty() ? QStringLiteral("--device needs a path") : QString();
        }}},
      {QStringLiteral("--baud"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          // Goes through a local so that o.baud changes only for a rate on offer. 9601, for
          // example, passes the range test and is then refused by IsOfferedBaudRate.
          int baud = 0;
          if (!ReadWhole(v, 1, 1000000, &baud) || !IsOfferedBaudRate(baud))
            return QStringLiteral("--baud takes 9600, 19200, 38400, 57600 or 115200, not '%1'").arg(v);
          o.baud = baud;
          return QString();
        }}},
      {QStringLiteral("--pace"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          const std::optional<Pacing> pacing = PacingFromName(v);
          if (!pacing) return QStringLiteral("--pace takes described or reply, not '%1'").arg(v);
          o.pacing = *pacing;
          return QString();
        }}},
      {QStringLiteral("--loops"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          // Keeps "--loops 1" distinguishable from no --loops at all, as both leave the count at
          // 1.
          o.loopsGiven = true;
          return ReadWhole(v, 1, kMaxLoops, &o.loops)
                     ? QString()
                     : QStringLiteral("--loops takes a number from 1 to 10000, not '%1'").arg(v);
        }}},
      {QStringLiteral("--mode"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          // The text is checked before it is compared for the flag; without this a typing error
          // such as "singel" would silently select sequence.
          if (v != QStringLiteral("single") && v != QStringLiteral("sequence"))
            return QStringLiteral("--mode takes single or sequence, not '%1'").arg(v);
          o.singleMode = v == QStringLiteral("single");
          o.modeGiven = true;
          return QString();
        }}},
      {QStringLiteral("--on-hold"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          // As with --mode, a misspelt word must be refused here, or the comparison below would
          // quietly take it as stop.
          if (v != QStringLiteral("stop") && v != QStringLiteral("continue"))
            return QStringLiteral("--on-hold takes stop or continue, not '%1'").arg(v);
          o.continueOnHold = v == QStringLiteral("continue");
          return QString();
        }}},
      {QStringLiteral("--dut"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          o.dutSerial = v;
          return QString();
        }}},
      {QStringLiteral("--part"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          // Trimmed before the test, so a value of blanks counts as empty. CheckComplete reads an
          // empty part number as "no --part", so it must not get through.
          o.partNumber = v.trimmed();
          return o.partNumber.isEmpty() ? QStringLiteral("--part needs a part number") : QString();
        }}},
      {QStringLiteral("--operator"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          o.operatorName = v;
          return QString();
        }}},
      {QStringLiteral("--forward-wait"),
       {true, {C::Run, C::Forward}, [](CliOptions& o, const QString& v) {
          // 0 is allowed and means no waiting at the end.
          return ReadWhole(v, 0, kMaxForwardWaitSeconds, &o.forwardWaitSeconds)
                     ? QString()
                     : QStringLiteral("--forward-wait takes seconds from 0 to 3600, not '%1'").arg(v);
        }}},
      {QStringLiteral("--mes-url"),
       {true, {C::Run, C::Forward}, [](CliOptions& o, const QString& v) {
          o.mesUrl = v;
          // Only a blank value is refused at this point, and the text is stored untrimmed. The
          // form of the address is not examined here.
          return v.trimmed().isEmpty() ? QStringLiteral("--mes-url needs an http:// or https:// address") : QString();
        }}},
      {QStringLiteral("--mes-token-file"),
       {true, {C::Run, C::Forward}, [](CliOptions& o, const QString& v) {
          o.mesTokenFile = v;
          return v.trimmed().isEmpty() ? QStringLiteral("--mes-token-file needs a file") : QString();
        }}},
      {QStringLiteral("--mes-dir"),
       {true, {C::Run, C::Forward}, [](CliOptions& o, const QString& v) {
          o.mesDir = v;
          return v.trimmed().isEmpty() ? QStringLiteral("--mes-dir needs a folder") : QString();
        }}},
      {QStringLiteral("--user"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          o.userId = v;
          return v.isEmpty() ? QStringLiteral("--user needs a user id") : QString();
        }}},
      {QStringLiteral("--pin-fd"),
       {true, {C::Load, C::Run}, [](CliOptions& o, const QString& v) {
          // 0 is a valid value, since it is standard input. The upper bound is 1048576.
          return ReadWhole(v, 0, 1 << 20, &o.pinFd)
                     ? QString()
                     : QStringLiteral("--pin-fd takes a file descriptor number, not '%1'").arg(v);
        }}},
      {QStringLiteral("--store"),
       {true, {C::Run, C::Forward}, [](CliOptions& o, const QString& v) {
          o.storeUrl = v;
          return v.isEmpty() ? QStringLiteral("--store needs a URL") : QString();
        }}},
      {QStringLiteral("--report"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          o.reportDir = v;
          return v.isEmpty() ? QStringLiteral("--report needs a folder") : QString();
        }}},
      {QStringLiteral("--json"),
       {false, {C::Check, C::Load, C::Run}, [](CliOptions& o, const QString&) {
          o.json = true;
          return QString();
        }}},
      {QStringLiteral("--dry-run"),
       {false, {C::Load, C::Run}, [](CliOptions& o, const QString&) {
          o.dryRun = true;
          return QString();
        }}},
      {QStringLiteral("--quiet"),
       {false, {C::Load, C::Run}, [](CliOptions& o, const QString&) {
          o.quiet = true;
          return QString();
        }}},
      {QStringLiteral("--junit"),
       {true, {C::Run}, [](CliOptions& o, const QString& v) {
          o.junitPath = v;
          return v.isEmpty() ? QStringLiteral("--junit needs a file") : QString();
        }}},
      {QStringLiteral("--no-load"),
       {false, {C::Run}, [](CliOptions& o, const QString&) {
          o.noLoad = true;
          return QString();
        }}},
  };
  return rules;
}

// The command's word as typed, for error messages. None gives an empty string; ParseCommandLine
// and CheckComplete both deal with a missing command before they need its name.
QString CommandName(Command command) {
  switch (command) {
    case Command::Check:
      return QStringLiteral("check");
    case Command::Load:
      return QStringLiteral("load");
    case Command::Run:
      return QStringLiteral("run");
    case Command::Forward:
      return QStringLiteral("forward");
    case Command::None:
      break;
  }
  return QString();
}

// Checks what no single option can see: which are missing and which exclude each other. Returns
// the first problem or an empty string. The order matters, as the later tests rely on the earlier
// returns having removed commands and cases they do not fit.
QString CheckComplete(const CliOptions& o) {
  if (o.command == Command::None) return QStringLiteral("no command (check, load or run)");
  // forward works on what the store already holds, so it needs no FILE, model or port, and the
  // tests below must not see it.
  if (o.command == Command::Forward) return QString();
  // Only run can arrive here with a part number, because the table refuses --part for the other
  // commands.
  if (!o.partNumber.isEmpty() && !o.file.isEmpty())
    return QStringLiteral("run takes a FILE or --part PN, not both (the product table names the file)");
  if (!o.partNumber.isEmpty() && o.noLoad)
    return QStringLiteral("--part loads the product's procedure; it takes no --no-load");
  if (o.file.isEmpty() && o.partNumber.isEmpty())
    return QStringLiteral("%1 needs a procedure FILE").arg(CommandName(o.command));
  // check opens no port, so it leaves before the port test; --firmware stays optional.
  if (o.command == Command::Check) {
    if (o.model.isEmpty()) return QStringLiteral("check needs --model MODEL");
    return QString();
  }
  // Must come before the two tests below: a dry run requires the model that a real run refuses,
  // and needs no port or device.
  if (o.dryRun) {
    // No instrument names itself: the model says what it would be sent.
    if (o.model.isEmpty()) return QStringLiteral("%1 --dry-run needs --model MODEL").arg(CommandName(o.command));
    return QString();
  }
  if (!o.model.isEmpty() || !o.firmware.isEmpty())
    return QStringLiteral("%1 takes --model and --firmware only with --dry-run (the instrument names itself)")
        .arg(CommandName(o.command));
  // Compares "port given" with "device given" and refuses when they are equal. Both given is true
  // == true, neither is false == false; only one of the two passes.
  if ((o.port != 0) == !o.device.isEmpty())
    return QStringLiteral("%1 needs exactly one of --port N and --device PATH").arg(CommandName(o.command));
  return QString();
}

}  // namespace

namespace {

// The single name under which -q and --quiet are looked up and recorded, so that the two spellings
// count as one option.
const QString kQuiet = QStringLiteral("--quiet");

// Puts back the dashes that Qt leaves off its option names: "x" becomes "-x", "loops" becomes
// "--loops", which is the form of the table's keys.
QString Dashed(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

// False for a name not in the table, which includes "-q", "--help" and "--version"; none of these
// takes a value.
bool TakesValue(const QString& dashedName) {
  const auto rule = OptionRules().find(dashedName);
  return rule != OptionRules().end() && rule->second.takesValue;
}

// Where the command word stands among `arguments`, and the options given
// before it (the parser itself keeps no positions); -1 without a command.
qsizetype CommandIndex(const QStringList& arguments, QStringList* optionsBefore) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // After "--" the next argument is a positional one even if it starts with a dash, so it is the
    // command word. For "-- run f" the result is 1; a closing "--" leaves no command.
    if (argument == QStringLiteral("--")) return i + 1 < arguments.size() ? i + 1 : -1;
    // A lone "-" is no option but the name for standard input, so it falls through and counts as a
    // word.
    if (argument.startsWith(u'-') && argument.size() > 1) {
      // Takes the part before the first "=", so "--model=X" is recorded and looked up as
      // "--model".
      const QString name = argument.section(u'=', 0, 0);
      *optionsBefore << (name == QStringLiteral("-q") ? kQuiet : name);
      // Steps over a value given as a separate argument, or it would pass for the command: in
      // "--loops 5 run f" the word is run at index 2, not "5". With "=" the value is already
      // inside this argument and the next one must be looked at.
      if (!argument.contains(u'=') && TakesValue(name)) ++i;
      continue;
    }
    return i;
  }
  return -1;
}

// The parser's refusal in this program's words.
QString ParserError(const QCommandLineParser& parser, const QStringList& arguments) {
  // Unknown names come first, since the checks below know only the names in the table. Only the
  // first is reported.
  if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
    return QStringLiteral("unknown option '%1'").arg(Dashed(unknown.front()));
  // Finds a flag that was given a value, such as "--json=1", and names it.
  for (const QString& argument : arguments) {
    const QString name = argument.section(u'=', 0, 0);
    if (argument.startsWith(QStringLiteral("--")) && argument.contains(u'=') &&
        OptionRules().count(name) && !TakesValue(name))
      return QStringLiteral("%1 takes no value").arg(name);
  }
  // Only the last argument can lack its value.
  if (!arguments.isEmpty() && TakesValue(arguments.last()))
    return QStringLiteral("%1 needs a value").arg(arguments.last());
  // Qt's own text remains for a failure that none of the cases above explains.
  return parser.errorText();
}

}  // namespace

// Expects the arguments without the program name. Asking for help or the version wins over errors,
// then come syntax, the command word, positions and options. On an error the options may be partly
// filled and must not be used.
ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  ParsedCommandLine parsed;
  CliOptions& o = parsed.options;
  QCommandLineParser parser;
  // Makes a single dash introduce one-letter options, so "-json" is read as -j -s -o -n and
  // refused as unknown '-j' instead of being accepted as --json.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  parser.addOption(help);
  parser.addOption(version);
  for (const auto& [name, rule] : OptionRules()) {
    // Qt wants option names without dashes, so the "--" of the key is cut off.
    QStringList names{name.mid(2)};
    if (name == kQuiet) names.prepend(QStringLiteral("q"));  // the one short option
    // A non-empty value name is what tells Qt that the option takes a value; the word itself is
    // not shown, as the help text comes from UsageText.
    parser.addOption(rule.takesValue ? QCommandLineOption(names, QString(), QStringLiteral("value"))
                                     : QCommandLineOption(names));
  }
  // Qt skips the first entry as the program name, so one has to be put in front or the command
  // word would be lost.
  const bool read = parser.parse(QStringList{QStringLiteral("qvt-run")} + arguments);
  // Tested before the result of the parse, so "--help" is answered even beside a wrong option.
  // With both given, help wins over version.
  if (parser.isSet(help)) {
    o.help = true;
    return parsed;
  }
  if (parser.isSet(version)) {
    o.version = true;
    return parsed;
  }
  if (!read) {
    parsed.error = ParserError(parser, arguments);
    return parsed;
  }
  const QStringList positional = parser.positionalArguments();
  QStringList optionsBeforeCommand;
  // Called only after a successful parse, so a value-taking option it meets does have its value
  // and the skipping stays in step.
  const qsizetype commandIndex = CommandIndex(arguments, &optionsBeforeCommand);
  if (!positional.isEmpty()) {
    const QString& word = positional.front();
    if (word == QStringLiteral("check")) o.command = Command::Check;
    else if (word == QStringLiteral("load")) o.command = Command::Load;
    else if (word == QStringLiteral("run")) o.command = Command::Run;
    else if (word == QStringLiteral("forward")) o.command = Command::Forward;
    else {
      parsed.error = QStringLiteral("unknown command '%1'").arg(word);
      return parsed;
    }
  }
  // Refuses "--json run f" with '--json' named, and also a line of options with no command. This
  // has to come before the option loop, which could not name a command in its own error.
  if (!optionsBeforeCommand.isEmpty() && (commandIndex < 0 || o.command != Command::None)) {
    parsed.error = QStringLiteral("'%1' comes after the command").arg(optionsBeforeCommand.front());
    return parsed;
  }
  // Has to precede the assignment of the FILE, because CheckComplete passes forward without
  // looking at it.
  if (positional.size() > 1 && o.command == Command::Forward) {
    parsed.error = QStringLiteral("forward takes no FILE ('%1')").arg(positional[1]);
    return parsed;
  }
  if (positional.size() > 1) o.file = positional[1];
  if (positional.size() > 2) {
    parsed.error = QStringLiteral("one procedure FILE only ('%1' is a second)").arg(positional[2]);
    return parsed;
  }
  // In the order given; an option given twice takes its last value.
  QStringList applied;
  // Qt lists an option once for each time it was given, and -q under its short name. The list of
  // applied names makes sure each is handled once, with all its values together.
  for (const QString& found : parser.optionNames()) {
    const QString name = found == QStringLiteral("q") ? kQuiet : Dashed(found);
    if (applied.contains(name)) continue;
    applied << name;
    // Cannot fail to find the name: the parser knows only the table's options besides help and
    // version, and those two have already returned.
    const OptionRule& rule = OptionRules().at(name);
    if (!rule.commands.contains(o.command)) {
      parsed.error = QStringLiteral("%1 does not take %2").arg(CommandName(o.command), name);
      return parsed;
    }
    // A flag gets one empty value, so that the loop below runs its function once.
    const QStringList values = rule.takesValue ? parser.values(found) : QStringList{QString()};
    for (const QString& value : values) {
      // Every value is checked, not just the one that counts: "--loops 0 --loops 5" is refused for
      // the 0, while "--loops 3 --loops 5" leaves 5.
      parsed.error = rule.apply(o, value);
      if (!parsed.error.isEmpty()) return parsed;
    }
  }
  parsed.error = CheckComplete(o);
  return parsed;
}

// Plain text kept by hand, not made from the option table. Ranges, defaults and the commands an
// option belongs to must be brought into line here whenever the rules change.
QString UsageText() {
  return QStringLiteral(
      "Usage:\n"
      "  qvt-run check FILE --model MODEL [--firmware V] [--json]\n"
      "  qvt-run load FILE (--port N | --device PATH) [--baud B] [--pace P]\n"
      "               [--json] [-q]\n"
      "  qvt-run run FILE (--port N | --device PATH) [--baud B] [--pace P] [--loops N]\n"
      "              [--mode single|sequence] [--on-hold stop|continue] [--no-load]\n"
      "              [--dut SERIAL] [--operator NAME] [--store URL] [--report DIR] [--json]\n"
      "              [--forward-wait SECONDS] [--junit FILE] [-q]\n"
      "              [--mes-url URL [--mes-token-file FILE]] [--mes-dir DIR]\n"
      "  qvt-run run --part PN --dut SERIAL (--port N | --device PATH) [the options of run]\n"
      "  qvt-run (load | run) FILE --dry-run --model MODEL [--firmware V]\n"
      "  qvt-run forward [--store URL] [--forward-wait SECONDS] [--mes-url URL]\n"
      "                  [--mes-token-file FILE] [--mes-dir DIR]\n"
      "  qvt-run verify FILE.pdf [--store URL]\n"
      "  qvt-run --help | --version\n"
      "\n"
      "check   checks every cell of every step against the model's limits, with the\n"
      "        designer's rules and messages; prints FILE:STEP:COLUMN: message on stderr\n"
      "        (with --json one object per problem: file, step, column, message)\n"
      "load    refuses a file no model of the series takes before the port is opened,\n"
      "        connects, identifies the instrument, refuses a file that check refuses\n"
      "        for it, loads every field with read-back\n"
      "run     loads (unless --no-load), then runs; prints each row as it is decided\n"
      "        (with --json one object per line, then a summary object)\n"
      "forward sends the rows of the station's own store that still wait for the\n"
      "        result server, and the results that still wait for the MES\n"
      "verify  checks a certificate against its record in the store (default $QVT_STORE):\n"
      "        prints \"matches\" (exit 0) or the first difference (exit 1)\n"
      "FILE    a procedure file, or - for standard input\n"
      "\n"
      "  --model MODEL      QVT-4101 ... QVT-4203B\n"
      "  --firmware V       firmware text as the instrument gives it (V3.02); without it\n"
      "                     the older firmware's limits apply\n"
      "  --port N           port number 1..20 as the window numbers it\n"
      "  --device PATH      the serial device itself\n"
      "  --baud B           9600, 19200, 38400, 57600, 115200 (default 115200)\n"
      "  --pace P           described (default): the fixed sleeps after every command;\n"
      "                     reply: each exchange waits for its reply, the sleep as its\n"
      "                     deadline; a missed reply goes back to described\n"
      "  --loops N          1..10000 (default 1)\n"
      "  --mode M           single or sequence (default sequence)\n"
      "  --on-hold A        a step that holds: stop (default) or continue\n"
      "  --no-load          the instrument already holds the procedure\n"
      "  --dut SERIAL       device under test, for the record\n"
      "  --part PN          the part number: the station policy's product table picks\n"
      "                     the procedure (first matching pattern); refused when none\n"
      "  --operator NAME    who runs it, for the record\n"
      "  --store URL        record the run in the result store (else QVT_STORE, else\n"
      "                     the station setting; a server gets the rows from the\n"
      "                     station's own store)\n"
      "  --forward-wait S   at the end, wait up to S seconds (default 10) for the\n"
      "                     rows on their way to the result server and the MES\n"
      "  --mes-url URL      POST the result of the run to the MES at URL (http or\n"
      "                     https, never with a user or password; else the station\n"
      "                     setting); it waits in the station's own store until taken\n"
      "  --mes-token-file F the bearer token for --mes-url, read from file F\n"
      "  --mes-dir DIR      write the result of the run into the MES drop folder DIR\n"
      "                     as RUNUID.json (else the station setting)\n"
      "  --report DIR       write the test report into DIR\n"
      "  --json             rows and summary (check, load: problems) as JSON lines\n"
      "  --junit FILE       also write the rows as JUnit XML, one testcase per row\n"

      "  --dry-run          print every line the load would write, in order, and send\n"
      "                     nothing (no port is opened); --model (and --firmware) name\n"
      "                     the instrument; the test's own lines follow the instrument's\n"
      "                     replies and are not printed\n"
      "  -q, --quiet        no rows and no progress: only the summary\n"
      "\n"
      "SIGTERM, SIGHUP or SIGINT stops the run: during a test with FUNC:TEST OFF,\n"
      "confirmed; during the load, the identification or a step's start the test is\n"
      "never started. Then the instrument is released (*RMTOFF), the port closed,\n"
      "exit code 2 (1 when a row had already failed). A SIGINT that the shell set to\n"
      "ignored (a background job, nohup) stays ignored.\n"
      "\n"
      "A test that an earlier program left running on the port (killed, or its line\n"
      "lost during the test) is stopped first, FUNC:TEST OFF confirmed, before\n"
      "anything else is sent; stderr says so and the JSON summary has\n"
      "\"left_running_stopped\": true.\n"
      "\n"
      "Exit codes, as the summary's verdict: 0 every row PASS (check: valid; load:\n"
      "loaded), 1 a row FAIL (however the run then ended), 2 stopped (signal or hold)\n"
      "before any row failed, 3 procedure refused, 4 instrument or connection error\n"
      "(verdict ERROR), 5 run refused: the instrument is past its calibration due date\n"
      "and the station policy blocks it (nothing after the identification is sent),\n"
      "64 usage.\n");
}

}  // namespace qvt::cli

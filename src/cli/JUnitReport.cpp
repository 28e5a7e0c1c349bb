/*
 * Gathers the rows of a run and turns them into one XML document. RunStarted and RunEnded store
 * the head and the closing verdict, RowFinished stores the rows, and no XML is made until Document
 * or Write is called. Document goes through the rows twice, first to count and then to write, and
 * both passes sort a row through OutcomeOf, so the counts match the elements.
 */
#include "cli/JUnitReport.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace qvt::cli {

namespace {

enum class Outcome { Passed, Failed, Stopped, Unmeasured };

Outcome OutcomeOf(const RunRow& row) {
  switch (row.outcome.verdict) {
    case RowVerdict::Pass: return Outcome::Passed;
    case RowVerdict::Fail: return Outcome::Failed;
    case RowVerdict::Stop: return Outcome::Stopped;
    case RowVerdict::None: break;
  }
  // A row whose verdict is None counts as an error and not as a pass, so a missing measurement
  // cannot look like success.
  return Outcome::Unmeasured;
}

QString Cell(const RunRow& row, int column) {
  const QString& text = row.cells[static_cast<std::size_t>(column)];
  // The dash keeps the failure text in shape when a cell is empty: without a second reading it
  // says "reading 0.100 kV / -".
  return text.isEmpty() ? QStringLiteral("-") : text;
}

QString CaseName(const RunRow& row) {
  // A row of loop 2, step 3 and function ACW is named "loop 2 step 3 ACW"; a step name, if there
  // is one, follows after a blank. The loop number keeps repeats of one step apart.
  QString name = QStringLiteral("loop %1 step %2 %3").arg(row.cells[kResultLoop], row.cells[kResultStep],
                                                          row.cells[kResultFunction]);
  if (!row.cells[kResultStepName].isEmpty()) name += u' ' + row.cells[kResultStepName];
  return name;
}

// "FAIL: reading 0.100 kV / 0.500 mA in 1.0 S, limits Hi_Set 0.050 mA, Lo_Set 0.001 mA"
QString FailureText(const RunRow& row) {
  return QStringLiteral("%1: reading %2 / %3 in %4, limits Hi_Set %5, Lo_Set %6")
      .arg(row.cells[kResultVerdict], Cell(row, kResultMeasured1), Cell(row, kResultMeasured2),
           Cell(row, kResultTime), Cell(row, kResultHiSet), Cell(row, kResultLoSet));
}

// The time cell as the grid shows it ("1.0 S").
double Seconds(const RunRow& row) {
  bool ok = false;
  // Takes the part before the first blank: "1.0 S" gives 1.0. An empty cell, a text that is no
  // number or a negative value gives 0, so such a cell adds nothing to the sum.
  const double seconds = row.cells[kResultTime].section(u' ', 0, 0).toDouble(&ok);
  return ok && seconds > 0 ? seconds : 0.0;
}

}  // namespace

void JUnitReport::RunStarted(const RunOpening& opening) { opening_ = opening; }

// The map also sorts by record number, so the test cases come out in that order whatever order the
// rows arrive in.
void JUnitReport::RowFinished(const RunRow& row) { rows_[row.recordNo] = row; }

void JUnitReport::RunEnded(const RunClosing& closing) {
  closing_ = closing;
}

QByteArray JUnitReport::Document() const {
  // The totals are attributes of the outer elements, which are written before the rows, so they
  // must be known first. A failed, a passed and a stopped row of 1.0, 2.5 and 0.5 seconds give
  // failures 1, errors 0, skipped 1 and time 4.000.
  int failures = 0;
  int errors = 0;
  int skipped = 0;
  double seconds = 0;
  for (const auto& [record, row] : rows_) {
    switch (OutcomeOf(row)) {
      case Outcome::Failed: ++failures; break;
      case Outcome::Unmeasured: ++errors; break;
      case Outcome::Stopped: ++skipped; break;
      case Outcome::Passed: break;
    }
    seconds += Seconds(row);
  }
  const QString suite = opening_.procedure.name.isEmpty() ? QStringLiteral("procedure") : opening_.procedure.name;
  // Used for both levels, as the one suite holds all the rows.
  const QString count = QString::number(rows_.size());
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("testsuites"));
  xml.writeAttribute(QStringLiteral("name"), QStringLiteral("qvt-run"));
  xml.writeAttribute(QStringLiteral("tests"), count);
  xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
  xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
  xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
  xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
  xml.writeStartElement(QStringLiteral("testsuite"));
  xml.writeAttribute(QStringLiteral("name"), suite);
  xml.writeAttribute(QStringLiteral("tests"), count);
  xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
  xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
  xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
  xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
  if (opening_.startedUtc.isValid())
    xml.writeAttribute(QStringLiteral("timestamp"), opening_.startedUtc.toString(Qt::ISODate));
  if (!opening_.station.hostName.isEmpty())
    xml.writeAttribute(QStringLiteral("hostname"), opening_.station.hostName);
  xml.writeStartElement(QStringLiteral("properties"));
  const std::pair<QString, QString> properties[] = {
      {QStringLiteral("dut"), opening_.dutSerial},
      {QStringLiteral("operator"), opening_.operatorName},
      {QStringLiteral("model"), opening_.instrument.model},
      {QStringLiteral("serial"), opening_.instrument.serialNo},
      {QStringLiteral("firmware"), opening_.instrument.firmware},
      {QStringLiteral("procedure_sha256"), QString::fromLatin1(opening_.procedure.sha256Hex)},
      {QStringLiteral("verdict"), RunVerdictText(closing_.verdict)},
  };
  for (const auto& [name, value] : properties) {
    // An empty element closes itself, so it needs no writeEndElement; an extra one would close the
    // properties too early.
    xml.writeEmptyElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("value"), value);
  }
  xml.writeEndElement();  // properties
  for (const auto& [record, row] : rows_) {
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"), CaseName(row));
    xml.writeAttribute(QStringLiteral("classname"), suite);
    xml.writeAttribute(QStringLiteral("time"), QString::number(Seconds(row), 'f', 3));
    switch (OutcomeOf(row)) {
      case Outcome::Failed:
        xml.writeStartElement(QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), FailureText(row));
        xml.writeAttribute(QStringLiteral("type"), row.cells[kResultVerdict]);
        xml.writeCharacters(FailureText(row));
        xml.writeEndElement();
        break;
      case Outcome::Unmeasured:
        xml.writeEmptyElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), QStringLiteral("no measurement from the instrument"));
        break;
      case Outcome::Stopped:
        xml.writeEmptyElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), row.cells[kResultVerdict]);
        break;
      case Outcome::Passed:
        break;
    }
    xml.writeEndElement();  // testcase
  }
  xml.writeEndElement();  // testsuite
  xml.writeEndElement();  // testsuites
  xml.writeEndDocument();
  return bytes;
}

bool JUnitReport::Write(const QString& path, QString* errorText) const {
  QSaveFile file(path);
  // The steps stop at the first failure. QSaveFile keeps the data in a temporary file until commit
  // puts it in place, so a failed write leaves an earlier report as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(Document()) < 0 || !file.commit()) {
    if (errorText) *errorText = file.errorString();
    return false;
  }
  return true;
}

}  // namespace qvt::cli

/*
 * Lays out run certificates and paints them on a paged device, one after another. PaintRunReports
 * keeps one CertificatePainter for the whole file; its Paint gathers a run's facts, measures
 * footer, rows and page heads, plans which rows go on which page, and only then draws. Many
 * methods do double duty: with `paint` false they return the height they would take and draw
 * nothing, so measuring and drawing share one path and must agree. Fonts, column widths and text
 * width caches last from run to run, while the run's own values are replaced by each Paint.
 */
#include "report/ReportPainter.h"

#include "report/DrawableText.h"
#include "report/QrCode.h"
#include "report/ReportColours.h"
#include "report/ReportFacts.h"
#include "report/ReportLogo.h"
#include "report/ReportText.h"
#include "run/RecordDigest.h"
#include "run/ResultColumns.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QVector>
#include <QStringList>

#include <algorithm>

#ifndef QVT_PROGRAM_VERSION
// The constructor falls back on this macro when the settings carry no version, so it needs a value
// even when the build defines none.
#define QVT_PROGRAM_VERSION ""
#endif

namespace qvt {

namespace {

// The grid's columns that say what was tested, against which limits, and
// what came of it. Pass_Hold, Fail_Mode, Max_Hold and Ground only steer the
// run and stay in the result file.
struct TableColumn {
  // The column's number in the result row, as ReportCellText takes it. Methods with a
  // `tableColumn` parameter mean the position in kTableColumns instead.
  int resultColumn;
  const char* head;
  double weight;  // share of the table width
};

// The order here is the order on the page. The weights add up to 176, so a weight of 15 gets
// 15/176 of the width, about 8.5 %. The constants below and the 2 that CheckDrawable uses for
// Step_Name are plain positions in this table and must follow when a column moves.
constexpr TableColumn kTableColumns[] = {
    {kResultLoop, "Loop", 7},           {kResultStep, "Step", 6},
    {kResultStepName, "Step_Name", 14}, {kResultFunction, "Func.", 7},
    {kResultFreq, "Freq.", 8},          {kResultTestValue, "TestValue", 12},
    {kResultHiSet, "Hi_Set", 15},       {kResultLoSet, "Lo_Set", 15},
    {kResultRef, "Ref", 14},            {kResultArc, "ARC", 11},
    {kResultRamp, "Ramp", 8},           {kResultTimer, "Timer", 8},
    {kResultMeasured1, "Volt/Current", 14}, {kResultMeasured2, "Current/Res.", 15},
    {kResultTime, "Time", 7},           {kResultVerdict, "PASS / FAIL", 15},
};
constexpr int kTableColumnCount = static_cast<int>(std::size(kTableColumns));
constexpr int kFirstMeasuredColumn = 12;  // "Volt/Current"
// Positions 12 to 14, which is Volt/Current, Current/Res. and Time: the columns under the shared
// caption.
constexpr int kMeasuredColumnCount = 3;
// StrongCell and PaintTable count on the verdict coming straight after the measured columns: in a
// failed row they treat position 12 up to this one as the cells to mark.
constexpr int kVerdictColumn = kTableColumnCount - 1;

// Page geometry, millimetres from the top left of the printable area.
constexpr double kMarginMm = 12;
// Also the side of the logo's square. PaintFirstHead draws its rule 2 mm below this band and
// starts the text 3 mm below it.
constexpr double kTitleBandMm = 18;
// The least height of a label and its value; InfoPair makes the row taller when the value wraps.
constexpr double kInfoRowMm = 5;
// Less 4 mm this is the height of the title line on later pages, 5 mm. The DUT line under it adds
// its own height.
constexpr double kContinuedHeadMm = 9;
// Kept free on each side of a cell, so a text has the column's width less 1.4 mm.
constexpr double kCellPadMm = 0.7;

// One family in two faces, condensed throughout: twenty columns of values
// with units fit a portrait page, and every face a PDF embeds costs time
// when the file is written (a family without a condensed face is narrowed
// by the font engine).
QFont ReportFont(double points, bool bold = false) {
  QFont font;
  // Tried in this order; the style hint below guides the choice on a station that has none of the
  // three.
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setStretch(QFont::SemiCondensed);
  font.setPointSizeF(points);
  font.setBold(bold);
  // Ligatures would turn "fi" and "ff" into glyphs that a search or a
  // copy from the PDF does not find; any letter spacing keeps them apart.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
  return font;
}

QColor VerdictColour(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::Pass: return reportcolour::kPass;
    case RunVerdict::Fail: return reportcolour::kFailStrong;
    case RunVerdict::Stop: return reportcolour::kStop;
    case RunVerdict::Error: return reportcolour::kError;
    case RunVerdict::Incomplete: break;
  }
  // Incomplete leaves the switch instead of returning, so a value outside the enum ends at the
  // same grey.
  return reportcolour::kIncomplete;
}

// A run that has not ended is no certificate: it prints only as this.
const QString kProvisional = QStringLiteral("PROVISIONAL");

QString VerdictWord(RunVerdict verdict) {
  return verdict == RunVerdict::Incomplete ? kProvisional : RunVerdictText(verdict);
}

// Failed rows listed on page 1; the rest are counted, and marked in the table.
constexpr int kListedFailures = 12;

// A half-open range, so end - first is the number of rows. first == end stands for the single page
// of a run without rows.
struct PageRows {
  int first = 0;
  int end = 0;  // one past the last
};

// Keeps references to the device, the painter and the settings, so all three must outlive it.
// Positions and sizes are device pixels; Mm converts from the millimetres of the constants above.
// The private drawing methods read run_, so they may run only within Paint.
class CertificatePainter {
 public:
  CertificatePainter(QPagedPaintDevice& device, QPainter& painter, const ReportSettings& settings)
      : device_(device),
        painter_(painter),
        settings_(settings),
        pxPerMm_(device.logicalDpiX() / 25.4),
        width_(device.width()),
        tableFont_(ReportFont(6.5)),
        tableHeadFont_(ReportFont(6.5, true)),
        tableMetrics_(tableFont_, &device),
        tableHeadMetrics_(tableHeadFont_, &device) {
    title_ = settings.stationTitle.trimmed().isEmpty() ? kReportProgramTitle
                                                       : PrintableText(settings.stationTitle);
    version_ = settings.programVersion.isEmpty() ? QStringLiteral(QVT_PROGRAM_VERSION)
                                                 : settings.programVersion;
    // Taken once, so all certificates of one file carry the same time of issue, even when the
    // settings give none and the clock is read.
    issued_ = ReportTimeText(settings.issuedUtc.isValid() ? settings.issuedUtc : QDateTime::currentDateTimeUtc(),
                             settings.timeZone);
    double total = 0;
    // Each width is the column's share of the sum, so a changed weight moves the other columns
    // too, and the table still fills the page width.
    for (const TableColumn& column : kTableColumns) total += column.weight;
    double x = 0;
    for (int c = 0; c < kTableColumnCount; ++c) {
      columnX_[c] = x;
      columnWidth_[c] = width_ * kTableColumns[c].weight / total;
      x += columnWidth_[c];
    }
    lineHeight_ = tableMetrics_.lineSpacing();
    ascent_ = tableMetrics_.ascent();
    // Two text lines and a pad at each end. The measured columns give the upper half to their
    // caption and keep the lower half for their own heads.
    headHeight_ = 2 * tableHeadMetrics_.lineSpacing() + 2 * Mm(kCellPadMm);
  }

  // Draws one certificate; `freshPage` is false for the first page of the file.
  int Paint(const StoredRun& run, bool freshPage, const QByteArray& digest) {
    // The order of these steps matters: the methods below read run_, the footer's height depends
    // on reportId_, and the page plan needs the footer, the row heights and both head heights.
    run_ = &run;
    counts_ = CountRowVerdicts(run.rows);
    completeness_ = CompletenessOf(run);
    reportId_ = PrintableText(ReportId(run.opening));
    // A digest passed in is printed as it stands; empty bytes mean it is computed from the run
    // here.
    digest_ = QString::fromLatin1(digest.isEmpty() ? RecordDigestHex(run) : digest);
    // The QR text takes the report id as ReportId gives it, while the printed id has gone through
    // PrintableText.
    qr_ = EncodeQr((RecordFormLine() + QStringLiteral("\nreport ") + ReportId(run.opening) +
                    QStringLiteral("\nsha256 ") + digest_)
                       .toUtf8());
    CheckDrawable();
    footerHeight_ = FooterHeight();
    bodyBottom_ = device_.height() - footerHeight_;
    MeasureRows();
    // Both heads are first measured without drawing. Their height grows with long names, wrapped
    // values and listed failures, so the plan cannot use a constant. Drawn later with the same
    // inputs they return the same tops, which is why the planned rows fit.
    firstTableTop_ = PaintFirstHead(false);
    continuedHeadHeight_ = PaintContinuedHead(false);
    // The whole plan must exist before the first page is drawn, because each footer prints the
    // total number of pages.
    const std::vector<PageRows> pages = PlanPages();
    for (size_t page = 0; page < pages.size(); ++page) {
      // Asking for a page before the very first one would leave a blank sheet in front.
      if (freshPage || page > 0) device_.newPage();
      const double tableTop = page == 0 ? PaintFirstHead(true) : PaintContinuedHead(true);
      PaintTable(tableTop, pages[page]);
      PaintFooter(static_cast<int>(page) + 1, static_cast<int>(pages.size()));
    }
    return static_cast<int>(pages.size());
  }

  // "DUT serial number", ... for each field with a character no font draws.
  const QStringList& UndrawableFields() const { return undrawable_; }

 private:
  double Mm(double mm) const { return mm * pxPerMm_; }
  bool Provisional() const { return run_->closing.verdict == RunVerdict::Incomplete; }

  const RunRow& RowAt(int row) const { return run_->rows[static_cast<size_t>(row)]; }

  QString Cell(int row, int tableColumn) const {
    return ReportCellText(RowAt(row), kTableColumns[tableColumn].resultColumn);
  }

  // MeasureRows and PaintTable must both use this width, or a text that was measured as fitting
  // could be drawn wider than its cell.
  double TextRoom(int tableColumn) const { return columnWidth_[tableColumn] - 2 * Mm(kCellPadMm); }

  // Breaks inside a word where no blank helps, so a long step name without blanks still stays in
  // its column.
  static constexpr int kWrapFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere;
  // A value with its unit breaks only at its blank: "2.000" over "mA".
  static constexpr int kWordWrapFlags = Qt::AlignCenter | Qt::TextWordWrap;
  static int CellFlags(int tableColumn) {
    return IsValueWithUnitColumn(kTableColumns[tableColumn].resultColumn) ? kWordWrapFlags : kWrapFlags;
  }

  // What a cell shows. An empty verdict is a measurement that never
  // arrived: it says so rather than leave a red cell without a word.
  QString ShownCell(int row, int tableColumn) const {
    // MeasureRows and PaintTable both go through this method, so the row is measured with the
    // words that are later drawn.
    const QString text = Cell(row, tableColumn);
    return tableColumn == kVerdictColumn && text.isEmpty() ? kNoReadingText : text;
  }

  // The verdict, and a failed row's measured values, stand out.
  bool StrongCell(CellMark rowMark, int tableColumn) const {
    // In a failed row this covers positions 12 to 15. It also picks the bold face, so MeasureRows
    // has to ask it before it measures a text.
    return tableColumn == kVerdictColumn || (rowMark == CellMark::Fail && tableColumn >= kFirstMeasuredColumn);
  }

  // Cell texts repeat (settings, units, verdicts): each is measured once.
  double Advance(const QString& text, bool strong) {
    // The same text has a different width in each face, hence two caches. They stay valid for the
    // whole file because the table fonts are const.
    QHash<QString, double>& cache = strong ? strongAdvance_ : plainAdvance_;
    const auto found = cache.constFind(text);
    if (found != cache.constEnd()) return found.value();
    const double advance = (strong ? tableHeadMetrics_ : tableMetrics_).horizontalAdvance(text);
    cache.insert(text, advance);
    return advance;
  }

  void CheckField(const QString& field, const QString& text, const QFont& font) {
    if (undrawable_.contains(field)) return;
    const QString missing = UndrawableCharacters(text, font);
    if (!missing.isEmpty()) undrawable_ << QStringLiteral("%1 (%2)").arg(field, missing);
  }

  void CheckDrawable() {
    // The fonts here repeat those the fields are drawn with in PaintFirstHead and the table. A
    // font changed there must change here as well, or the check looks at the wrong face.
    const RunOpening& o = run_->opening;
    const QFont value = ReportFont(9);
    CheckField(QStringLiteral("report title"), title_, ReportFont(15, true));
    CheckField(QStringLiteral("DUT serial number"), o.dutSerial, ReportFont(9, true));
    CheckField(QStringLiteral("operator"), o.operatorName, value);
    CheckField(QStringLiteral("station"), o.station.hostName, value);
    CheckField(QStringLiteral("procedure"), o.procedure.name, value);
    CheckField(QStringLiteral("procedure file"), o.procedure.filePath, value);
    CheckField(QStringLiteral("instrument serial number"), o.instrument.serialNo, value);
    CheckField(QStringLiteral("calibration certificate"), o.calibration.certificateNo, value);
    CheckField(QStringLiteral("released by"), o.release.releasedBy, value);
    // Step_Name is left of the measured columns, so it is drawn in the plain table font even in a
    // failed row.
    for (int row = 0; row < static_cast<int>(run_->rows.size()); ++row)
      CheckField(QStringLiteral("Step_Name"), Cell(row, 2), tableFont_);
  }

  // Most cells fit on one line; only a long one (a step name) is wrapped.
  void MeasureRows() {
    const size_t count = run_->rows.size();
    rowHeight_.assign(count, 0);
    const double oneLine = lineHeight_ + 2 * Mm(kCellPadMm);
    for (size_t row = 0; row < count; ++row) {
      const int r = static_cast<int>(row);
      const CellMark mark = RowMark(RowAt(r));
      double height = oneLine;
      for (int c = 0; c < kTableColumnCount; ++c) {
        const QString text = ShownCell(r, c);
        const bool strong = StrongCell(mark, c);
        // The cached width settles most texts without a layout pass; what is wider than its room
        // goes through boundingRect below.
        if (Advance(text, strong) <= TextRoom(c)) continue;
        const QFontMetricsF& metrics = strong ? tableHeadMetrics_ : tableMetrics_;
        // The height of 1e6 is no real limit, so the width alone decides where lines break. The
        // flags must be those PaintTable passes for the same column, or the text would wrap
        // differently when drawn.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, TextRoom(c), 1e6), CellFlags(c), text);
        // The tallest cell sets the height of the whole row.
        height = std::max(height, needed.height() + 2 * Mm(kCellPadMm));
      }
      rowHeight_[row] = height;
    }
  }

  // Puts as many rows on a page as end at or above bodyBottom_. If the table head ends at 100,
  // rows are 10 high and the body ends at 125, the page takes two rows, since a third would end at
  // 130.
  std::vector<PageRows> PlanPages() const {
    std::vector<PageRows> pages;
    const int count = static_cast<int>(rowHeight_.size());
    int row = 0;
    double top = firstTableTop_;
    // The body runs at least once, so a run without rows still gets a page for its head and the
    // notice in the table.
    do {
      PageRows page{row, row};
      double y = top + headHeight_;
      // At least one row a page, so a row taller than a page cannot stall the plan.
      while (page.end < count && (page.end == page.first || y + rowHeight_[page.end] <= bodyBottom_)) {
        y += rowHeight_[page.end];
        ++page.end;
      }
      pages.push_back(page);
      row = page.end;
      // From the second page on the table starts under the continued head.
      top = continuedHeadHeight_;
    } while (row < count);
    return pages;
  }

  void DrawText(const QRectF& box, int flags, const QString& text, const QFont& font,
                const QColor& colour = Qt::black) {
    // Font and pen stay set in the painter after the call, so whoever draws lines next must set a
    // pen of their own.
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(box, flags, text);
  }

  // The height `text` takes wrapped into `width`; drawn at `top` when `paint`.
  double TextBlock(double x, double top, double width, int alignment, const QString& text, const QFont& font,
                   bool paint, const QColor& colour = Qt::black) {
    const int flags = alignment | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;
    // The metrics are made for the device, so the lines break as they will in the drawn text.
    const QFontMetricsF metrics(font, &device_);
    // An empty text still takes one line, so a label without a value keeps its row. The height
    // does not depend on `paint`; callers add it to their y in both passes.
    const double height =
        std::max(metrics.lineSpacing(), metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height());
    if (paint) DrawText(QRectF(x, top, width, height), flags, text, font, colour);
    return height;
  }

  // Text that must stay on its line loses its middle, never its ends. Only
  // for what identifies nothing (the station's title on later pages).
  QString Fitted(const QString& text, const QFont& font, double room) const {
    return QFontMetricsF(font, &device_).elidedText(PrintableText(text), Qt::ElideMiddle, room);
  }

  void PaintLogo(const QRectF& box) {
    if (settings_.logo.isNull()) {
      DrawProgramMark(painter_, box);
      return;
    }
    // The logo keeps its proportions, sits at the left edge and is centred in height: 200 x 100
    // pixels in the 18 mm square become 18 x 9 mm, with 4.5 mm free above and below.
    const QSizeF scaled = QSizeF(settings_.logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.left(), box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    painter_.drawImage(target, settings_.logo);
  }

  void PaintVerdictBox(const QRectF& box) {
    const RunVerdict verdict = run_->closing.verdict;
    const bool fail = verdict == RunVerdict::Fail;
    const QColor text = fail ? reportcolour::kFailStrongText : reportcolour::kVerdictText;
    painter_.setPen(QPen(fail ? reportcolour::kFailOutline : reportcolour::kRule, Mm(fail ? 0.8 : 0.3)));
    painter_.setBrush(VerdictColour(verdict));
    painter_.drawRect(box);
    // Left set, the verdict's colour would fill the next shape that is drawn with a brush.
    painter_.setBrush(Qt::NoBrush);
    DrawText(box.adjusted(0, Mm(1), 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Overall verdict"),
             ReportFont(7), text);
    // The long word PROVISIONAL gets the smaller size to find room in a box 52 mm wide.
    const double points = verdict == RunVerdict::Incomplete ? 15 : 26;
    DrawText(box.adjusted(0, Mm(3), 0, 0), Qt::AlignCenter, VerdictWord(verdict), ReportFont(points, true), text);
  }

  // A label and its value, the value wrapped whole into the room left.
  double InfoPair(double x, double y, double width, const QString& label, const QString& value,
                  const QFont& valueFont, bool paint) {
    // The same for all pairs, so the values line up under each other; the Failures lines in
    // PaintCompleteness repeat this 30 mm.
    const double labelWidth = Mm(30);
    const QFont labelFont = ReportFont(7.5);
    const double room = width - labelWidth;
    const double valueHeight = TextBlock(x + labelWidth, y + Mm(0.6), room, Qt::AlignLeft, PrintableText(value),
                                         valueFont, paint);
    // A value 3.5 mm high needs 4.7 mm and gets the minimum of 5 mm; one of 8 mm gets 9.2 mm. Half
    // of the extra 1.2 mm lies above the value.
    const double height = std::max(Mm(kInfoRowMm), valueHeight + Mm(1.2));
    if (paint)
      DrawText(QRectF(x, y, labelWidth, Mm(kInfoRowMm)), Qt::AlignLeft | Qt::AlignVCenter, label, labelFont,
               reportcolour::kLabel);
    return height;
  }

  QString ProcedureFileHash() const {
    const ProcedureInfo& p = run_->opening.procedure;
    if (!p.fileSha256Hex.isEmpty()) return QString::fromLatin1(p.fileSha256Hex);
    // No hash on record: the empty or present file path decides which reason is printed in its
    // place.
    return p.filePath.isEmpty() ? QStringLiteral("none: the procedure was not saved")
                                : QStringLiteral("none: the file did not hold these steps when the run started");
  }

  QString CalibrationText() const {
    const CalibrationInfo& c = run_->opening.calibration;
    // Either the number or the date is enough to go on. A date alone reads "no certificate number,
    // due ...", and a number alone is printed without a due part.
    if (c.certificateNo.isEmpty() && !c.dueDate.isValid()) return QStringLiteral("not kept at this station");
    QString text = c.certificateNo.isEmpty() ? QStringLiteral("no certificate number") : c.certificateNo;
    if (c.dueDate.isValid()) text += QStringLiteral(", due ") + c.dueDate.toString(Qt::ISODate);
    return text;
  }

  // Returns where the table may start. What does not change the height is drawn in the `if
  // (paint)` block; the rest goes through methods that take `paint` and add to y in both passes.
  double PaintFirstHead(bool paint) {
    const RunOpening& o = run_->opening;
    const double band = Mm(kTitleBandMm);
    const double verdictWidth = Mm(52);
    if (paint) {
      PaintLogo(QRectF(0, 0, band, band));
      const double titleX = band + Mm(4);
      // What the logo, the verdict box and the two gaps of 4 mm leave. On a printable width of 186
      // mm that is 186 - 22 - 52 - 4 = 108 mm.
      const double titleRoom = width_ - titleX - verdictWidth - Mm(4);
      const QFont titleFont = ReportFont(15, true);
      DrawText(QRectF(titleX, 0, titleRoom, band * 0.6), Qt::AlignLeft | Qt::AlignBottom,
               Fitted(title_, titleFont, titleRoom), titleFont);
      DrawText(QRectF(titleX, band * 0.62, titleRoom, band * 0.38), Qt::AlignLeft | Qt::AlignTop,
               kReportSubtitle, ReportFont(9.5));
      PaintVerdictBox(QRectF(width_ - verdictWidth, 0, verdictWidth, band));
      painter_.setPen(QPen(reportcolour::kRule, Mm(0.3)));
      painter_.drawLine(QPointF(0, Mm(kTitleBandMm + 2)), QPointF(width_, Mm(kTitleBandMm + 2)));
    }
    double y = Mm(kTitleBandMm + 3);
    y += PaintIdentity(y, paint);

    const QFont value = ReportFont(9);
    const QFont strong = ReportFont(9, true);
    const double half = width_ / 2;
    const QString pairs[][4] = {
        {QStringLiteral("DUT serial number"), o.dutSerial, QStringLiteral("Instrument"), o.instrument.model},
        {QStringLiteral("Operator"), o.operatorName, QStringLiteral("Serial number"), o.instrument.serialNo},
        {QStringLiteral("Started"), ReportTimeText(o.startedUtc, settings_.timeZone),
         QStringLiteral("Firmware"), o.instrument.firmware},
        {QStringLiteral("Ended"), ReportTimeText(run_->closing.endedUtc, settings_.timeZone),
         QStringLiteral("Calibration"), CalibrationText()},
        {QStringLiteral("Mode"), ReportModeText(o), QStringLiteral("Tested with version"),
         o.station.programVersion},
        {QStringLiteral("Station"), o.station.hostName, QStringLiteral("Run number"),
         run_->id > 0 ? QString::number(run_->id) : QStringLiteral("written before the store numbered it")},
    };
    for (size_t r = 0; r < std::size(pairs); ++r) {
      // The bold font belongs to the DUT serial number by its place in row 0, so a row put in
      // front of it would take the bold instead. The 3 mm keep a wrapped left value clear of the
      // right label.
      const double left = InfoPair(0, y, half - Mm(3), pairs[r][0], pairs[r][1], r == 0 ? strong : value, paint);
      const double right = InfoPair(half, y, half, pairs[r][2], pairs[r][3], value, paint);
      // The taller half sets the height, so both sides start level in the next row.
      y += std::max(left, right);
    }
    const QFont mono = ReportFont(8.5);
    y += InfoPair(0, y, width_, QStringLiteral("Procedure"), o.procedure.name, value, paint);
    y += InfoPair(0, y, width_, QStringLiteral("Procedure file"), o.procedure.filePath, value, paint);
    // Only a run loaded under a release (named users) has this line.
    if (!o.release.releasedBy.isEmpty())
      y += InfoPair(0, y, width_, QStringLiteral("Released"),
                    QStringLiteral("by %1, %2").arg(o.release.releasedBy,
                                                    ReportTimeText(o.release.releasedUtc, settings_.timeZone)),
                    value, paint);
    // A hash is set at 8.5 points; a sentence that explains a missing hash is set like the other
    // values.
    y += InfoPair(0, y, width_, QStringLiteral("File SHA-256"), ProcedureFileHash(),
                  o.procedure.fileSha256Hex.isEmpty() ? value : mono, paint);
    y += InfoPair(0, y, width_, QStringLiteral("Steps SHA-256"), QString::fromLatin1(o.procedure.sha256Hex), mono,
                  paint);
    y += PaintCompleteness(y, paint);
    y += PaintVerification(y, paint);
    return y + Mm(2);
  }

  // Who issued what: the report id, when, and whether this is a reprint.
  double PaintIdentity(double y, bool paint) {
    const QFont strong = ReportFont(9, true);
    const QFont value = ReportFont(9);
    double height = InfoPair(0, y, width_, QStringLiteral("Report id"), reportId_, strong, paint);
    // A reprint has no Issued line, but ReprintText names the time, so the time of issue is
    // printed either way.
    height += settings_.reprint ? InfoPair(0, y + height, width_, QStringLiteral("Reprint"), ReprintText(), strong, paint)
                                : InfoPair(0, y + height, width_, QStringLiteral("Issued"), issued_, value, paint);
    if (Provisional()) {
      const QString notice = kProvisional + QStringLiteral(": the run has not ended. This is no certificate.");
      // Measured before it is drawn, because the grey band has to be filled first and needs the
      // height of the text that goes on top of it.
      const double noticeHeight = TextBlock(0, y + height + Mm(0.5), width_, Qt::AlignHCenter, notice,
                                            ReportFont(10, true), false);
      if (paint) {
        painter_.fillRect(QRectF(0, y + height, width_, noticeHeight + Mm(1)), reportcolour::kIncomplete);
        TextBlock(0, y + height + Mm(0.5), width_, Qt::AlignHCenter, notice, ReportFont(10, true), true);
      }
      // The band reaches 1 mm beyond the text height, and the other 1 mm is the gap below it.
      height += noticeHeight + Mm(2);
    }
    return height;
  }

  QString ReprintText() const { return QStringLiteral("Reprint of %1, issued %2").arg(reportId_, issued_); }

  double PaintCompleteness(double y, bool paint) {
    const QFont value = ReportFont(9);
    const QFont strong = ReportFont(9, true);
    double height = Mm(1);
    if (paint) {
      painter_.setPen(QPen(reportcolour::kHeadFill, Mm(0.2)));
      painter_.drawLine(QPointF(0, y + Mm(0.5)), QPointF(width_, y + Mm(0.5)));
    }
    const double half = width_ / 2;
    // The two pairs share one row, so the taller one counts.
    height += std::max(InfoPair(0, y + height, half - Mm(3), QStringLiteral("Designed"),
                                DesignedText(completeness_), value, paint),
                       InfoPair(half, y + height, half, QStringLiteral("Rows measured"), RowCountsText(counts_),
                                value, paint));
    height += InfoPair(0, y + height, width_, QStringLiteral("Not run"), completeness_.notRunText,
                       completeness_.rowsNotRun > 0 ? strong : value, paint);
    // The Failures block is left out only when the verdict is not Fail and no row failed. Failed
    // rows under another verdict are listed too, and a Fail without a failed row goes on to the
    // sentence below.
    if (run_->closing.verdict != RunVerdict::Fail && counts_.failed == 0) return height;
    int leftOut = 0;
    // With 15 failed rows, 12 get a line and a last line reads "and 3 more failed rows, marked in
    // the table".
    QStringList failures = FailureSummary(*run_, kListedFailures, &leftOut);
    if (leftOut > 0)
      failures << QStringLiteral("and %1 more failed %2, marked in the table")
                      .arg(leftOut)
                      .arg(leftOut == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    if (failures.isEmpty()) failures << QStringLiteral("no row failed; the run failed without a result row");
    const QFont small = ReportFont(8);
    const double labelWidth = Mm(30);
    if (paint)
      DrawText(QRectF(0, y + height, labelWidth, Mm(kInfoRowMm)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Failures"), ReportFont(7.5), reportcolour::kLabel);
    // The label above adds nothing to the height, so the failure lines start beside it and not
    // below it.
    height += Mm(0.8);
    for (const QString& line : failures)
      height += TextBlock(labelWidth, y + height, width_ - labelWidth, Qt::AlignLeft, line, small, paint) + Mm(0.3);
    return height + Mm(1);
  }

  // The QR code and its text: the report id and the digest over the stored
  // record, for `qvt-run verify`.
  double PaintVerification(double y, bool paint) {
    const double side = Mm(22);
    const double gap = Mm(3);
    const QFont label = ReportFont(7.5);
    const QFont mono = ReportFont(7.5);
    const double textX = side + gap;
    const double room = width_ - textX;
    double textHeight = Mm(1);
    const QString command = QStringLiteral("Check: qvt-run verify <this file>") +
                            (settings_.storeHint.isEmpty() ? QString() : QStringLiteral(" --store ") + settings_.storeHint);
    textHeight += TextBlock(textX, y + textHeight, room, Qt::AlignLeft, QStringLiteral("Report id: ") + reportId_,
                            mono, paint);
    textHeight += TextBlock(textX, y + textHeight, room, Qt::AlignLeft, QStringLiteral("Record SHA-256: ") + digest_,
                            mono, paint);
    textHeight += TextBlock(textX, y + textHeight, room, Qt::AlignLeft, command, label, paint, reportcolour::kLabel);
    if (paint) PaintQr(QRectF(0, y + Mm(0.5), side, side));
    // The code takes 22 mm and 1 mm of space, the text beside it may need more. The place for the
    // code is kept even when PaintQr draws nothing, so the layout does not depend on the encoding.
    return std::max(side + Mm(1), textHeight);
  }

  void PaintQr(const QRectF& box) {
    // A width of 0 would leave nothing to draw; the report id and the digest still stand beside
    // the empty place as text.
    if (qr_.width == 0) return;
    // A quiet zone of one module each side is enough on a white page.
    const double module = box.width() / (qr_.width + 2);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(Qt::black);
    for (int y = 0; y < qr_.width; ++y) {
      // Neighbouring dark modules become one rectangle, which keeps the page small. With 3, 4 and
      // 5 dark, x is 3, `end` stops at 6, and one rectangle three modules wide is drawn.
      for (int x = 0; x < qr_.width;) {
        if (!qr_.Dark(x, y)) {
          ++x;
          continue;
        }
        int end = x;
        while (end < qr_.width && qr_.Dark(end, y)) ++end;
        // Slightly wider than a module, so a viewer shows no hairline between.
        painter_.drawRect(QRectF(box.left() + (x + 1) * module, box.top() + (y + 1) * module,
                                 (end - x) * module + 0.5, module + 0.5));
        x = end;
      }
    }
    painter_.setBrush(Qt::NoBrush);
  }

  double PaintContinuedHead(bool paint) {
    const QFont font = ReportFont(8.5, true);
    const double line = Mm(kContinuedHeadMm - 4);
    const double third = width_ / 3;
    if (paint) {
      DrawText(QRectF(0, 0, 2 * third, line), Qt::AlignLeft | Qt::AlignVCenter, Fitted(title_, font, 2 * third),
               font);
      DrawText(QRectF(2 * third, 0, third, line), Qt::AlignRight | Qt::AlignVCenter,
               Provisional() ? kProvisional
                             : QStringLiteral("Overall verdict ") + RunVerdictText(run_->closing.verdict),
               font);
    }
    // The serial number says which DUT the page belongs to, so it wraps in full where the title is
    // shortened. This is why the head has no fixed height.
    const double dutHeight = TextBlock(0, line, width_, Qt::AlignLeft,
                                       QStringLiteral("DUT ") + PrintableText(run_->opening.dutSerial), font, paint);
    const double bottom = line + dutHeight + Mm(0.5);
    if (paint) {
      painter_.setPen(QPen(reportcolour::kRule, Mm(0.3)));
      painter_.drawLine(QPointF(0, bottom), QPointF(width_, bottom));
    }
    return bottom + Mm(2);
  }

  void PaintTableHead(double top) {
    painter_.fillRect(QRectF(0, top, width_, headHeight_), reportcolour::kHeadFill);
    const double half = headHeight_ / 2;
    for (int c = 0; c < kTableColumnCount; ++c) {
      // These three heads take only the lower half of the box; the caption drawn after the loop
      // fills the upper half across all three.
      const bool measured = c >= kFirstMeasuredColumn && c < kFirstMeasuredColumn + kMeasuredColumnCount;
      const QRectF box = measured ? QRectF(columnX_[c], top + half, columnWidth_[c], half)
                                  : QRectF(columnX_[c], top, columnWidth_[c], headHeight_);
      DrawText(box, kWrapFlags, QString::fromLatin1(kTableColumns[c].head), tableHeadFont_);
    }
    // One caption over the measured values, as on the test page.
    const double measuredX = columnX_[kFirstMeasuredColumn];
    double measuredWidth = 0;
    for (int c = kFirstMeasuredColumn; c < kFirstMeasuredColumn + kMeasuredColumnCount; ++c)
      measuredWidth += columnWidth_[c];
    DrawText(QRectF(measuredX, top, measuredWidth, half), Qt::AlignCenter, kMeasureCaptionTop,
             tableHeadFont_);
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.15)));
    painter_.drawLine(QPointF(measuredX, top + half), QPointF(measuredX + measuredWidth, top + half));
  }

  void PaintCellMark(const QRectF& box, CellMark mark, bool verdictCell) {
    QColor fill;
    // None returns before the fill, so such a cell keeps the white of the page.
    switch (mark) {
      case CellMark::Fail: fill = verdictCell ? reportcolour::kFailStrong : reportcolour::kFailedValue; break;
      case CellMark::Stop: fill = reportcolour::kStop; break;
      case CellMark::Pass: fill = reportcolour::kPassCell; break;
      case CellMark::None: return;
    }
    painter_.fillRect(box, fill);
    if (mark == CellMark::Fail && verdictCell) {
      // The outline marks the cell where grey print leaves little of the red.
      const double pen = Mm(0.5);
      // A pen is centred on the line it draws, so the rectangle is moved in by half the pen, 0.25
      // mm, and the whole outline stays inside the cell.
      painter_.setPen(QPen(reportcolour::kFailOutline, pen));
      painter_.setBrush(Qt::NoBrush);
      painter_.drawRect(box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    }
  }

  void PaintCellText(const QRectF& box, const QString& text, bool strong, const QColor& colour, int wrapFlags) {
    // A state change is a command in the page: only real changes are made.
    if (!cellStateKnown_ || strong != cellStrong_) painter_.setFont(strong ? tableHeadFont_ : tableFont_);
    // The remembered font and pen are right only while nothing else changes them in the painter.
    // Code that draws between two cells has to clear cellStateKnown_ first.
    if (!cellStateKnown_ || colour != cellColour_) painter_.setPen(colour);
    cellStateKnown_ = true;
    cellStrong_ = strong;
    cellColour_ = colour;
    const double advance = Advance(text, strong);
    // A row of one line is a line and 1.4 mm high. In a taller row even a short text takes the
    // layout call below, which centres it through the flags.
    if (advance <= box.width() && box.height() < 2 * lineHeight_) {
      // One line, centred: drawn at its place without a layout pass.
      const double baseline = box.top() + (box.height() - lineHeight_) / 2 + ascent_;
      // drawText at a point puts the baseline there and not the top of the text, hence the ascent
      // in the height.
      painter_.drawText(QPointF(box.left() + (box.width() - advance) / 2, baseline), text);
      return;
    }
    painter_.drawText(box, wrapFlags, text);
  }

  void PaintTable(double top, const PageRows& rows) {
    PaintTableHead(top);
    double y = top + headHeight_;
    // PlanPages makes such a page only for a run without rows, and then it is the only page.
    if (rows.first == rows.end) {
      DrawText(QRectF(0, y, width_, lineHeight_ * 2), Qt::AlignCenter,
               QStringLiteral("No result rows on record."), tableFont_);
      y += lineHeight_ * 2;
    }
    // The marks first: a run of rows with the same verdict shares one fill,
    // and a failed row has its verdict and its measured values marked.
    const double rowsTop = y;
    // Top of the current run of equal marks. Two passed rows followed by a failed one give one
    // fill two rows high, and then the four marked cells of the failed row.
    double runTop = y;
    for (int row = rows.first; row < rows.end; ++row) {
      const double height = rowHeight_[static_cast<size_t>(row)];
      const CellMark mark = RowMark(RowAt(row));
      if (mark == CellMark::Fail)
        for (int c = kFirstMeasuredColumn; c <= kVerdictColumn; ++c)
          PaintCellMark(QRectF(columnX_[c], y, columnWidth_[c], height), mark, c == kVerdictColumn);
      y += height;
      // The end of the page also ends a run; the next page draws a fill of its own for the rows
      // that follow.
      const bool runEnds = row + 1 == rows.end || RowMark(RowAt(row + 1)) != mark;
      if (runEnds) {
        if (mark != CellMark::Fail)
          PaintCellMark(QRectF(columnX_[kVerdictColumn], runTop, columnWidth_[kVerdictColumn], y - runTop), mark,
                        true);
        // Moved on after a failed row as well, or the next fill would start too high and cover its
        // verdict.
        runTop = y;
      }
    }
    cellStateKnown_ = false;  // the marks changed the pen
    // Gathered here and drawn after the last text: a line drawn between the rows would change the
    // pen that PaintCellText believes is still set.
    QVector<QLineF> separators;
    separators.reserve(rows.end - rows.first);
    y = rowsTop;
    for (int row = rows.first; row < rows.end; ++row) {
      const double height = rowHeight_[static_cast<size_t>(row)];
      const CellMark mark = RowMark(RowAt(row));
      for (int c = 0; c < kTableColumnCount; ++c) {
        // The pad is taken off left and right only. The box keeps the full row height, so texts
        // are centred between the separators.
        const QRectF box(columnX_[c] + Mm(kCellPadMm), y, TextRoom(c), height);
        const bool failVerdict = mark == CellMark::Fail && c == kVerdictColumn;
        PaintCellText(box, ShownCell(row, c), StrongCell(mark, c),
                      failVerdict ? reportcolour::kFailStrongText : QColor(Qt::black), CellFlags(c));
      }
      y += height;
      separators.append(QLineF(0, y, width_, y));
    }
    painter_.setPen(QPen(reportcolour::kHeadFill, Mm(0.15)));
    painter_.drawLines(separators);
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.15)));
    painter_.setBrush(Qt::NoBrush);
    // Starts at 1 because the left edge of column 0 belongs to the outer rectangle drawn last. The
    // lines left of positions 13 and 14 start at half the head; those at 12 and 15 border the
    // caption and run from the top.
    for (int c = 1; c < kTableColumnCount; ++c) {
      // Inside the measured values the lines start below their shared caption.
      const bool underCaption = c > kFirstMeasuredColumn && c < kFirstMeasuredColumn + kMeasuredColumnCount;
      painter_.drawLine(QPointF(columnX_[c], underCaption ? top + headHeight_ / 2 : top),
                        QPointF(columnX_[c], y));
    }
    painter_.drawLine(QPointF(0, top + headHeight_), QPointF(width_, top + headHeight_));
    painter_.drawRect(QRectF(0, top, width_, y - top));
  }

  // Every page names its report in full; a long station name wraps.
  QString FooterId() const { return QStringLiteral("Report ") + reportId_; }
  QString FooterIssue() const {
    QString text = kReportProgramName + QStringLiteral(" version ") + version_;
    // A reprint puts its text on a line of its own, which makes the footer taller. FooterHeight
    // measures this same string, so the body shrinks to match.
    text += settings_.reprint ? u'\n' + ReprintText() : QStringLiteral(", issued ") + issued_;
    if (Provisional()) text += QStringLiteral(", ") + kProvisional;
    return text;
  }

  double FooterHeight() {
    const QFont font = ReportFont(7);
    // PaintFooter must use the same share of the width. With another one the texts would wrap
    // differently from what was measured here and could run off the page.
    const double room = width_ * 0.78;
    // Of the 3 mm, 1.5 go above the rule and 0.5 between the rule and the text; 1 mm is left at
    // the bottom.
    return Mm(3) + TextBlock(0, 0, room, Qt::AlignLeft, FooterId(), font, false) +
           TextBlock(0, 0, room, Qt::AlignLeft, FooterIssue(), font, false);
  }

  void PaintFooter(int page, int pages) {
    const double top = bodyBottom_ + Mm(1.5);
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.2)));
    painter_.drawLine(QPointF(0, top), QPointF(width_, top));
    const QFont font = ReportFont(7);
    const double room = width_ * 0.78;
    double y = top + Mm(0.5);
    // The returned height puts the issue text, and on the right the run number, below a report id
    // that may have wrapped.
    y += TextBlock(0, y, room, Qt::AlignLeft, FooterId(), font, true);
    TextBlock(0, y, room, Qt::AlignLeft, FooterIssue(), font, true);
    const double rightX = room + Mm(2);
    TextBlock(rightX, top + Mm(0.5), width_ - rightX, Qt::AlignRight,
              QStringLiteral("Page %1 of %2").arg(page).arg(pages), font, true);
    // A run that is not in a store yet has no number.
    if (run_->id > 0)
      TextBlock(rightX, y, width_ - rightX, Qt::AlignRight, QStringLiteral("Run %1").arg(run_->id), font, true);
  }

  QPagedPaintDevice& device_;
  QPainter& painter_;
  const ReportSettings& settings_;
  // At 1200 dpi this is about 47.2. It comes from the horizontal resolution and serves heights
  // too, so it counts on a device with equal resolution both ways.
  const double pxPerMm_;
  const double width_;
  // The lowest y a table row may reach, except a row that is alone on its page; the footer starts
  // from here.
  double bodyBottom_ = 0;
  double footerHeight_ = 0;
  // The fonts must stay declared before the metrics: members are built in the order of
  // declaration, and the metrics are built from these fonts.
  const QFont tableFont_;
  const QFont tableHeadFont_;
  const QFontMetricsF tableMetrics_;
  const QFontMetricsF tableHeadMetrics_;
  QString title_;
  QString version_;
  QString issued_;
  double columnX_[kTableColumnCount] = {};
  double columnWidth_[kTableColumnCount] = {};
  double lineHeight_ = 0;
  double ascent_ = 0;
  double headHeight_ = 0;
  double firstTableTop_ = 0;
  double continuedHeadHeight_ = 0;
  // Points at the caller's run and is not owned; Paint sets it anew each time.
  const StoredRun* run_ = nullptr;
  RowVerdictCounts counts_;
  RunCompleteness completeness_;
  QString reportId_;
  QString digest_;
  QrMatrix qr_;
  std::vector<double> rowHeight_;
  QHash<QString, double> plainAdvance_;
  QHash<QString, double> strongAdvance_;
  // Not cleared between runs, so after the last certificate it covers the whole file.
  QStringList undrawable_;
  // False means that the painter's font and pen are unknown, and PaintCellText then sets both
  // whatever the two fields below hold.
  bool cellStateKnown_ = false;
  bool cellStrong_ = false;
  QColor cellColour_;
};

}  // namespace

QPageLayout ReportPageLayout(const ReportSettings& settings) {
  // The margins leave a printable width of 186 mm on a page 210 mm wide.
  return QPageLayout(settings.pageSize, QPageLayout::Portrait,
                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

// Returns the number of pages painted; an empty list paints nothing and gives 0. `digests` runs
// parallel to `runs`: where the list or an entry is missing, empty bytes go to Paint, which then
// computes the digest itself. `undrawableFields` may be null.
int PaintRunReports(QPagedPaintDevice& device, QPainter& painter, const std::vector<StoredRun>& runs,
                    const ReportSettings& settings, QStringList* undrawableFields,
                    const std::vector<QByteArray>* digests) {
  CertificatePainter certificate(device, painter, settings);
  int pages = 0;
  for (size_t i = 0; i < runs.size(); ++i)
    pages += certificate.Paint(runs[i], i > 0, digests && i < digests->size() ? (*digests)[i] : QByteArray());
  if (undrawableFields) *undrawableFields = certificate.UndrawableFields();
  return pages;
}

}  // namespace qvt

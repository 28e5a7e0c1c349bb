#include "report/ReportPainter.h"

#include "report/ReportColours.h"
#include "report/ReportLogo.h"
#include "report/ReportText.h"
#include "run/ResultColumns.h"

#include <QFontMetricsF>

#include <algorithm>

#ifndef QVT_PROGRAM_VERSION
#define QVT_PROGRAM_VERSION ""
#endif

namespace qvt {

namespace {

// The grid's columns that say what was tested, against which limits, and
// what came of it. Pass_Hold, Fail_Mode, Max_Hold and Ground only steer the
// run and stay in the result file.
struct TableColumn {
  int resultColumn;
  const char* head;
  double weight;  // share of the table width
};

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
constexpr int kMeasuredColumnCount = 3;
constexpr int kVerdictColumn = kTableColumnCount - 1;

// Page geometry, millimetres from the top left of the printable area.
constexpr double kMarginMm = 12;
constexpr double kTitleBandMm = 18;
constexpr double kInfoTopMm = 22;
constexpr double kInfoRowMm = 5;
constexpr int kInfoPairRows = 6;
constexpr double kContinuedHeadMm = 9;
constexpr double kFooterMm = 8;
constexpr double kCellPadMm = 0.7;

QFont ReportFont(double points, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  // Ligatures would turn "fi" and "ff" into glyphs that a search or a
  // copy from the PDF does not find; any letter spacing keeps them apart.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
  return font;
}

// The table's font: condensed, so twenty columns of values with units fit a
// portrait page. A family without a condensed face is narrowed by the font
// engine.
QFont NarrowFont(double points, bool bold = false) {
  QFont font = ReportFont(points, bold);
  font.setStretch(QFont::SemiCondensed);
  return font;
}

QFont MonoFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")});
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(points);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
  return font;
}

QColor VerdictColour(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::Pass: return reportcolour::kPass;
    case RunVerdict::Fail: return reportcolour::kFail;
    case RunVerdict::Stop: return reportcolour::kStop;
    case RunVerdict::Incomplete: break;
  }
  return reportcolour::kIncomplete;
}

struct PageRows {
  int first = 0;
  int end = 0;  // one past the last
};

class CertificatePainter {
 public:
  CertificatePainter(QPagedPaintDevice& device, QPainter& painter, const ReportSettings& settings)
      : device_(device),
        painter_(painter),
        settings_(settings),
        pxPerMm_(device.logicalDpiX() / 25.4),
        width_(device.width()),
        bodyBottom_(device.height() - Mm(kFooterMm)),
        tableFont_(NarrowFont(6.5)),
        tableHeadFont_(NarrowFont(6.5, true)),
        tableMetrics_(tableFont_, &device),
        tableHeadMetrics_(tableHeadFont_, &device) {
    title_ = settings.stationTitle.trimmed().isEmpty() ? kReportProgramTitle
                                                       : PrintableText(settings.stationTitle);
    version_ = settings.programVersion.isEmpty() ? QStringLiteral(QVT_PROGRAM_VERSION)
                                                 : settings.programVersion;
    double total = 0;
    for (const TableColumn& column : kTableColumns) total += column.weight;
    double x = 0;
    for (int c = 0; c < kTableColumnCount; ++c) {
      columnX_[c] = x;
      columnWidth_[c] = width_ * kTableColumns[c].weight / total;
      x += columnWidth_[c];
    }
    lineHeight_ = tableMetrics_.lineSpacing();
    headHeight_ = 2 * tableHeadMetrics_.lineSpacing() + 2 * Mm(kCellPadMm);
  }

  // Draws one certificate; `freshPage` is false for the first page of the file.
  int Paint(const StoredRun& run, bool freshPage) {
    run_ = &run;
    counts_ = CountRowVerdicts(run.rows);
    MeasureRows();
    const std::vector<PageRows> pages = PlanPages();
    for (size_t page = 0; page < pages.size(); ++page) {
      if (freshPage || page > 0) device_.newPage();
      const double tableTop = page == 0 ? PaintFirstHead() : PaintContinuedHead();
      PaintTable(tableTop, pages[page]);
      PaintFooter(static_cast<int>(page) + 1, static_cast<int>(pages.size()));
    }
    return static_cast<int>(pages.size());
  }

 private:
  double Mm(double mm) const { return mm * pxPerMm_; }

  const RunRow& RowAt(int row) const { return run_->rows[static_cast<size_t>(row)]; }

  QString Cell(int row, int tableColumn) const {
    return ReportCellText(RowAt(row), kTableColumns[tableColumn].resultColumn);
  }

  double TextRoom(int tableColumn) const { return columnWidth_[tableColumn] - 2 * Mm(kCellPadMm); }

  static constexpr int kWrapFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere;
  // A value with its unit breaks only at its blank: "2.000" over "mA".
  static constexpr int kWordWrapFlags = Qt::AlignCenter | Qt::TextWordWrap;
  static int CellFlags(int tableColumn) {
    return IsValueWithUnitColumn(kTableColumns[tableColumn].resultColumn) ? kWordWrapFlags : kWrapFlags;
  }

  // What a cell shows. An empty verdict is a measurement that never
  // arrived: it says so rather than leave a red cell without a word.
  QString ShownCell(int row, int tableColumn) const {
    const QString text = Cell(row, tableColumn);
    return tableColumn == kVerdictColumn && text.isEmpty() ? kNoReadingText : text;
  }

  // The verdict, and a failed row's measured values, stand out.
  bool StrongCell(CellMark rowMark, int tableColumn) const {
    return tableColumn == kVerdictColumn || (rowMark == CellMark::Fail && tableColumn >= kFirstMeasuredColumn);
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
        const QFontMetricsF& metrics = StrongCell(mark, c) ? tableHeadMetrics_ : tableMetrics_;
        if (metrics.horizontalAdvance(text) <= TextRoom(c)) continue;
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, TextRoom(c), 1e6), CellFlags(c), text);
        height = std::max(height, needed.height() + 2 * Mm(kCellPadMm));
      }
      rowHeight_[row] = height;
    }
  }

  std::vector<PageRows> PlanPages() const {
    std::vector<PageRows> pages;
    const int count = static_cast<int>(rowHeight_.size());
    int row = 0;
    double top = FirstTableTop();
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
      top = Mm(kContinuedHeadMm);
    } while (row < count);
    return pages;
  }

  double FirstTableTop() const { return Mm(kInfoTopMm + (kInfoPairRows + 3) * kInfoRowMm + 3); }

  void DrawText(const QRectF& box, int flags, const QString& text, const QFont& font,
                const QColor& colour = Qt::black) {
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(box, flags, text);
  }

  // Text that must stay on its line loses its middle, never its ends.
  QString Fitted(const QString& text, const QFont& font, double room) const {
    return QFontMetricsF(font, &device_).elidedText(PrintableText(text), Qt::ElideMiddle, room);
  }

  void PaintLogo(const QRectF& box) {
    if (settings_.logo.isNull()) {
      DrawProgramMark(painter_, box);
      return;
    }
    const QSizeF scaled = QSizeF(settings_.logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.left(), box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    painter_.drawImage(target, settings_.logo);
  }

  void PaintVerdictBox(const QRectF& box) {
    const RunVerdict verdict = run_->closing.verdict;
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.3)));
    painter_.setBrush(VerdictColour(verdict));
    painter_.drawRect(box);
    painter_.setBrush(Qt::NoBrush);
    DrawText(box.adjusted(0, Mm(1), 0, 0), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("Overall verdict"), ReportFont(7), reportcolour::kVerdictText);
    const double points = verdict == RunVerdict::Incomplete ? 15 : 26;
    DrawText(box.adjusted(0, Mm(3), 0, 0), Qt::AlignCenter, RunVerdictText(verdict),
             ReportFont(points, true), reportcolour::kVerdictText);
  }

  void PaintInfo(double x, double y, double width, const QString& label, const QString& value,
                 const QFont& valueFont) {
    const double labelWidth = Mm(30);
    DrawText(QRectF(x, y, labelWidth, Mm(kInfoRowMm)), Qt::AlignLeft | Qt::AlignVCenter, label,
             ReportFont(7.5), reportcolour::kLabel);
    const double room = width - labelWidth;
    DrawText(QRectF(x + labelWidth, y, room, Mm(kInfoRowMm)), Qt::AlignLeft | Qt::AlignVCenter,
             Fitted(value, valueFont, room), valueFont);
  }

  double PaintFirstHead() {
    const RunOpening& o = run_->opening;
    const double band = Mm(kTitleBandMm);
    PaintLogo(QRectF(0, 0, band, band));
    const double verdictWidth = Mm(52);
    const double titleX = band + Mm(4);
    const double titleRoom = width_ - titleX - verdictWidth - Mm(4);
    const QFont titleFont = ReportFont(15, true);
    DrawText(QRectF(titleX, 0, titleRoom, band * 0.6), Qt::AlignLeft | Qt::AlignBottom,
             Fitted(title_, titleFont, titleRoom), titleFont);
    DrawText(QRectF(titleX, band * 0.62, titleRoom, band * 0.38), Qt::AlignLeft | Qt::AlignTop,
             kReportSubtitle, ReportFont(9.5));
    PaintVerdictBox(QRectF(width_ - verdictWidth, 0, verdictWidth, band));

    painter_.setPen(QPen(reportcolour::kRule, Mm(0.3)));
    painter_.drawLine(QPointF(0, Mm(kTitleBandMm + 2)), QPointF(width_, Mm(kTitleBandMm + 2)));

    const QFont value = ReportFont(9);
    const QFont strong = ReportFont(9, true);
    const double half = width_ / 2;
    const QString pairs[kInfoPairRows][4] = {
        {QStringLiteral("DUT serial number"), o.dutSerial, QStringLiteral("Instrument"), o.instrument.model},
        {QStringLiteral("Operator"), o.operatorName, QStringLiteral("Serial number"), o.instrument.serialNo},
        {QStringLiteral("Started"), ReportTimeText(o.startedUtc, settings_.timeZone),
         QStringLiteral("Firmware"), o.instrument.firmware},
        {QStringLiteral("Ended"), ReportTimeText(run_->closing.endedUtc, settings_.timeZone),
         QStringLiteral("Procedure"), o.procedure.name},
        {QStringLiteral("Mode"), ReportModeText(o), QStringLiteral("Tested with version"),
         o.station.programVersion},
        {QStringLiteral("Station"), o.station.hostName, QStringLiteral("Run number"),
         run_->id > 0 ? QString::number(run_->id) : QStringLiteral("not stored")},
    };
    double y = Mm(kInfoTopMm);
    for (int r = 0; r < kInfoPairRows; ++r, y += Mm(kInfoRowMm)) {
      PaintInfo(0, y, half - Mm(3), pairs[r][0], pairs[r][1], r == 0 ? strong : value);
      PaintInfo(half, y, half, pairs[r][2], pairs[r][3], value);
    }
    PaintInfo(0, y, width_, QStringLiteral("Procedure file"), o.procedure.filePath, value);
    y += Mm(kInfoRowMm);
    PaintInfo(0, y, width_, QStringLiteral("Procedure SHA-256"),
              QString::fromLatin1(o.procedure.sha256Hex), MonoFont(8.5));
    y += Mm(kInfoRowMm);
    PaintInfo(0, y, width_, QStringLiteral("Result rows"), RowCountsText(counts_), value);
    return FirstTableTop();
  }

  double PaintContinuedHead() {
    const QFont font = ReportFont(8.5, true);
    const double height = Mm(kContinuedHeadMm - 3);
    const double third = width_ / 3;
    DrawText(QRectF(0, 0, third, height), Qt::AlignLeft | Qt::AlignVCenter,
             Fitted(title_, font, third), font);
    DrawText(QRectF(third, 0, third, height), Qt::AlignCenter,
             Fitted(QStringLiteral("DUT ") + run_->opening.dutSerial, font, third), font);
    DrawText(QRectF(2 * third, 0, third, height), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Overall verdict ") + RunVerdictText(run_->closing.verdict), font);
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.3)));
    painter_.drawLine(QPointF(0, height + Mm(1)), QPointF(width_, height + Mm(1)));
    return Mm(kContinuedHeadMm);
  }

  void PaintTableHead(double top) {
    painter_.fillRect(QRectF(0, top, width_, headHeight_), reportcolour::kHeadFill);
    const double half = headHeight_ / 2;
    for (int c = 0; c < kTableColumnCount; ++c) {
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
    switch (mark) {
      case CellMark::Fail: fill = verdictCell ? reportcolour::kFail : reportcolour::kFailedValue; break;
      case CellMark::Stop: fill = reportcolour::kStop; break;
      case CellMark::Pass: fill = reportcolour::kPassCell; break;
      case CellMark::None: return;
    }
    painter_.fillRect(box, fill);
  }

  void PaintTable(double top, const PageRows& rows) {
    PaintTableHead(top);
    double y = top + headHeight_;
    if (rows.first == rows.end) {
      DrawText(QRectF(0, y, width_, lineHeight_ * 2), Qt::AlignCenter,
               QStringLiteral("No result rows on record."), tableFont_);
      y += lineHeight_ * 2;
    }
    for (int row = rows.first; row < rows.end; ++row) {
      const double height = rowHeight_[static_cast<size_t>(row)];
      const CellMark mark = RowMark(RowAt(row));
      // A failed row has its verdict and its measured values marked; a
      // passed or stopped row only its verdict.
      for (int c = kFirstMeasuredColumn; c <= kVerdictColumn; ++c) {
        const bool verdictCell = c == kVerdictColumn;
        if (verdictCell || mark == CellMark::Fail)
          PaintCellMark(QRectF(columnX_[c], y, columnWidth_[c], height), mark, verdictCell);
      }
      for (int c = 0; c < kTableColumnCount; ++c) {
        const QRectF box(columnX_[c] + Mm(kCellPadMm), y, TextRoom(c), height);
        painter_.setFont(StrongCell(mark, c) ? tableHeadFont_ : tableFont_);
        painter_.setPen(Qt::black);
        painter_.drawText(box, CellFlags(c), ShownCell(row, c));
      }
      y += height;
      painter_.setPen(QPen(reportcolour::kHeadFill, Mm(0.15)));
      painter_.drawLine(QPointF(0, y), QPointF(width_, y));
    }
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.15)));
    painter_.setBrush(Qt::NoBrush);
    for (int c = 1; c < kTableColumnCount; ++c) {
      // Inside the measured values the lines start below their shared caption.
      const bool underCaption = c > kFirstMeasuredColumn && c < kFirstMeasuredColumn + kMeasuredColumnCount;
      painter_.drawLine(QPointF(columnX_[c], underCaption ? top + headHeight_ / 2 : top),
                        QPointF(columnX_[c], y));
    }
    painter_.drawLine(QPointF(0, top + headHeight_), QPointF(width_, top + headHeight_));
    painter_.drawRect(QRectF(0, top, width_, y - top));
  }

  void PaintFooter(int page, int pages) {
    const double top = bodyBottom_ + Mm(2);
    painter_.setPen(QPen(reportcolour::kRule, Mm(0.2)));
    painter_.drawLine(QPointF(0, top), QPointF(width_, top));
    const QFont font = ReportFont(7);
    const QRectF line(0, top + Mm(0.5), width_, Mm(kFooterMm - 2.5));
    DrawText(line, Qt::AlignLeft | Qt::AlignVCenter,
             kReportProgramName + QStringLiteral(" version ") + version_, font);
    // A run that is not in a store yet has no number.
    const QString run = run_->id > 0 ? QStringLiteral("Run %1, DUT ").arg(run_->id) : QStringLiteral("DUT ");
    DrawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
             Fitted(run + run_->opening.dutSerial, font, width_ / 3), font);
    DrawText(line, Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Page %1 of %2").arg(page).arg(pages), font);
  }

  QPagedPaintDevice& device_;
  QPainter& painter_;
  const ReportSettings& settings_;
  const double pxPerMm_;
  const double width_;
  const double bodyBottom_;
  const QFont tableFont_;
  const QFont tableHeadFont_;
  const QFontMetricsF tableMetrics_;
  const QFontMetricsF tableHeadMetrics_;
  QString title_;
  QString version_;
  double columnX_[kTableColumnCount] = {};
  double columnWidth_[kTableColumnCount] = {};
  double lineHeight_ = 0;
  double headHeight_ = 0;
  const StoredRun* run_ = nullptr;
  RowVerdictCounts counts_;
  std::vector<double> rowHeight_;
};

}  // namespace

QPageLayout ReportPageLayout(const ReportSettings& settings) {
  return QPageLayout(settings.pageSize, QPageLayout::Portrait,
                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int PaintRunReports(QPagedPaintDevice& device, QPainter& painter, const std::vector<StoredRun>& runs,
                    const ReportSettings& settings) {
  CertificatePainter certificate(device, painter, settings);
  int pages = 0;
  for (size_t i = 0; i < runs.size(); ++i) pages += certificate.Paint(runs[i], i > 0);
  return pages;
}

}  // namespace qvt

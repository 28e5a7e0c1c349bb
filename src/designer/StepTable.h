#pragma once
// The procedure: a table of text cells, 20 columns, row 0 the headers and
// rows 1..RowCount()-1 the steps (row n is step n). An empty cell means the
// field is not used by the step's function. Every reader (grid, file,
// validation, loader, run) works on these texts; there is no other copy.

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace qvt {

enum StepColumn : int {
  kStep = 0,
  kStepName = 1,
  kFunction = 2,
  kFreq = 3,
  kTestValue = 4,
  kTestUnit = 5,
  kHiSet = 6,
  kHiUnit = 7,
  kLoSet = 8,
  kLoUnit = 9,
  kRef = 10,
  kRefUnit = 11,
  kRamp = 12,
  kTimer = 13,
  kArcMode = 14,
  kArcValue = 15,
  kPassHold = 16,
  kFailMode = 17,
  kMaxHold = 18,
  kGround = 19,
};

inline constexpr int kStepColumnCount = 20;
inline constexpr int kMaxStepCount = 100;

// Function and unit words, spelled as the instrument and the files spell them.
namespace words {
inline const QString kAcw = QStringLiteral("ACW");
inline const QString kDcw = QStringLiteral("DCW");
inline const QString kIr = QStringLiteral("IR");
inline const QString kGb = QStringLiteral("GB");
inline const QString kKv = QStringLiteral("KV");
inline const QString kAmp = QStringLiteral("A");
inline const QString kMilliAmp = QStringLiteral("mA");
inline const QString kMegaOhm = QStringLiteral("M_ohm");
inline const QString kGigaOhm = QStringLiteral("G_ohm");
inline const QString kMilliOhm = QStringLiteral("m_ohm");
inline const QString kOn = QStringLiteral("On");
inline const QString kOff = QStringLiteral("Off");
inline const QString kContinue = QStringLiteral("Continue");
inline const QString kHold = QStringLiteral("Hold");
inline const QString kStop = QStringLiteral("Stop");
}  // namespace words

// Header text of row 0; columns 4 and 5 have none (an overlay caption covers them).
QString StepColumnHeader(int column);

class StepTable {
 public:
  // The header row and one step numbered "1" with all other cells empty.
  StepTable();

  int RowCount() const { return static_cast<int>(rows_.size()); }
  int StepCount() const { return RowCount() - 1; }

  // Out-of-range cells read as empty and ignore writes.
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);

  // Grows with empty rows or shrinks from the end; never below one step.
  void SetRowCount(int rowCount);
  // Inserts an empty row before `row` (1..RowCount(); RowCount() appends).
  void InsertRow(int row);
  // Removes step row `row`; refused (false) for the header or the last remaining step.
  bool RemoveRow(int row);

  // Column 0 of every step row r becomes the decimal text of r.
  void RenumberSteps();
  // Empties columns 1..19 of rows first..last (clamped to the step rows).
  void ClearStepFields(int firstRow, int lastRow);
  // Back to one step: header row plus row 1 with "1" and empty fields.
  void ResetToOneEmptyStep();

  bool IsStepRow(int row) const { return row >= 1 && row < RowCount(); }
  bool operator==(const StepTable& other) const = default;

 private:
  using Row = std::array<QString, kStepColumnCount>;
  static Row HeaderRow();
  std::vector<Row> rows_;
};

// The ARC value is in use while ARC_Mode is neither "Off" nor empty.
bool ArcValueInUse(const StepTable& table, int row);

}  // namespace qvt

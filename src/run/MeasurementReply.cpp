#include "run/MeasurementReply.h"

#include "common/TextUtils.h"
#include "designer/NumberText.h"
#include "run/RunRecord.h"

#include <QByteArrayList>

namespace qvt {

namespace {

constexpr int kSignificantDigits = 5;
const QByteArray kPass = QByteArrayLiteral("PASS");
const QByteArray kFail = QByteArrayLiteral("FAIL");

enum class IrLayout {
  None,        // not an IR reading of a model with an IR function
  MegaFourDigit,  // 50 W models: four digits, unit with a gap at position 6
  MegaPadded,  // 100 W models: a lead character, four digits, then the unit
};

struct IrModel {
  const char* name;
  IrLayout layoutWithoutGiga;
};

// The models with an IR function and the layout of a reading without "G".
constexpr IrModel kIrModels[] = {
    {"QVT-4103", IrLayout::MegaFourDigit}, {"QVT-4104", IrLayout::MegaFourDigit},
    {"QVT-4203", IrLayout::MegaPadded},    {"QVT-4203B", IrLayout::MegaPadded},
    {"QVT-4204", IrLayout::MegaPadded},
};

IrLayout IrLayoutOf(const QByteArray& model) {
  for (const IrModel& m : kIrModels)
    if (model == m.name) return m.layoutWithoutGiga;
  return IrLayout::None;
}

struct NumberAndUnit {
  QByteArray number;
  QByteArray unit;
  bool overRange = false;  // ">" reading: kept as text, never converted
};

// Positions 1-5 the number, position 6 to the end the unit.
NumberAndUnit CutPlainValue(const QByteArray& field) {
  return {Substring(field, 1, 5), Substring(field, 6, static_cast<int>(field.size())), false};
}

NumberAndUnit CutSecondValue(const QByteArray& field, bool irReading, IrLayout layout) {
  if (!irReading || layout == IrLayout::None) return CutPlainValue(field);
  const int size = static_cast<int>(field.size());
  if (TrimText(Substring(field, 6, 1)) == "G") {
    NumberAndUnit cut{TrimText(Substring(field, 1, 5)), Substring(field, 6, size), false};
    cut.overRange = cut.number.startsWith('>');
    return cut;
  }
  if (layout == IrLayout::MegaFourDigit)
    return {Substring(field, 1, 4), Substring(field, 5, 1) + Substring(field, 7, size), false};
  return {Substring(field, 2, 4), Substring(field, 6, size), false};
}

// Positions 1-2 are not used; 3-7 the number; 8 up to the next-to-last the
// unit, so the line feed that ends the reply is dropped.
NumberAndUnit CutTime(const QByteArray& field) {
  const int size = static_cast<int>(field.size());
  return {Substring(field, 3, 5), Substring(field, 8, size - 8), false};
}

struct ShownValue {
  QByteArray number;  // as the cell shows it
  QByteArray unit;    // trimmed, as received
  QByteArray Text() const { return number + ' ' + unit; }
};

// nullopt when the number is not usable. decimals < 0 keeps the text as received.
std::optional<ShownValue> FormatValue(const NumberAndUnit& cut, int decimals) {
  QByteArray number = cut.number;
  if (!cut.overRange) {
    double value = 0;
    // A text of digits and points can still be no number ("1.2.3", "."); it is
    // as unusable as a letter and must not end the handler.
    if (!IsNumericText(number) || !ParseDecimal(QString::fromLatin1(number), &value))
      return std::nullopt;
    if (decimals >= 0)
      number = FormatFixed(RoundToSignificantDigits(value, kSignificantDigits), decimals).toLatin1();
  }
  return ShownValue{number, TrimText(cut.unit)};
}

QByteArrayList SplitFields(const QByteArray& reply) {
  QByteArrayList fields = reply.split(',');
  // A final "," ends the last field rather than opening an empty one.
  if (reply.endsWith(',')) fields.removeLast();
  return fields;
}

int SecondValueDecimals(const QByteArray& rowFunction, int currentDecimals) {
  if (rowFunction == "ACW" || rowFunction == "DCW") return currentDecimals;
  if (rowFunction == "GB") return 1;
  return -1;  // IR and anything else: as received
}

}  // namespace

MeasurementCells ParseMeasurement(const QByteArray& reply, const QByteArray& rowFunction,
                                  const QByteArray& modelName, int currentDecimals) {
  MeasurementCells cells;
  const QByteArrayList fields = SplitFields(reply);
  QByteArray function;
  const auto quantities = ReadingQuantities(QString::fromLatin1(rowFunction));
  for (int index = 0; index < fields.size() && index < 5; ++index) {
    const QByteArray& field = fields[index];
    std::optional<ShownValue> text;
    switch (index) {
      case 0:
        function = UpperText(TrimText(field));
        if (function != rowFunction) {
          cells.rejected = true;
          return cells;
        }
        continue;
      case 1: {
        QByteArray verdict = UpperText(TrimText(field));
        if (!verdict.isEmpty() && verdict != kPass && verdict != kFail)
          verdict = "FAIL(" + verdict + ')';
        cells.verdict = verdict;
        cells.outcome = RowOutcomeFromText(QString::fromLatin1(verdict));
        continue;
      }
      case 2:
        text = FormatValue(CutPlainValue(field), function == "GB" ? 2 : 3);
        break;
      case 3:
        text = FormatValue(CutSecondValue(field, function == "IR", IrLayoutOf(modelName)),
                           SecondValueDecimals(rowFunction, currentDecimals));
        break;
      case 4:
        text = FormatValue(CutTime(field), 1);
        break;
    }
    if (!text) {
      cells.rejected = true;
      return cells;
    }
    const auto slot = static_cast<size_t>(index - 2);
    cells.measured[slot] = text->Text();
    cells.readings[slot] = MakeReading(quantities[slot], QString::fromLatin1(text->number),
                                       QString::fromLatin1(text->unit), QString::fromLatin1(text->Text()));
  }
  return cells;
}

}  // namespace qvt

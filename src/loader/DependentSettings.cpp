/*
 * Lowers the settings tied to the high limit before LoadStep writes a new one.
 * ResetDependentSettings first asks for the present limit where the function has a query for it,
 * then passes the number to PreparationExchanges and sends the resulting list in order. The range
 * of the limit still held, not of the coming one, picks the texts, since arguments and expected
 * replies must match its number of decimals.
 */
#include "loader/DependentSettings.h"

#include "common/TextUtils.h"
#include "designer/StepTable.h"
#include "link/CommandChannel.h"

namespace qvt {

namespace {

constexpr int kMaxHighLimitReads = 5;
// Each current text is five characters wide before its unit (0.000, 00.00, 000.0), so this cut
// drops the "mA".
constexpr int kNumberPrefixLength = 5;

// Zero and arc texts by the present high limit's range (<= 1.1, <= 11, above).
struct RangeTexts {
  // Arguments go out without leading zeros, while replies must match the padded display text with
  // its unit: 1.00 is confirmed by 01.00mA.
  const char* zeroArgument;
  const char* zeroReply;
  const char* arc50Argument;
  const char* arc50Reply;
  const char* arc100Argument;
  const char* arc100Reply;
};

constexpr RangeTexts kRangeTexts[] = {
    {"0.000", "0.000mA", "1.000", "1.000mA", "2.000", "2.000mA"},
    {"0.00", "00.00mA", "1.00", "01.00mA", "2.00", "02.00mA"},
    {"0.0", "000.0mA", "1.0", "001.0mA", "2.0", "002.0mA"},
};

// The bounds are those of CurrentPattern and both are inclusive: a limit of exactly 11 still takes
// the two-decimal texts.
const RangeTexts& TextsFor(double presentHigh) {
  if (presentHigh <= 1.1) return kRangeTexts[0];
  if (presentHigh <= 11) return kRangeTexts[1];
  return kRangeTexts[2];
}

std::vector<PreparationExchange> CurrentPreparation(const QByteArray& prefix, bool withTimes,
                                                    ModelFamily family, double presentHigh) {
  const RangeTexts& t = TextsFor(presentHigh);
  // Any family other than W50, including None for a model outside the catalogue, gets the 2 mA arc
  // texts.
  const bool w50 = family == ModelFamily::W50;
  const QByteArray arcArgument = w50 ? t.arc50Argument : t.arc100Argument;
  const QByteArray arcReply = w50 ? t.arc50Reply : t.arc100Reply;
  std::vector<PreparationExchange> list;
  if (withTimes) {
    list.push_back({"MANU:RTIM 0.1", "MANU:RTIM?", "000.1 S"});
    list.push_back({"MANU:ACW:TTIM 0.5", "MANU:ACW:TTIM?", "000.5 S"});
  }
  list.push_back({prefix + "CLOS " + t.zeroArgument, prefix + "CLOS?", t.zeroReply});
  list.push_back({prefix + "REF " + t.zeroArgument, prefix + "REF?", t.zeroReply});
  list.push_back({prefix + "ARCC " + arcArgument, prefix + "ARCC?", arcReply});
  return list;
}

}  // namespace

QByteArray PresentHighLimitQuery(const QString& function) {
  if (function == words::kAcw) return "MANU:ACW:CHIS?";
  if (function == words::kDcw) return "MANU:DCW:CHIS?";
  return {};
}

// With ACW, a W100 model and a present limit of 10.00, the arc exchange becomes "MANU:ACW:ARCC
// 2.00", expecting "02.00mA". An unknown function yields an empty list.
std::vector<PreparationExchange> PreparationExchanges(const QString& function, ModelFamily family,
                                                      double presentHigh) {
  if (function == words::kAcw) return CurrentPreparation("MANU:ACW:", true, family, presentHigh);
  if (function == words::kDcw) return CurrentPreparation("MANU:DCW:", false, family, presentHigh);
  if (function == words::kIr) {
    // Only the argument differs by family, with or without the M; the expected replies are the
    // same.
    if (family == ModelFamily::W50)
      return {{"MANU:IR:RLOS 1", "MANU:IR:RLOS?", "0001M"}, {"MANU:IR:REF 0", "MANU:IR:REF?", "0000M"}};
    return {{"MANU:IR:RLOS 1M", "MANU:IR:RLOS?", "0001M"}, {"MANU:IR:REF 0M", "MANU:IR:REF?", "0000M"}};
  }
  if (function == words::kGb) {
    return {{"MANU:GB:RLOS 0.0", "MANU:GB:RLOS?", "000.0m Ohm"},
            {"MANU:GB:REF 0.0", "MANU:GB:REF?", "000.0m Ohm"}};
  }
  return {};
}

void ResetDependentSettings(CommandChannel& channel, const QString& function, ModelFamily family) {
  double presentHigh = 0;
  // IR and GB have no such query, so they skip the reads and presentHigh stays at an unused 0.
  const QByteArray query = PresentHighLimitQuery(function);
  if (!query.isEmpty()) {
    bool known = false;
    for (int read = 0; read < kMaxHighLimitReads && !known; ++read) {
      const QByteArray prefix = Substring(channel.Query(query), 1, kNumberPrefixLength);
      known = IsNumericText(prefix) && ParseDecimal(QString::fromLatin1(prefix), &presentHigh);
    }
    if (!known) return;
  }
  // A failed exchange does not stop the ones after it.
  for (const PreparationExchange& exchange : PreparationExchanges(function, family, presentHigh))
    channel.SetAndVerify(exchange.setting, exchange.query, exchange.expected);
}

}  // namespace qvt

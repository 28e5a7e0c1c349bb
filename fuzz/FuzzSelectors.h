#pragma once
// Helpers shared by the fuzz targets: a few leading bytes choose the setting
// (model, function, ...) so one corpus explores every branch, and the rest is
// the instrument's text, optionally cut into the pieces the port delivers.

#include <QByteArray>
#include <QByteArrayList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace qvt::fuzz {

// The catalogue models plus one the catalogue does not know and the empty
// name of a program that has not identified anything yet.
inline const char* const kModelNames[] = {
    "QVT-4101", "QVT-4102", "QVT-4103",  "QVT-4104", "QVT-4201B", "QVT-4202B",
    "QVT-4203", "QVT-4203B", "QVT-4204", "QVT-9999", "",
};
inline constexpr unsigned kModelCount = sizeof(kModelNames) / sizeof(kModelNames[0]);

inline const char* const kFunctions[] = {"ACW", "DCW", "IR", "GB", ""};
inline constexpr unsigned kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);

// Seeds are easier to write and read when the selectors are digits: '0' picks
// the first entry, '1' the second; any other byte still picks something.
inline unsigned Pick(uint8_t byte, unsigned count) {
  return static_cast<uint8_t>(byte - '0') % count;
}

// Reads the selector bytes from the front; an input shorter than that picks
// the first entries and leaves nothing to parse.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Next(unsigned count) {
    if (used_ >= size_) return 0;
    return Pick(data_[used_++], count);
  }
  QByteArray Rest() const {
    if (used_ >= size_) return {};
    return QByteArray(reinterpret_cast<const char*>(data_ + used_),
                      static_cast<qsizetype>(size_ - used_));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

// A unit separator (0x1F) cuts the text into the pieces one read returns.
inline constexpr char kPieceBreak = '\x1f';
// A record separator (0x1E) starts the answer to the next query.
inline constexpr char kAnswerBreak = '\x1e';

inline QByteArrayList Pieces(const QByteArray& text) { return text.split(kPieceBreak); }

// A scripted instrument's answers: each written line takes the next answer
// (cut into its pieces); once they run out the instrument stays silent.
inline std::function<QByteArrayList(const QByteArray&)> AnswersInTurn(const QByteArray& text) {
  auto answers = std::make_shared<std::deque<QByteArrayList>>();
  for (const QByteArray& answer : text.split(kAnswerBreak)) answers->push_back(Pieces(answer));
  return [answers](const QByteArray&) -> QByteArrayList {
    if (answers->empty()) return {};
    QByteArrayList pieces = answers->front();
    answers->pop_front();
    return pieces;
  };
}

}  // namespace qvt::fuzz

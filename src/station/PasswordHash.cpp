/*
 * Turns a password into a storable salted hash text and checks a password against such a text.
 * HashPassword and PasswordMatches share DeriveKey, so the same password, salt and iteration count
 * give the same key. The salt and count travel in the text itself, which lets the default count
 * change without spoiling older hashes within the accepted range.
 */
#include "station/PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace qvt {

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10000000;  // a stored hash must not hang the prompt

QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                            iterations, kKeyBytes);
}
}  // namespace

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered with OR and there is no early exit, so the time does not tell where
  // the first unequal byte is.
  for (qsizetype i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// A count outside the range PasswordMatches accepts gives a text that will never match.
QString HashPassword(const QString& password, int iterations) {
  std::array<quint32, kSaltBytes / 4> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
  const QByteArray key = DeriveKey(password, salt, iterations);
  // Base64 has no "$", so splitting at it gives back exactly these four parts.
  return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                     QString::fromLatin1(key.toBase64())}
      .join(u'$');
}

bool PasswordMatches(const QString& password, const QString& storedHash) {
  const QStringList parts = storedHash.split(u'$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < kMinPasswordIterations || iterations > kMaxIterations) return false;
  // The default decoding skips invalid characters; aborting makes a damaged text fail instead of
  // yielding other bytes.
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !key || salt.decoded.size() < kSaltBytes || key.decoded.size() != kKeyBytes)
    return false;
  return ConstantTimeEquals(DeriveKey(password, salt.decoded, iterations), key.decoded);
}

}  // namespace qvt

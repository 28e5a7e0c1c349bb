#pragma once
// The engineer password is kept only as a salted PBKDF2-SHA256 hash in one
// text: "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>". The
// password itself is never written anywhere.

#include <QByteArray>
#include <QString>

namespace qvt {

inline constexpr int kPasswordIterations = 200000;
// A stored hash with fewer rounds was not written by this program; it is
// refused rather than made cheap to guess.
inline constexpr int kMinPasswordIterations = 100000;

// A fresh random salt from the system's generator each time.
QString HashPassword(const QString& password, int iterations = kPasswordIterations);

// True when `password` gives `storedHash`. The keys are compared in constant
// time; a malformed or weakened hash never matches.
bool PasswordMatches(const QString& password, const QString& storedHash);

// True when the two are equally long and equal, looking at every byte.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace qvt

#pragma once
// Reading a PIN without it ever being on the command line: one line from a
// file descriptor (standard input, or one a script opened), with the echo
// off while a person types it at a terminal.

#include <QString>

#include <optional>

namespace qvt::cli {

// nullopt at the end of the input or when `fd` cannot be read. `prompt` is
// shown on stderr only when `fd` is a terminal.
std::optional<QString> ReadSecretLine(int fd, const QString& prompt);

}  // namespace qvt::cli

// Keeping a known secret (a connection's password) out of a message: every place where it
// shows, also cut, as in the start of a failed statement that a server quotes back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The shortest piece of a secret that counts as showing it when a quote cuts it off. Below
// three bytes a quote is too often preceded by the first letters of a password by chance
// ("...'users'" and a password beginning "s"), which would garble ordinary messages; and one
// or two leading characters tell little of the rest.
inline constexpr std::size_t MinSecretPiece = 3;

// A byte range [first, second) of a text.
using TSecretRange = std::pair<std::size_t, std::size_t>;

// Where Secret shows in Text: each whole occurrence, and each piece of it at least
// MinSecretPiece bytes long that a quoted fragment cuts off, that is a beginning of it that
// ends the text or stands right before a quote (' " `) or an ellipsis ("..." or U+2026), and
// an end of it that begins the text or stands right after one. Servers quote a failed
// statement only up to a length (MariaDB: 80 characters from where the error is, then
// "..."), which may end inside a password. Ranges in the order found, possibly overlapping;
// none for an empty secret.
std::vector<TSecretRange> FindSecret(std::string_view Text, std::string_view Secret);

// The ranges sorted, touching or overlapping ones joined, empty ones dropped.
std::vector<TSecretRange> JoinedRanges(std::vector<TSecretRange> Ranges);
// Text with each of the joined ranges replaced by "****".
std::string HideRanges(std::string Text, std::vector<TSecretRange> Ranges);

// Message with every place FindSecret finds replaced by "****".
std::string MaskSecret(std::string Message, std::string_view Secret);

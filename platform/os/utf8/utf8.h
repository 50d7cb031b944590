// The one reading of UTF-8, for strings that come from devices and files and may hold any
// bytes. Every part of the system that counts, escapes, cuts or repairs a text reads it here,
// so that they all agree on where its characters are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os::utf8 {

// One piece of a text: a well-formed character, or one byte on its own where none begins (a
// stray continuation byte, the lead byte of a sequence cut short, an overlong form, a
// surrogate, a value past U+10FFFF, a byte no character starts with). The bytes after such a
// byte are read afresh, so "\xC0\x80" is two pieces, and every byte of a text belongs to
// exactly one piece.
struct Piece {
  std::size_t byteCount;               // 1 to 4; 0 only for an empty text
  std::optional<char32_t> character;   // empty for a byte that starts no character
};

// The piece the text begins with.
Piece firstPiece(std::string_view text);

// Number of UTF-16 code units the text needs, or nothing when it is not valid UTF-8.
std::optional<std::size_t> utf16Length(std::string_view text);

// The text with every byte that starts no character replaced by U+FFFD.
std::string sanitized(std::string_view text);

}  // namespace os::utf8

/*
 * Decodes UTF-8 one piece at a time. decodeFirst validates a single sequence at the front, and
 * firstPiece turns its failure into a one-byte piece with no character, so every loop advances by
 * at least one byte. utf16Length gives up at the first such piece, while sanitized replaces it
 * with U+FFFD.
 */
#include "utf8.h"

namespace os::utf8 {
namespace {

// Continuation bytes have the form 10xxxxxx.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character a well-formed sequence at the start of the text spells. Overlong forms,
// surrogates and values past U+10FFFF are invalid, as the UTF-8 definition says.
std::optional<Piece> decodeFirst(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return Piece{1, lead};

  std::size_t byteCount = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the length and its payload bits; 0xE2 gives 3 bytes with value
  // 0x02 so far.
  if ((lead & 0xE0) == 0xC0) {
    byteCount = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    byteCount = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    byteCount = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A lead byte whose sequence runs past the end of the text.
  if (text.size() < byteCount) return std::nullopt;
  for (std::size_t i = 1; i < byteCount; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return std::nullopt;
    value = (value << 6) | (byte & 0x3F);
  }
  // For "\xC0\x80": lead 0xC0 gives 2 bytes, value (0<<6)|0 = 0, which is below the minimum 0x80,
  // so it is overlong and rejected.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Piece{byteCount, value};
}

}  // namespace

Piece firstPiece(std::string_view text) {
  // byteCount 0 is returned only here, and the callers' loops stop on an empty text before they
  // use it.
  if (text.empty()) return Piece{0, std::nullopt};
  // An invalid start takes just its lead byte, so the next byte is read afresh.
  return decodeFirst(text).value_or(Piece{1, std::nullopt});
}

std::optional<std::size_t> utf16Length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const Piece piece = firstPiece(text);
    if (!piece.character) return std::nullopt;
    // Characters from U+10000 on take a surrogate pair, so F0 90 80 80 (U+10000) counts 2.
    units += *piece.character >= 0x10000 ? 2 : 1;
    text.remove_prefix(piece.byteCount);
  }
  return units;
}

std::string sanitized(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string result;
  // Only an estimate: each replaced byte grows to three.
  result.reserve(text.size());
  while (!text.empty()) {
    const Piece piece = firstPiece(text);
    result.append(piece.character ? text.substr(0, piece.byteCount) : kReplacement);
    text.remove_prefix(piece.byteCount);
  }
  return result;
}

}  // namespace os::utf8

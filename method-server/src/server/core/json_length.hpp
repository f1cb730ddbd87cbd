#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"
#include <nlohmann/json_fwd.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The length of a value's compact JSON text (no spaces, non-ASCII kept as UTF-8, invalid UTF-8 replaced), the
// form every answer is written in, found by walking the value instead of writing the text: a budget asks of
// large results whether they fit, and asks it often.
namespace ferrule::core {

// The whole length.
std::uint64_t json_serialized_len(const nlohmann::json& value);

// As json_serialized_len while the length is at most `limit`; past it, some number above `limit`, found
// without walking the rest of the value.
std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit);

struct DeferredAt;

// The same with the rows `deferred` stands for counted in place of its placeholder inside `value`, as if they
// had been written there; past the limit the number is the one the written value would give.
std::uint64_t json_serialized_len(const nlohmann::json& value, const DeferredAt& deferred);
std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt& deferred);

// The whole compact lengths of the values a walk with memory has met, by value (with the rows of one deferred
// placeholder, or without any: one memory for each). Valid while those values are neither changed nor freed.
// Kept flat: a preview fills it with every value of a result, and a node per value would be an allocation each.
using WholeLengths = hashing::FlatHashMap<const nlohmann::json*, std::uint64_t>;

// json_serialized_len_upto (with `deferred`'s rows when given), the same number past the limit too, for callers
// that ask it of the same values under many limits: the first call learns the whole length of every value
// inside, and later calls pass over each value that fits what is left, walking only down to where the limit
// falls.
std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred,
                                       WholeLengths& memory);

// The length of the JSON string literal whose text is the value's compact JSON text (as a text content block
// carries a document), quotes included, found without writing either text; past `limit`, some number above it.
std::uint64_t json_text_literal_len_upto(const nlohmann::json& value, std::uint64_t limit);

// How many bytes at the start of `text` its JSON text carries as they are, each byte one character: those
// before the first quote, backslash, control character or byte of a multi-byte sequence.
std::size_t json_plain_prefix(std::string_view text);

// The high bit of the first byte of `word` (in memory order) that needs more than its own byte in a JSON text:
// a control character, a quote, a backslash, or a byte of a multi-byte sequence; 0 when none does. Each test
// below may also mark bytes after the first one it finds, never before, so the lowest bit of their union is
// exact.
[[gnu::always_inline]] inline std::uint64_t first_byte_needing_care(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t marks = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
                              zero_bytes(word ^ ('"' * kOnes)) | zero_bytes(word ^ ('\\' * kOnes));
  return marks & (~marks + 1);
}

// The first four and the last four bytes of a text of four to eight bytes as one word, the first four in its
// low half (in memory order).
[[gnu::always_inline]] inline std::uint64_t head_and_last_halves(const char* text, std::size_t size) {
  std::uint32_t head = 0;
  std::uint32_t last = 0;
  std::memcpy(&head, text, 4);
  std::memcpy(&last, text + size - 4, 4);
  return std::uint64_t{head} | (std::uint64_t{last} << 32);
}

#if defined(__SSE2__)
// The bytes of `block` that need more than their own byte in a JSON text, as first_byte_needing_care tells it
// of a word: byte k of the marks has its high bit exactly where byte k does, so the marks of two blocks are
// joined before they are read out.
[[gnu::always_inline]] inline __m128i care_marks(__m128i block) {
  // A byte at most 0x1F is the smaller of itself and 0x1F; a byte of a multi-byte sequence has its high bit,
  // which stays in the marks as it is.
  const __m128i marked =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                   _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block));
  return _mm_or_si128(marked, block);
}

// One bit for each of the sixteen bytes of `block` (bit k for byte k in memory order) that needs care.
[[gnu::always_inline]] inline unsigned bytes_needing_care(__m128i block) {
  return static_cast<unsigned>(_mm_movemask_epi8(care_marks(block)));
}

// The first eight and the last eight bytes of a text of eight to sixteen bytes, as one block: bit k of its marks
// is byte k for k < 8 and byte size - 16 + k past it.
[[gnu::always_inline]] inline __m128i head_and_last_words(const char* text, std::size_t size) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + size - 8)));
}
#endif

// Whether the whole of `text` goes into its JSON text as it is (json_plain_prefix(text) == text.size()). A
// result's cells are asked this one by one when their lengths are told and again when they are written, and
// most are ids and names of four to thirty-two bytes: those are read as two overlapping reads here, in line,
// tested at once as one block of sixteen bytes (or two) where the processor has them.
[[gnu::always_inline]] inline bool json_plain_text(std::string_view text) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Four to sixteen bytes in one block (below eight, the word of their halves in both of its halves, so that
  // no padding byte is read as a control character); seventeen to thirty-two in two, their marks joined. A
  // size below four wraps past both ranges.
  if (size - 4 <= 12) {
    const __m128i block =
        size >= 8 ? head_and_last_words(text.data(), size)
                  : _mm_set1_epi64x(static_cast<long long>(head_and_last_halves(text.data(), size)));
    return bytes_needing_care(block) == 0;
  }
  if (size - 17 <= 15) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + size - 16));
    return _mm_movemask_epi8(_mm_or_si128(care_marks(head), care_marks(last))) == 0;
  }
#else
  if (size >= 8 && size < 16) {
    std::uint64_t head = 0;
    std::uint64_t last = 0;
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&last, text.data() + size - 8, 8);
    return (first_byte_needing_care(head) | first_byte_needing_care(last)) == 0;
  }
  if (size >= 4 && size < 8) return first_byte_needing_care(head_and_last_halves(text.data(), size)) == 0;
#endif
  return json_plain_prefix(text) == size;
}

// The length of a string's compact JSON text, quotes included.
std::uint64_t json_string_len(const std::string& text);

// The length of a number's JSON text.
std::uint64_t json_unsigned_len(std::uint64_t number);
std::uint64_t json_signed_len(std::int64_t number);

// The two forms a value's text is counted in: its own compact text, or that text as it lies inside the JSON
// string literal of a text content block (json_text_literal_len_upto less the literal's two quotes).
enum class TextForm { compact, embedded };

// The whole length of a value's text in `form`, with the rows of `deferred` (when given) in place of its
// placeholder.
std::uint64_t json_form_len(const nlohmann::json& value, TextForm form, const DeferredAt* deferred = nullptr);
// The length of a string's text in `form`, its quotes included.
std::uint64_t json_form_string_len(std::string_view text, TextForm form);

// The compact JSON text itself, byte for byte as `dump(-1, ' ', false, replace)` writes it; the plain runs of
// strings are copied whole instead of character by character.
std::string json_compact_text(const nlohmann::json& value);
// The same while the text is at most `limit` bytes; past it, nothing (having held at most the limit's worth and
// one string more).
std::optional<std::string> json_compact_text_upto(const nlohmann::json& value, std::uint64_t limit);

// The same with the string `at` inside `value` written as `written` stands: text already written as the inside
// of its JSON string literal (escaped, without the quotes), put there as it is instead of escaped again.
std::optional<std::string> json_compact_text_upto(const nlohmann::json& value, std::uint64_t limit,
                                                  const nlohmann::json* at, std::string_view written);

// The compact text of a value, or of a string with its quotes, appended to `out` in `form`: embedded, the compact
// text as it lies inside the JSON string literal that carries it (each quote and backslash of the compact text
// escaped once more), written in one pass instead of escaped afterwards.
void append_json_text(std::string& out, const nlohmann::json& value, TextForm form);
void append_json_string_text(std::string& out, std::string_view text, TextForm form);
// `text` as it lies inside a JSON string literal, without the literal's quotes (invalid UTF-8 replaced).
void append_json_literal_inside(std::string& out, std::string_view text);

}  // namespace ferrule::core

#include "builder/call_edges/call_target.hpp"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// Whether the byte at `at` ends a separator: a "." or a "/", or a ':' that follows another ':'.
bool ends_separator(std::string_view text, std::size_t at) {
  const char c = text[at];
  return c == '.' || c == '/' || (c == ':' && at > 0 && text[at - 1] == ':');
}

// One past the last byte of the separator that ends furthest right and whose last byte lies below `limit`, or
// 0 when the text holds none there. A byte is read with the one before it only, so the answer is the one the
// text cut at `limit` gives: a qualifier's own separator is looked for from where its name's begins. A name is
// read from its end, where the separator nearest to it lies past the overload digest a name may end with (64
// hexadecimal digits), sixteen bytes at a time where the processor has 16-byte vectors.
std::size_t last_separator_end(std::string_view text, std::size_t limit) {
  std::size_t end = limit;
#if defined(__SSE2__)
  const __m128i dot = _mm_set1_epi8('.');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i colon = _mm_set1_epi8(':');
  for (; end >= 16; end -= 16) {
    const std::size_t from = end - 16;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, dot), _mm_cmpeq_epi8(block, slash)),
                                        _mm_cmpeq_epi8(block, colon));
    // A lone ':' is marked too: its bit is dropped and the next lower one tried.
    for (auto marks = static_cast<unsigned>(_mm_movemask_epi8(marked)); marks != 0;) {
      const int bit = std::bit_width(marks) - 1;
      if (ends_separator(text, from + static_cast<std::size_t>(bit))) return from + static_cast<std::size_t>(bit) + 1;
      marks &= ~(1u << bit);
    }
  }
#endif
  for (; end > 0; --end) {
    if (ends_separator(text, end - 1)) return end;
  }
  return 0;
}

// Whether every byte of an overload digest's digits is a hexadecimal digit: its sixty-four bytes four 16-byte
// vectors at a time where the processor has them, each byte a decimal digit or, with its case bit set, one of
// `a` to `f` (only `A` to `F` and `a` to `f` give those).
bool hexadecimal_digits(std::string_view digits) {
#if defined(__SSE2__)
  if (digits.size() % 16 == 0) {
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const auto in_range = [](__m128i bytes, char low, char high) {
      return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(low)), bytes),
                           _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(high)), bytes));
    };
    for (std::size_t at = 0; at < digits.size(); at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits.data() + at));
      const __m128i hex = _mm_or_si128(in_range(block, '0', '9'), in_range(_mm_or_si128(block, case_bit), 'a', 'f'));
      if (_mm_movemask_epi8(hex) != 0xFFFF) return false;
    }
    return true;
  }
#endif
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Where the separator ending at `end` (see last_separator_end) begins.
std::size_t separator_begin(std::string_view text, std::size_t end) { return text[end - 1] == ':' ? end - 2 : end - 1; }

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_call_target(std::string_view text) {
  const std::size_t end = last_separator_end(text, text.size());
  if (end == 0) return std::nullopt;
  return std::pair{text.substr(0, separator_begin(text, end)), text.substr(end)};
}

std::optional<QualifierParts> split_qualifier(std::string_view text) {
  const std::size_t end = last_separator_end(text, text.size());
  if (end == 0) return std::nullopt;
  const std::size_t begin = separator_begin(text, end);
  const std::size_t inner = last_separator_end(text, begin);
  return QualifierParts{.qualifier = text.substr(0, begin), .simple_qualifier = text.substr(inner, begin - inner)};
}

std::string_view simple_part(std::string_view text) {
  const auto split = split_call_target(text);
  return split ? split->second : text;
}

bool has_nesting_depth(const ParsedFunction& function) {
  return extra_positive_integer(function.extra, "nesting_depth");
}

std::optional<std::string_view> digest_base(std::string_view qualified_name) {
  constexpr std::size_t kDigits = 64;
  // The digest's length is fixed, so its '#' is read in the one place it can be instead of searched for from the
  // end: a name without a digest is not read at all, and the '#' found is the last one once the digits after it
  // are all hexadecimal.
  if (qualified_name.size() <= kDigits) return std::nullopt;
  const std::size_t hash = qualified_name.size() - kDigits - 1;
  if (qualified_name[hash] != '#' || !hexadecimal_digits(qualified_name.substr(hash + 1))) return std::nullopt;
  return qualified_name.substr(0, hash);
}

std::string_view scope_path(std::string_view qualified) {
  const std::size_t first = qualified.find("::");
  return first == std::string_view::npos ? qualified : qualified.substr(first + 2);
}

std::string_view enclosing_scope(std::string_view path) {
  const std::size_t cut = path.rfind("::");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
}

bool same_parameter_types(const ParsedFunction& a, const ParsedFunction& b) {
  return std::equal(a.parameters.begin(), a.parameters.end(), b.parameters.begin(), b.parameters.end(),
                    [](const ParsedParameter& x, const ParsedParameter& y) {
                      return x.type_annotation == y.type_annotation && x.kind == y.kind;
                    });
}

std::uint8_t group_from_name(std::string_view qualified_name) {
  if (qualified_name.find("::") != std::string_view::npos) return 0;
  if (qualified_name.find('/') != std::string_view::npos) return 1;
  return 2;
}

}  // namespace vantrel::ingest::call_edges

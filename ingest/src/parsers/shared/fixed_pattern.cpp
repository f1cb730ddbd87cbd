#include "parsers/shared/fixed_pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "text/utf8.hpp"

namespace vantrel::ingest {
namespace {

// Bounds on the work of one match, so that no input can make a fixed pattern run away.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

pcre2_match_context* limited_context() {
  static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> made(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(made.get(), kMatchLimit);
    pcre2_set_depth_limit(made.get(), kDepthLimit);
    return made;
  }();
  return context.get();
}

// Source files in a legacy single-byte encoding reach the patterns as they are, and PCRE2 in UTF mode must never
// see bytes outside a well-formed sequence. Such a text is matched as a copy in which each of those bytes is a '?':
// one byte for one byte, so the match offsets fall on the same places of the caller's text.
std::string with_stray_bytes_replaced(std::string_view text) {
  std::string copy(text);
  for (std::size_t pos = 0; pos < copy.size();) {
    const std::size_t length = tessel::text::utf8_sequence_length(text, pos);
    if (length == 0) {
      copy[pos] = '?';
      ++pos;
    } else {
      pos += length;
    }
  }
  return copy;
}

}  // namespace

FixedPattern::FixedPattern(std::string_view pattern, const char* fault_text) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP, &error,
                        &offset, nullptr);
  if (code_ == nullptr) throw std::logic_error(std::string("internal error: ") + fault_text);
}

FixedPattern::~FixedPattern() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

std::optional<std::vector<std::optional<std::string_view>>> FixedPattern::search(std::string_view text,
                                                                                 std::size_t start) const {
  const auto* code = static_cast<const pcre2_code*>(code_);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
  std::string repaired;
  std::string_view subject = text;
  if (!tessel::text::is_valid_utf8(text)) {
    repaired = with_stray_bytes_replaced(text);
    subject = repaired;
  }
  const int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                                PCRE2_NO_UTF_CHECK, data.get(), limited_context());
  if (found <= 0) return std::nullopt;  // no match, or a limit reached: treated alike
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const std::uint32_t groups = pcre2_get_ovector_count(data.get());
  std::vector<std::optional<std::string_view>> captures(groups);
  for (std::uint32_t i = 0; i < groups; ++i) {
    if (ovector[2 * i] != PCRE2_UNSET) captures[i] = text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
  }
  return captures;
}

}  // namespace vantrel::ingest

/*
 * Wraps PCRE2: the constructor compiles a pattern, and find runs it and turns the resulting
 * offsets into views. The compiled code and the shared limits are only read once built, while each
 * search allocates its own match data, which is what lets threads use one pattern together. The
 * views in a Match point into the searched text, so that text must outlive them.
 */
#include "parsers/shared/text_pattern.hpp"

// Must be defined before pcre2.h is included; it maps the unsuffixed names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vantrel::ingest {
namespace {

constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

pcre2_code* code_of(void* code) { return static_cast<pcre2_code*>(code); }

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// Limits shared by every search; built once, then only read.
const pcre2_match_context* limits() {
  // A local static is initialised once even when threads arrive together; if the creation throws,
  // the next call tries again.
  static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context([] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    if (c == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(c, kMatchLimit);
    pcre2_set_depth_limit(c, kDepthLimit);
    return c;
  }());
  return context.get();
}

}  // namespace

TextPattern::TextPattern(std::string_view pattern, std::string_view what) : code_(nullptr) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  // Lines end at "\n" only, for "^" under multi-line matching and for ".".
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP, &error,
                        &offset, context.get());
  if (code_ == nullptr) throw std::logic_error("internal error: " + std::string(what));
}

TextPattern::~TextPattern() { pcre2_code_free(code_of(code_)); }

std::optional<TextPattern::Match> TextPattern::find(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code_of(code_), nullptr));
  if (!data) throw std::bad_alloc();
  // A search from the start checks the text's UTF-8 (invalid text matches nothing); a later search of the same
  // text, as `find_all` callers make, skips the repeated check.
  const std::uint32_t options = from == 0 ? 0 : PCRE2_NO_UTF_CHECK;
  const int found = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                                options, data.get(), const_cast<pcre2_match_context*>(limits()));
  // Negative results cover no match, invalid UTF-8 and a limit reached alike; 0 would mean too few
  // offset pairs, which match data sized from the pattern rules out.
  if (found <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  std::uint32_t groups = 0;
  pcre2_pattern_info(code_of(code_), PCRE2_INFO_CAPTURECOUNT, &groups);
  Match match;
  match.start = ovector[0];
  match.end = ovector[1];
  for (std::uint32_t i = 0; i <= groups; ++i) {
    const PCRE2_SIZE begin = ovector[2 * i];
    // A positive result is one more than the highest group that was set: (a)|(b) on "a" gives 2,
    // so group 2 is absent. On "b" it gives 3 with group 1 unset, which the first test catches.
    if (begin == PCRE2_UNSET || static_cast<int>(i) >= found) {
      match.groups.emplace_back(std::nullopt);
    } else {
      match.groups.emplace_back(text.substr(begin, ovector[2 * i + 1] - begin));
    }
  }
  return match;
}

}  // namespace vantrel::ingest

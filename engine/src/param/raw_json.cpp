/*
 * Walks JSON text by recursive descent without building values, and records the numbers at or
 * below a path prefix that do not fit a signed 64-bit integer or a finite double. The scanner
 * dispatches on the first character of a value; arrays and objects push a path segment, recurse
 * and pop it, so the path names the current value whenever a number is read. One cursor is shared
 * by all steps and only moves forward. The first syntax error ends the scan and voids every
 * finding, so results are read only after the whole text is accepted.
 */
#include "param/raw_json.hpp"

#include <charconv>
#include <cstdint>
#include <set>
#include <vector>

#include "param/json_path.hpp"
#include "text/utf8.hpp"

namespace tessel::param {
namespace {

// Holds a copy of the whole path from the root, prefix included, because the scanner's own path
// changes as it moves on and duplicate keys are matched from the root.
struct Finding {
  std::vector<PathSegment> path;
  ParamDecodeKind kind;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The content of a string token (quotes included, escapes already checked by the scanner) with its escapes
// resolved; none for a lone surrogate or invalid UTF-8.
std::optional<std::string> decode_string_token(std::string_view token) {
  // A scanned token has both its quotes, so the size is at least 2 and the subtraction cannot
  // wrap.
  const std::string_view body = token.substr(1, token.size() - 2);
  std::string out;
  out.reserve(body.size());
  auto read_hex4 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (at + 4 > body.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int h = hex_value(body[at + k]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(h);
    }
    return v;
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out += body[i];
      continue;
    }
    // The scanner required a character after each backslash, so this step stays inside body.
    const char e = body[++i];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: {  // 'u'
        auto cp = read_hex4(i + 1);
        if (!cp) return std::nullopt;
        // Leaves i on the last hex digit; the loop's own increment then moves past it.
        i += 4;
        if (*cp >= 0xDC00 && *cp <= 0xDFFF) return std::nullopt;
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          if (i + 2 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u') return std::nullopt;
          auto low = read_hex4(i + 3);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          i += 6;
          *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        text::append_utf8(out, *cp);
      }
    }
  }
  // Raw bytes were copied unchecked above, so the UTF-8 check has to cover the finished text.
  if (!text::is_valid_utf8(out)) return std::nullopt;
  return out;
}

// Whether a number text without fraction or exponent fits a signed 64-bit integer.
bool integral_fits(std::string_view number) {
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // 9223372036854775807 passes, while 9223372036854775808 sets result_out_of_range. The pointer
  // test requires that the whole token was read.
  return ec == std::errc{} && ptr == number.data() + number.size();
}

// Whether a JSON number with a fraction or exponent reads as a finite double. Numbers that round to zero
// are accepted; only magnitudes beyond the largest double fail.
bool float_fits(std::string_view number) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec == std::errc{}) return true;
  // Out of range: decide between overflow and underflow by the decimal exponent of the first non-zero
  // digit (the mantissa is not all zeros, or the reader would have answered 0).
  const std::size_t e = number.find_first_of("eE");
  // Without an exponent e is npos, and substr clamps the huge length to the end of the number.
  const std::string_view mantissa = number.substr(number.front() == '-' ? 1 : 0, e - (number.front() == '-' ? 1 : 0));
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = number.substr(e + 1);
    // from_chars accepts a leading '-' but not a '+'.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    auto [p, err] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // An exponent too long for 64 bits is replaced by half the range, which keeps its sign and
    // leaves room to add the digit position without overflow.
    if (err == std::errc::result_out_of_range) exponent = exp_text.front() == '-' ? INT64_MIN / 2 : INT64_MAX / 2;
  }
  const std::size_t point = mantissa.find('.');
  const std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
  const std::size_t first_nonzero = mantissa.find_first_of("123456789");
  // Gives the power of ten that puts the first non-zero digit right behind the point: 12.5 is
  // 0.125e2, so 2; 0.001 is 0.1e-2, so -2.
  const std::int64_t position = first_nonzero < int_digits ? static_cast<std::int64_t>(int_digits - first_nonzero)
                                                           : -static_cast<std::int64_t>(first_nonzero - int_digits - 1);
  // Only the sign matters, as the number is already known to be out of range: 1e400 gives 1 + 400
  // and fails, 0.001e-400 gives -2 - 400 and is accepted as rounding to zero.
  return position + exponent <= 0;
}

// Keeps views of the text and the pattern, so both must outlive the scanner. Call value(0) once,
// then skip_space() and at_end(); findings count only if both value() and at_end() answered true.
class Scanner {
 public:
  Scanner(std::string_view text, std::span<const std::string> pattern) : text_(text), pattern_(pattern) {}

  // On true, pos_ is just past the value and trailing space is still unread. depth is the number
  // of containers already open around it.
  bool value(std::size_t depth) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '"') return string_token().has_value();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '-' || is_digit(c)) return number();
    if (c == '[') return array(depth);
    if (c == '{') return object(depth);
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
  }
  bool at_end() const { return pos_ == text_.size(); }
  const std::vector<Finding>& findings() const { return findings_; }

 private:
  // Does not look at the character behind the word: "truely" passes here and fails at the check
  // for what follows the value.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Returns the raw token with quotes and escapes. Only object keys are decoded afterwards, since
  // paths and duplicate checks need their text.
  std::optional<std::string_view> string_token() {
    const std::size_t start = pos_;
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return text_.substr(start, pos_ - start);
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) return std::nullopt;
        const char e = text_[pos_ + 1];
        if (e == 'u') {
          if (pos_ + 6 > text_.size()) return std::nullopt;
          for (std::size_t k = 2; k < 6; ++k)
            if (hex_value(text_[pos_ + k]) < 0) return std::nullopt;
          pos_ += 6;
          continue;
        }
        if (std::string_view("\"/\\bfnrt").find(e) == std::string_view::npos) return std::nullopt;
        // Skipping both characters keeps an escaped quote from ending the string.
        pos_ += 2;
        continue;
      }
      ++pos_;
    }
    return std::nullopt;
  }

  bool number() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
    // A leading zero stands alone: for "01" the token ends after the 0, and the 1 is then refused
    // by the caller.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    // The notation decides, not the value: 1e19 is checked as a double and fits, while
    // 10000000000000000000 is checked as an integer and does not.
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return false;
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    // Numbers elsewhere are checked for syntax only. An empty pattern covers every number.
    if (under_pattern()) {
      const std::string_view token = text_.substr(start, pos_ - start);
      if (integral && !integral_fits(token)) findings_.push_back({path_, ParamDecodeKind::IntegerOutOfRange});
      if (!integral && !float_fits(token)) findings_.push_back({path_, ParamDecodeKind::FloatOutOfRange});
    }
    return true;
  }

  bool array(std::size_t depth) {
    // The outermost container has depth 0, so 127 nested levels pass and the 128th fails; this
    // also bounds the recursion.
    if (depth >= kRawJsonMaxDepth) return false;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    // After a comma the loop demands another value, so "[1,]" fails when value() meets the ']'.
    for (std::uint64_t index = 0;; ++index) {
      path_.emplace_back(std::in_place_index<1>, index);
      const bool ok = value(depth + 1);
      path_.pop_back();
      if (!ok) return false;
      const auto closed = after_member(']');
      if (!closed) return false;
      if (*closed) return true;
    }
  }

  bool object(std::size_t depth) {
    if (depth >= kRawJsonMaxDepth) return false;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    std::set<std::string> seen;
    while (true) {
      skip_space();
      const auto token = string_token();
      if (!token) return false;
      auto key = decode_string_token(*token);
      if (!key) return false;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return false;
      ++pos_;
      if (!seen.insert(*key).second) key_list_remove(*key);
      path_.emplace_back(std::in_place_index<0>, std::move(*key));
      const bool ok = value(depth + 1);
      path_.pop_back();
      if (!ok) return false;
      const auto closed = after_member('}');
      if (!closed) return false;
      if (*closed) return true;
    }
  }

  // After an array element or object member: true when `closer` ends the container, false after a ','
  // (another member follows), none for anything else.
  std::optional<bool> after_member(char closer) {
    skip_space();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_++];
    if (c == closer) return true;
    if (c == ',') return false;
    return std::nullopt;
  }

  // Drops the findings recorded under the earlier value of a repeated key of the current object.
  void key_list_remove(const std::string& key) {
    std::erase_if(findings_, [&](const Finding& f) {
      // Only longer paths can lie below this object; this also makes the index path_.size() valid
      // further down.
      if (f.path.size() <= path_.size()) return false;
      for (std::size_t i = 0; i < path_.size(); ++i)
        if (f.path[i] != path_[i]) return false;
      const auto* k = std::get_if<std::string>(&f.path[path_.size()]);
      return k != nullptr && *k == key;
    });
  }

  // A prefix match: the pattern rows, [] covers $.rows[3] and everything below it, but not $.rows
  // itself.
  bool under_pattern() const {
    if (path_.size() < pattern_.size()) return false;
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      const bool is_index = std::holds_alternative<std::uint64_t>(path_[i]);
      if (is_index != (pattern_[i] == "[]")) return false;
      if (!is_index && std::get<std::string>(path_[i]) != pattern_[i]) return false;
    }
    return true;
  }

  std::string_view text_;
  std::span<const std::string> pattern_;
  std::size_t pos_ = 0;
  std::vector<PathSegment> path_;
  // In text order, so the front is the earliest one not withdrawn by a repeated key.
  std::vector<Finding> findings_;
};

}  // namespace

std::optional<RawJsonFinding> params_from_json_text(std::string_view text, std::span<const std::string> pattern) {
  Scanner scanner(text, pattern);
  if (!scanner.value(0)) return std::nullopt;
  scanner.skip_space();
  if (!scanner.at_end() || scanner.findings().empty()) return std::nullopt;
  const Finding& first = scanner.findings().front();
  std::string path = "$";
  for (std::size_t i = 0; i < first.path.size(); ++i) {
    const bool covered = i < pattern.size();
    // Only the keys of the prefix are left out; its array indexes stay, since the pattern does not
    // tell which element was hit.
    if (covered && std::holds_alternative<std::string>(first.path[i])) continue;  // the prefix is not repeated
    append_path_segment(path, first.path[i]);
  }
  return RawJsonFinding{std::move(path), first.kind};
}

}  // namespace tessel::param

/*
 * Recovers a tool call from a line whose JSON holds numbers too large for a double. A hand-written
 * recursive scan checks the syntax of the text and blanks such numbers in a copy of the same
 * length. The decoder runs it twice on the original text: first with an empty path, which covers
 * every value, just to learn the method and tool name, then with the path of that tool's route.
 * The result of the first pass is thrown away, so what is returned carries replacements below the
 * route's path and nowhere else.
 */
#include "server/stdio/raw_route_call.hpp"

#include <cmath>
#include <cstdlib>

#include "server/support/json_text_equal.hpp"

namespace ferrule::stdio {
namespace {

// Bounds the recursion through value, object and array. The outermost container counts as level 1,
// so the 128th nested opening bracket ends the scan.
constexpr std::size_t kMaxDepth = 127;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One pass over the text with the path of the value being read; numbers to neutralise are overwritten in `out`.
// Invariant: `segments` holds one entry per open object member or array element, none for an element.
class NumberScan {
 public:
  // `out` must start as a copy of `text`, because offsets found in one are used to write into the
  // other. Path and copy are held by reference and must outlive the scan.
  NumberScan(std::string_view text, const std::vector<std::string>& path, std::string& out)
      : text_(text), path_(path), out_(out) {}

  bool run() {
    skip_space();
    if (!value(0)) return false;
    skip_space();
    // Anything left after the value fails the scan, as the second number in "1 2" does. On failure
    // the copy may already be partly overwritten, so the caller must discard it.
    return at_ == text_.size();
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A prefix test: with path {"a"}, the value of "a" and everything nested in it match, while a
  // sibling "b" does not. An empty path matches everywhere.
  bool under_path() const {
    if (segments_.size() < path_.size()) return false;
    for (std::size_t i = 0; i < path_.size(); ++i) {
      const auto& segment = segments_[i];
      if (segment ? *segment != path_[i] : path_[i] != "[]") return false;
    }
    return true;
  }

  // A string token; `key` receives its content with the escapes resolved (\u escapes kept as written, which
  // suffices to compare member names against the plain names of a parameter path).
  bool string(std::string* key) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
      // negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (key) *key += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': if (key) *key += e; break;
        case 'b': if (key) *key += '\b'; break;
        case 'f': if (key) *key += '\f'; break;
        case 'n': if (key) *key += '\n'; break;
        case 'r': if (key) *key += '\r'; break;
        case 't': if (key) *key += '\t'; break;
        case 'u':
          if (at_ + 4 > text_.size()) return false;
          for (std::size_t k = 0; k < 4; ++k) {
            if (!is_hex(text_[at_ + k])) return false;
          }
          if (key) key->append("\\u").append(text_.substr(at_, 4));
          at_ += 4;
          break;
        default: return false;
      }
    }
    return false;
  }

  bool number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
    // A leading zero stands alone. In "012" the token ends after "0", and the caller then fails on
    // the "1" it finds in place of a separator.
    if (text_[at_] == '0') ++at_;
    else while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    bool plain = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      plain = false;
      ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      plain = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    // Integers are left as written, whatever their length; just tokens with a fraction or exponent
    // go on to the range check.
    if (plain || !under_path()) return true;
    const std::string token(text_.substr(start, at_ - start));
    char* end = nullptr;
    const double read = std::strtod(token.c_str(), &end);
    // Overflow gives infinity, so 1e400 is replaced. Underflow gives a finite value at or near
    // zero, so 1e-400 stays.
    if (end == token.c_str() + token.size() && std::isfinite(read)) return true;
    // Blanks after a number are legal JSON white space, so "1e400," becomes "0    ," and still
    // parses.
    out_[start] = '0';
    for (std::size_t i = start + 1; i < at_; ++i) out_[i] = ' ';
    return true;
  }

  bool value(std::size_t depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string(nullptr);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool object(std::size_t depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    while (true) {
      std::string key;
      if (!string(&key)) return false;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      skip_space();
      // Pushed before the value is read, so that a number sees its own member name in the path,
      // and popped before the result is checked, so that failure also leaves the stack balanced.
      segments_.emplace_back(std::move(key));
      const bool read = value(depth);
      segments_.pop_back();
      if (!read) return false;
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') {
        ++at_;
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
      // After a comma the loop demands another member, so a trailing comma as in {"a":1,} is
      // refused.
      skip_space();
    }
  }

  bool array(std::size_t depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    while (true) {
      segments_.emplace_back(std::nullopt);
      const bool read = value(depth);
      segments_.pop_back();
      if (!read) return false;
      skip_space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') {
        ++at_;
        return true;
      }
      if (text_[at_] != ',') return false;
      ++at_;
      skip_space();
    }
  }

  std::string_view text_;
  const std::vector<std::string>& path_;
  std::string& out_;
  // Offset of the next unread byte. It never passes the end of the text, which keeps the substr
  // calls from throwing.
  std::size_t at_ = 0;
  std::vector<std::optional<std::string>> segments_;
};

}  // namespace

std::optional<std::string> neutralise_numbers(std::string_view text, const std::vector<std::string>& path) {
  std::string out(text);
  if (!NumberScan(text, path, out).run()) return std::nullopt;
  return out;
}

std::optional<nlohmann::json> decode_raw_route_call(std::string_view text, const RawQueryRoutes& routes) {
  if (routes.empty()) return std::nullopt;
  const auto everywhere = neutralise_numbers(text, {});
  if (!everywhere) return std::nullopt;
  // Parsing without exceptions yields a discarded value on failure, which the is_object test below
  // also turns away.
  const nlohmann::json probe = nlohmann::json::parse(*everywhere, nullptr, false);
  if (!probe.is_object() || !support::json_text_equal(probe.value("method", nlohmann::json()), "tools/call")) return std::nullopt;
  const auto params = probe.find("params");
  if (params == probe.end() || !params->is_object()) return std::nullopt;
  const auto name = params->find("name");
  if (name == params->end() || !name->is_string()) return std::nullopt;
  const auto route = routes.find(name->get_ref<const std::string&>());
  if (route == routes.end()) return std::nullopt;
  const auto below_path = neutralise_numbers(text, route->second);
  if (!below_path) return std::nullopt;
  nlohmann::json rebuilt = nlohmann::json::parse(*below_path, nullptr, false);
  if (rebuilt.is_discarded()) return std::nullopt;
  return rebuilt;
}

}  // namespace ferrule::stdio

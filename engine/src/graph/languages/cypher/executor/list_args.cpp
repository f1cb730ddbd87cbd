/*
 * Turns argument values, and text that spells a list or map, into typed values. expect_list_arg
 * sorts an argument into a borrowed list, an owned list parsed from text, or null, and
 * ListArg::items reads all three alike. Parsing runs in two stages: scan_top_level finds
 * separators outside quotes and brackets, then parse_literal_item_text types each piece. The
 * pieces are views into the source text, which must outlive them.
 */
#include "graph/languages/cypher/executor/list_args.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "graph/languages/cypher/list_text.hpp"


namespace tessel::graph::languages::cypher::executor {
namespace {

// Spelled out rather than left to std::isspace, which depends on the locale and is undefined for
// negative char values.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Scans one level of text: the callback sees every byte outside quotes at depth 0 and may stop the scan.
// Multi-byte UTF-8 sequences never hold quote, bracket or comma bytes, so a byte scan is a character scan.
template <typename AtTopLevel>
void scan_top_level(std::string_view text, AtTopLevel at_top_level) {
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      // A quote right after a backslash does not close the string, so the comma in 'a\', b' stays
      // inside it.
      if (c == quote && !(i > 0 && text[i - 1] == '\\')) quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; continue;
      case '(':
      case '[':
      // Brackets only move the depth and never reach the callback.
      case '{': ++depth; continue;
      case ')':
      case ']':
      case '}': --depth; continue;
      default: break;
    }
    if (depth == 0 && !at_top_level(i, c)) return;
  }
}

std::optional<std::int64_t> read_integer(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // A lone sign is not a number.
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t v = 0;
  // from_chars accepts a leading minus but no plus, so only the plus is stepped over. Reading the
  // front is fine here because `digits` was not empty.
  const char* first = s.data() + (s.front() == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
  // Overflow gives none, so 9223372036854775808 goes on to read_float in parse_literal_item_text
  // and becomes a Float64.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> read_float(std::string_view s) {
  // from_chars takes no leading '+'; a sign is only valid once.
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // Checked before the range error, so that trailing text is refused even after an out-of-range
  // number: "1e999x" is no float, while "1e999" reads as infinity.
  if (ptr != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Out-of-range text still reads, as the platform's strtod would: to an infinity or zero.
    std::string copy(body);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // Negating at the end keeps the sign of zero and of infinity: "-0.0" gives -0.0.
  return negative ? -v : v;
}

std::string unescape(std::string_view inside) {
  std::string out;
  out.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    // The backslash is dropped and the next byte kept as it stands, so \' gives a plain quote. A
    // backslash at the very end has nothing to escape and stays.
    if (inside[i] == '\\' && i + 1 < inside.size()) {
      out += inside[++i];
      continue;
    }
    out += inside[i];
  }
  return out;
}

// "__nref:42" gives 42. Trailing characters or a number above 4294967295 give none, and the caller
// then keeps the text as a string.
std::optional<std::uint32_t> node_ref_of(std::string_view text) {
  constexpr std::string_view kPrefix = "__nref:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = text.substr(kPrefix.size());
  if (digits.empty()) return std::nullopt;
  std::uint32_t v = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace

const Value::List& ListArg::items() const noexcept {
  // Static, so the reference returned for a null argument stays valid after the call.
  static const Value::List kEmpty;
  if (const auto* borrowed = std::get_if<const Value::List*>(&v)) return **borrowed;
  if (const auto* owned = std::get_if<Value::List>(&v)) return *owned;
  return kEmpty;
}

Outcome<ListArg> expect_list_arg(const Value& value, std::string_view name) {
  // Borrows the list inside `value`, so the ListArg must not outlive it.
  if (value.is(ValueKind::List)) return ListArg{&value.as_list()};
  if (value.is_null()) return ListArg{std::monostate{}};
  if (value.is(ValueKind::String) && holds_list_literal(value.as_string()))
    return ListArg{parse_list_literal_text(value)};
  return type_error(std::string(name) + " expects a list, got " + std::string(datatypes::value_kind_name(value.kind())));
}

Outcome<Value::List> expect_owned_list(const Value& value, std::string_view name) {
  auto arg = expect_list_arg(value, name);
  if (!arg) return fail(std::move(arg.error()));
  // Only a list parsed from text can be moved out; a borrowed one belongs to the caller's value
  // and is copied below.
  if (auto* owned = std::get_if<Value::List>(&arg->v)) return std::move(*owned);
  return arg->items();
}

Value::List parse_list_literal_text(const Value& value) {
  if (value.is(ValueKind::List)) return value.as_list();
  if (!value.is(ValueKind::String)) return {};
  if (!holds_list_literal(value.as_string())) return {};
  const std::string_view text = trim(value.as_string());
  // Splitting empty text yields one empty piece, which reads as null, so without this line "[]"
  // would become a list holding a null.
  if (text == "[]") return {};
  Value::List items;
  for (const std::string_view piece : split_top_level_commas(text.substr(1, text.size() - 2)))
    items.push_back(parse_literal_item_text(piece));
  return items;
}

void read_list_text_in_place(Value& value) {
  if (value.is(ValueKind::String) && holds_list_literal(value.as_string())) value = Value::list(parse_list_literal_text(value));
}

std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  scan_top_level(text, [&](std::size_t i, char c) {
    if (c == ',') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    return true;
  });
  // The text after the last comma is always a piece, even when empty: "a,,b" gives three pieces
  // and "a," gives two.
  pieces.push_back(text.substr(start));
  return pieces;
}

Value parse_literal_item_text(std::string_view raw) {
  const std::string_view s = trim(raw);
  if (s.empty()) return Value::null();
  // Order decides the kind: 1 must be tried as an integer first, since read_float would take it
  // too. Quoted '1' fails both readers and stays a string, as does a bare word that matches
  // nothing here.
  if (const auto i = read_integer(s)) return Value::int64(*i);
  if (const auto f = read_float(s)) return Value::float64(*f);
  if (s == "true") return Value::boolean(true);
  if (s == "false") return Value::boolean(false);
  if (s == "null") return Value::null();
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
    std::string inside = unescape(s.substr(1, s.size() - 2));
    // Looked for only inside quotes; the same text unquoted ends up as an ordinary string.
    if (const auto node = node_ref_of(inside)) return Value::node_ref(*node);
    return Value::string(std::move(inside));
  }
  return Value::string(std::string(s));
}

std::optional<Value> map_literal_text_get(std::string_view text, std::string_view key) {
  const std::string_view t = trim(text);
  if (t.size() <= 1 || t.front() != '{' || t.back() != '}') return std::nullopt;
  const std::string_view inside = t.substr(1, t.size() - 2);
  if (trim(inside).empty()) return std::nullopt;
  // For {a: 1, b: [2, 3]} and key b, the entries are "a: 1" and " b: [2, 3]". The value comes back
  // as the string "[2, 3]", because item parsing does not open nested lists.
  for (const std::string_view entry : split_top_level_commas(inside)) {
    std::optional<std::size_t> colon;
    scan_top_level(entry, [&](std::size_t i, char c) {
      if (c != ':') return true;
      colon = i;
      // Stops at the first top-level colon, so later ones belong to the value.
      return false;
    });
    // An entry that is blank or lacks a colon ends the lookup with none, but only if it comes
    // before the match; later entries are not looked at.
    if (trim(entry).empty() || !colon) return std::nullopt;
    const Value k = parse_literal_item_text(entry.substr(0, *colon));
    // Keys go through item parsing too, so they match quoted or bare, but one written as 1 or true
    // is not a String and never matches.
    if (k.is(ValueKind::String) && k.as_string() == key) return parse_literal_item_text(entry.substr(*colon + 1));
  }
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::executor

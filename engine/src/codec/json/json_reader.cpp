/*
 * Reads JSON text by pulling one value at a time, without building a tree. peek() skips whitespace
 * and classifies the next value by its first byte; the read functions then consume it or return an
 * error with its position. Containers are opened with begin_object or begin_array and stepped
 * through with next_key or next_element until these report the end, and the caller must read or
 * skip each value in between. All of them share one cursor with its line and column, which is not
 * rewound after a failure. finish() checks that nothing but whitespace is left.
 */
#include "codec/json/json_reader.hpp"

#include <charconv>
#include <limits>

#include "text/float_text.hpp"
#include "text/utf8.hpp"

namespace tessel::codec::json {
namespace {

bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A float as the error texts show it: the shortest digits, never an exponent, with ".0" when integral.
std::string float_text(double value) {
  std::string text = text::shortest_float(value);
  // Text with a point, or with the letters of inf and nan, stays as it is; 3 becomes 3.0, so a
  // float can't be mistaken for an integer in a message.
  if (text.find_first_of(".ni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Must not be called at the end of the text. The column counts bytes consumed on the current line,
// so a two-byte character moves it by two, and a line feed sets it back to 0.
void JsonReader::advance() noexcept {
  if (text_[pos_] == '\n') {
    ++line_;
    column_ = 0;
  } else {
    ++column_;
  }
  ++pos_;
}

void JsonReader::skip_ws() {
  while (!at_end() && is_ws(current())) advance();
}

// Places the error at the byte consumed last, which suits failures found after advancing and at
// the end of the text.
JsonError JsonReader::error(std::string message) const { return JsonError{std::move(message), line_, column_}; }

// Places the error at the byte about to be read. In `[1 x` three bytes are consumed when `x` is
// met, so it is reported at column 4.
JsonError JsonReader::error_here(std::string message) const {
  return JsonError{std::move(message), line_, column_ + 1};
}

// Consumes whitespace but no byte of the value. The answer rests on one byte: `txt` is called Bool
// here and is refused later by expect_literal.
JsonToken JsonReader::peek() {
  skip_ws();
  if (at_end()) return JsonToken::End;
  switch (current()) {
    case 'n': return JsonToken::Null;
    case 't':
    case 'f': return JsonToken::Bool;
    case '"': return JsonToken::String;
    case '[': return JsonToken::Array;
    case '{': return JsonToken::Object;
    case '-': return JsonToken::Number;
    default: return is_digit(current()) ? JsonToken::Number : JsonToken::Other;
  }
}

// Does not look past the literal: `nullx` passes here, and the `x` is left for whichever call
// reads next.
JsonResult<void> JsonReader::expect_literal(std::string_view literal) {
  for (char c : literal) {
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (current() != c) return std::unexpected(error_here("expected ident"));
    advance();
  }
  return {};
}

// Starts at a minus or a digit. Integers that fit are kept exactly as a sign and a magnitude;
// other numbers are scanned for their grammar first and then converted from the same text. Callers
// must test is_float before choosing a member: `value` is set for floats, and after an overflow
// the magnitude holds just the leading digits.
JsonResult<JsonReader::Number> JsonReader::parse_number() {
  const std::size_t start = pos_;
  Number number;
  if (current() == '-') {
    number.negative = true;
    advance();
  }
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  if (!is_digit(current())) return std::unexpected(error_here("invalid number"));
  bool overflow = false;
  std::size_t integer_digits = 0;
  if (current() == '0') {
    advance();
    // A leading zero must stand alone before the point or exponent, so `01` is refused.
    if (!at_end() && is_digit(current())) return std::unexpected(error_here("invalid number"));
  } else {
    while (!at_end() && is_digit(current())) {
      const auto digit = static_cast<std::uint64_t>(current() - '0');
      // Tests before multiplying, so the sum can't wrap. With 1844674407370955161 so far, a digit
      // 5 still fits and gives the 64-bit maximum; a digit 6 lowers the bound to ...160 and sets
      // the flag.
      if (number.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      if (!overflow) number.magnitude = number.magnitude * 10 + digit;
      // Counted even after an overflow, because the range decision below needs the full length of
      // the integer part.
      ++integer_digits;
      advance();
    }
  }
  long long exponent = 0;
  if (!at_end() && current() == '.') {
    number.is_float = true;
    advance();
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (!is_digit(current())) return std::unexpected(error_here("invalid number"));
    while (!at_end() && is_digit(current())) advance();
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    number.is_float = true;
    advance();
    bool negative_exponent = false;
    if (!at_end() && (current() == '+' || current() == '-')) {
      negative_exponent = current() == '-';
      advance();
    }
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (!is_digit(current())) return std::unexpected(error_here("invalid number"));
    while (!at_end() && is_digit(current())) {
      // Stops growing once it reaches 100000, so the exponent stays below a million however many
      // digits follow, and the counter can't overflow.
      if (exponent < 100000) exponent = exponent * 10 + (current() - '0');
      advance();
    }
    if (negative_exponent) exponent = -exponent;
  }
  // A negative integer lives in the signed range; beyond it, and "-0", it reads as a float.
  if (!number.is_float && number.negative &&
      (number.magnitude == 0 || number.magnitude > (std::uint64_t{1} << 63))) {
    number.is_float = true;
  }
  if (overflow) number.is_float = true;
  if (!number.is_float) return number;
  const std::string_view digits = text_.substr(start, pos_ - start);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small a magnitude rounds to zero; too large a one is refused.
    if (static_cast<long long>(integer_digits) + exponent > 0) return std::unexpected(error("number out of range"));
    value = number.negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(error("invalid number"));
  }
  number.value = value;
  return number;
}

// The cursor must be on the opening quote. A null `out` runs the same checks but stores nothing.
// On failure `out` keeps the part decoded so far.
JsonResult<void> JsonReader::parse_string_into(std::string* out) {
  advance();  // the opening quote
  while (true) {
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const char c = current();
    if (c == '"') {
      advance();
      return {};
    }
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      advance();
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      const unsigned char byte = static_cast<unsigned char>(c);
      std::size_t length = 1;
      if (byte >= 0x80) {
        // A multi-byte character is copied whole. When checking is off, an invalid byte is stepped
        // over singly; it can't be a quote or backslash, so the end of the string is still found.
        length = text::utf8_sequence_length(text_, pos_);
        if (length == 0) {
          if (check_utf8_) {
            advance();
            return std::unexpected(error("invalid unicode code point"));
          }
          length = 1;
        }
      }
      if (out != nullptr) out->append(text_.substr(pos_, length));
      for (std::size_t i = 0; i < length; ++i) advance();
      continue;
    }
    advance();
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const char escape = current();
    advance();
    // Zero marks the `u` escape, because none of the short escapes produces a zero byte.
    char plain = 0;
    switch (escape) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return std::unexpected(error("invalid escape"));
    }
    if (plain != 0) {
      if (out != nullptr) *out += plain;
      continue;
    }
    const auto read_hex4 = [&]() -> JsonResult<std::uint32_t> {
      std::uint32_t code = 0;
      for (int i = 0; i < 4; ++i) {
        if (at_end()) return std::unexpected(error("EOF while parsing a string"));
        const int digit = hex_value(current());
        // Advances before testing the digit, so the error column falls on the bad digit itself.
        advance();
        if (digit < 0) return std::unexpected(error("invalid escape"));
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      return code;
    };
    auto code = read_hex4();
    if (!code) return std::unexpected(code.error());
    std::uint32_t cp = *code;
    // A low surrogate is valid only as the second half of a pair, which is read below, so one met
    // first is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (at_end()) return std::unexpected(error("EOF while parsing a string"));
      if (current() != '\\') return std::unexpected(error("unexpected end of hex escape"));
      advance();
      if (at_end()) return std::unexpected(error("EOF while parsing a string"));
      if (current() != 'u') return std::unexpected(error("unexpected end of hex escape"));
      advance();
      auto low = read_hex4();
      if (!low) return std::unexpected(low.error());
      if (*low < 0xDC00 || *low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
      // Each half carries ten bits above 0x10000. For D83D and DE00 that is 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out != nullptr) text::append_utf8(*out, cp);
  }
}

// Names the next value for an error text and consumes it as it goes. Of an array or object it
// takes just the opening bracket, without entering it in depth_ or first_flags_, so reading can't
// sensibly go on afterwards.
JsonResult<std::string> JsonReader::describe_next() {
  switch (peek()) {
    case JsonToken::Null:
      if (auto done = expect_literal("null"); !done) return std::unexpected(done.error());
      return std::string("null");
    case JsonToken::Bool: {
      const bool value = current() == 't';
      if (auto done = expect_literal(value ? "true" : "false"); !done) return std::unexpected(done.error());
      return std::string(value ? "boolean `true`" : "boolean `false`");
    }
    case JsonToken::Array: advance(); return std::string("sequence");
    case JsonToken::Object: advance(); return std::string("map");
    case JsonToken::String: {
      std::string text;
      if (auto done = parse_string_into(&text); !done) return std::unexpected(done.error());
      std::string out = "string \"";
      // Escapes quotes, backslashes, line feeds, tabs and returns, so that these can't break the
      // message's line or its quoting; other bytes pass unchanged.
      for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
          out += "\\n";
        } else if (c == '\t') {
          out += "\\t";
        } else if (c == '\r') {
          out += "\\r";
        } else {
          out += c;
        }
      }
      return out + "\"";
    }
    case JsonToken::Number: {
      auto number = parse_number();
      if (!number) return std::unexpected(number.error());
      if (number->is_float) return "floating point `" + float_text(number->value) + "`";
      return std::string("integer `") + (number->negative ? "-" : "") + std::to_string(number->magnitude) + "`";
    }
    case JsonToken::End: return std::unexpected(error("EOF while parsing a value"));
    case JsonToken::Other: break;
  }
  return std::unexpected(error_here("expected value"));
}

// If the value found is itself malformed, its syntax error is returned in place of the type error.
// Otherwise the position is where the described part ends: `"ab"` read as a boolean is reported at
// its closing quote.
JsonError JsonReader::invalid_type(std::string_view expected) {
  auto found = describe_next();
  if (!found) return found.error();
  return error("invalid type: " + *found + ", expected " + std::string(expected));
}

JsonResult<void> JsonReader::read_null() {
  if (peek() != JsonToken::Null) return std::unexpected(invalid_type("unit"));
  return expect_literal("null");
}

// Lets a caller handle an optional value: on false nothing but whitespace was consumed, and the
// value can be read by another call.
JsonResult<bool> JsonReader::take_null() {
  if (peek() != JsonToken::Null) return false;
  if (auto done = expect_literal("null"); !done) return std::unexpected(done.error());
  return true;
}

JsonResult<bool> JsonReader::read_bool() {
  if (peek() != JsonToken::Bool) return std::unexpected(invalid_type("a boolean"));
  const bool value = current() == 't';
  if (auto done = expect_literal(value ? "true" : "false"); !done) return std::unexpected(done.error());
  return value;
}

JsonResult<std::string> JsonReader::read_string() {
  if (peek() != JsonToken::String) return std::unexpected(invalid_type("a string"));
  std::string out;
  if (auto done = parse_string_into(&out); !done) return std::unexpected(done.error());
  return out;
}

// `max` is inclusive: for u8, 255 passes and 256 is an invalid value. Numbers written as floats
// are refused as a wrong type even when integral, such as `1.0` or `1e2`, and so are "-0" and
// integers beyond 64 bits, which parse_number turns into floats.
JsonResult<std::uint64_t> JsonReader::read_unsigned(std::uint64_t max, std::string_view kind_name) {
  if (peek() != JsonToken::Number) return std::unexpected(invalid_type(kind_name));
  auto number = parse_number();
  if (!number) return std::unexpected(number.error());
  if (number->is_float) {
    return std::unexpected(error("invalid type: floating point `" + float_text(number->value) + "`, expected " +
                                 std::string(kind_name)));
  }
  if (number->negative || number->magnitude > max) {
    return std::unexpected(error("invalid value: integer `" + std::string(number->negative ? "-" : "") +
                                 std::to_string(number->magnitude) + "`, expected " + std::string(kind_name)));
  }
  return number->magnitude;
}

JsonResult<std::uint8_t> JsonReader::read_u8() {
  // The bound was checked first, so the narrowing loses no bits.
  return map_ok(read_unsigned(0xFF, "u8"), [](std::uint64_t v) { return static_cast<std::uint8_t>(v); });
}

JsonResult<std::uint32_t> JsonReader::read_u32() {
  return map_ok(read_unsigned(0xFFFFFFFFULL, "u32"), [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}

JsonResult<std::uint64_t> JsonReader::read_u64() { return read_unsigned(~std::uint64_t{0}, "u64"); }

// Takes the same 64-bit range as read_u64 and differs in the type named by its errors.
JsonResult<std::uint64_t> JsonReader::read_usize() { return read_unsigned(~std::uint64_t{0}, "usize"); }

JsonResult<double> JsonReader::read_f64() {
  if (peek() != JsonToken::Number) return std::unexpected(invalid_type("f64"));
  auto number = parse_number();
  if (!number) return std::unexpected(number.error());
  if (number->is_float) return number->value;
  // Integers are accepted too, so `3` reads as 3.0; magnitudes above 2^53 may be rounded to the
  // nearest double.
  const double magnitude = static_cast<double>(number->magnitude);
  return number->negative ? -magnitude : magnitude;
}

// Called with the cursor on the opening bracket. With a limit of 2, `[[` is entered and a third
// bracket is refused before it is consumed. depth_ and first_flags_ grow together here and shrink
// together when the container closes.
JsonResult<void> JsonReader::enter() {
  if (depth_ >= max_depth_) return std::unexpected(error("recursion limit exceeded"));
  ++depth_;
  first_flags_.push_back(1);
  advance();  // the opening bracket
  return {};
}

JsonResult<void> JsonReader::begin_object(std::string_view expected) {
  if (peek() != JsonToken::Object) return std::unexpected(invalid_type(expected));
  return enter();
}

JsonResult<void> JsonReader::begin_array(std::string_view expected) {
  if (peek() != JsonToken::Array) return std::unexpected(invalid_type(expected));
  return enter();
}

// Consumes the separator before the next member or element (`more` true), or the closing bracket, which
// closes the container (`more` false).
JsonResult<void> JsonReader::after_value_in_container(char close, bool& more) {
  const char* eof = close == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
  skip_ws();
  if (at_end()) return std::unexpected(error(eof));
  // No comma is due before the first member. In `[,1]` the comma is therefore left in place and
  // refused by the read that expects a value.
  const bool first = first_flags_.back() != 0;
  if (current() == close) {
    advance();
    --depth_;
    first_flags_.pop_back();
    more = false;
    return {};
  }
  if (!first) {
    if (current() != ',') {
      return std::unexpected(error_here(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
    }
    advance();
    skip_ws();
    if (at_end()) return std::unexpected(error(eof));
    // After a comma another member must follow, so `[1,]` is refused here rather than closing the
    // array.
    if (current() == close) return std::unexpected(error_here("trailing comma"));
  }
  first_flags_.back() = 0;
  more = true;
  return {};
}

// Returns an empty optional once the object has closed; otherwise the cursor stands just past the
// colon, and the value must be consumed before the next call. Repeated keys are returned each time
// they occur, so handling duplicates is up to the caller.
JsonResult<std::optional<std::string>> JsonReader::next_key() {
  bool more = false;
  if (auto done = after_value_in_container('}', more); !done) return std::unexpected(done.error());
  if (!more) return std::optional<std::string>();
  if (current() != '"') return std::unexpected(error_here("key must be a string"));
  std::string key;
  if (auto done = parse_string_into(&key); !done) return std::unexpected(done.error());
  skip_ws();
  if (at_end()) return std::unexpected(error("EOF while parsing an object"));
  if (current() != ':') return std::unexpected(error_here("expected `:`"));
  advance();
  return std::optional<std::string>(std::move(key));
}

// True means an element is due at the cursor; false means the closing bracket has been consumed.
JsonResult<bool> JsonReader::next_element() {
  bool more = false;
  if (auto done = after_value_in_container(']', more); !done) return std::unexpected(done.error());
  return more;
}

// Strings inside skipped values are not checked for UTF-8: nothing reads them.
JsonResult<void> JsonReader::skip_string() {
  // The flag is put back before the result is looked at, so a failed skip leaves checking as it
  // was.
  const bool check = check_utf8_;
  check_utf8_ = false;
  auto done = parse_string_into(nullptr);
  check_utf8_ = check;
  return done;
}

// Expects whitespace to be skipped and the text not to be at its end, as both callers ensure,
// since current() is read at once.
JsonResult<void> JsonReader::skip_member_name() {
  if (current() != '"') return std::unexpected(error_here("key must be a string"));
  if (auto key = skip_string(); !key) return key;
  skip_ws();
  if (at_end()) return std::unexpected(error("EOF while parsing an object"));
  if (current() != ':') return std::unexpected(error_here("expected `:`"));
  advance();
  return {};
}

// Checks the syntax of one value and drops it, looping instead of recursing; neither depth_ nor
// max_depth_ takes part. For `{"a":[1]}` the stack goes from "}" to "}]", then back to "}" and
// empty, which ends the loop after the last bracket.
JsonResult<void> JsonReader::skip_value() {
  // Skipped values may nest without limit: the open brackets are kept on a stack of their own.
  std::string open;
  bool expect_value = true;
  while (true) {
    if (expect_value) {
      switch (peek()) {
        case JsonToken::End: return std::unexpected(error("EOF while parsing a value"));
        case JsonToken::Other: return std::unexpected(error_here("expected value"));
        case JsonToken::Null:
          if (auto done = expect_literal("null"); !done) return done;
          break;
        case JsonToken::Bool:
          if (auto done = expect_literal(current() == 't' ? "true" : "false"); !done) return done;
          break;
        case JsonToken::Number:
          if (auto done = parse_number(); !done) return std::unexpected(done.error());
          break;
        case JsonToken::String:
          if (auto done = skip_string(); !done) return done;
          break;
        case JsonToken::Array:
        case JsonToken::Object: {
          const char close = current() == '[' ? ']' : '}';
          advance();
          skip_ws();
          if (at_end()) return std::unexpected(error(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list"));
          // An empty container is a complete value already, so it isn't pushed; the break leads to
          // the code that looks for a comma or the parent's bracket.
          if (current() == close) {
            advance();
            break;
          }
          open.push_back(close);
          // Object names are consumed as soon as the brace or a comma is passed, so the top of the
          // loop finds a value in arrays and objects alike.
          if (close == '}') {
            if (auto key = skip_member_name(); !key) return key;
          }
          continue;  // a value follows
        }
      }
    }
    // After a complete value: close containers or move to their next member.
    if (open.empty()) return {};
    const char close = open.back();
    const char* eof = close == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
    skip_ws();
    if (at_end()) return std::unexpected(error(eof));
    if (current() == close) {
      advance();
      open.pop_back();
      // The container just closed is itself a finished value of its parent, so the next pass must
      // look for a comma or another bracket, not for a value.
      expect_value = false;
      continue;
    }
    if (current() != ',') {
      return std::unexpected(error_here(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`"));
    }
    advance();
    skip_ws();
    if (at_end()) return std::unexpected(error(eof));
    if (current() == close) return std::unexpected(error_here("trailing comma"));
    if (close == '}') {
      if (auto key = skip_member_name(); !key) return key;
    }
    expect_value = true;
  }
}

// Call it after the top-level value: the read functions stop where their value ends, so in `1 2`
// the second number goes unnoticed until here.
JsonResult<void> JsonReader::finish() {
  skip_ws();
  if (!at_end()) return std::unexpected(error_here("trailing characters"));
  return {};
}

}  // namespace tessel::codec::json

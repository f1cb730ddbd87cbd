/*
 * Cuts the text of one Cypher statement into tokens, and renders tokens back as text for messages
 * and for a structural form. The input is decoded to code points, and one cursor moves forward
 * over them: the character under it selects a rule, which reads its characters, adds a token if it
 * has one and leaves the cursor behind them. The first fault ends the scan with a message and
 * drops the tokens gathered so far. Two of the keyword and name tables are indexed by the numeric
 * value of TokenKind, so they must change together with the enum.
 */
#include "graph/languages/cypher/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// One accepted spelling and the kind it gives. Kinds may have two spellings: ASC and ASCENDING
// both give Asc, which is how 54 words cover 52 kinds. STARTS and ENDS alone already give
// StartsWith and EndsWith; a WITH after them is a token of its own.
struct KeywordWord {
  std::string_view word;
  TokenKind kind;
};

// Keyword words grouped by length, so a lookup compares only words of the identifier's length.
constexpr std::array<KeywordWord, 54> kKeywordWords{{
    {"BY", TokenKind::By},           {"AS", TokenKind::As},
    {"OR", TokenKind::Or},           {"IN", TokenKind::In},
    {"IS", TokenKind::Is},           {"ON", TokenKind::On},
    {"AND", TokenKind::And},         {"NOT", TokenKind::Not},
    {"ALL", TokenKind::All},         {"SET", TokenKind::Set},
    {"ASC", TokenKind::Asc},         {"END", TokenKind::End},
    {"XOR", TokenKind::Xor},         {"WITH", TokenKind::With},
    {"NULL", TokenKind::Null},       {"SKIP", TokenKind::Skip},
    {"DESC", TokenKind::Desc},       {"CASE", TokenKind::Case},
    {"WHEN", TokenKind::When},       {"THEN", TokenKind::Then},
    {"ELSE", TokenKind::Else},       {"TRUE", TokenKind::True},
    {"ENDS", TokenKind::EndsWith},   {"CALL", TokenKind::Call},
    {"OVER", TokenKind::Over},       {"MATCH", TokenKind::Match},
    {"WHERE", TokenKind::Where},     {"ORDER", TokenKind::Order},
    {"NULLS", TokenKind::Nulls},     {"LIMIT", TokenKind::Limit},
    {"UNION", TokenKind::Union},     {"MERGE", TokenKind::Merge},
    {"FALSE", TokenKind::False},     {"YIELD", TokenKind::Yield},
    {"RETURN", TokenKind::Return},   {"UNWIND", TokenKind::Unwind},
    {"EXCEPT", TokenKind::Except},   {"CREATE", TokenKind::Create},
    {"DELETE", TokenKind::Delete},   {"DETACH", TokenKind::Detach},
    {"REMOVE", TokenKind::Remove},   {"STARTS", TokenKind::StartsWith},
    {"EXISTS", TokenKind::Exists},   {"HAVING", TokenKind::Having},
    {"FOREACH", TokenKind::Foreach}, {"EXPLAIN", TokenKind::Explain},
    {"PROFILE", TokenKind::Profile}, {"OPTIONAL", TokenKind::Optional},
    {"DISTINCT", TokenKind::Distinct}, {"CONTAINS", TokenKind::Contains},
    {"INTERSECT", TokenKind::Intersect}, {"ASCENDING", TokenKind::Asc},
    {"PARTITION", TokenKind::Partition}, {"DESCENDING", TokenKind::Desc},
}};

// Indexed by the numeric value of a keyword kind, so the order must follow TokenKind exactly; a
// swapped pair would still compile. Optional, for example, has the value 1 and finds its text at
// index 1. Entries must be lower-case letters only, because describe_token upper-cases them by
// plain arithmetic.
constexpr std::array<std::string_view, kKeywordCount> kKeywordTexts{
    "match",  "optional", "where",  "return",  "with",     "order",  "by",     "as",      "and",   "or",
    "not",    "in",       "is",     "null",    "nulls",    "limit",  "skip",   "unwind",  "union", "intersect",
    "except", "all",      "distinct", "create", "set",     "delete", "detach", "merge",   "remove", "foreach",
    "on",     "asc",      "desc",   "starts",  "ends",     "contains", "case", "when",    "then",  "else",
    "end",    "true",     "false",  "exists",  "explain",  "profile", "call",  "yield",   "over",  "partition",
    "having", "xor"};

// Indexed like kKeywordTexts but over the whole enum: 52 keyword kinds and 33 others make 85
// names. A kind inserted in the enum without a name at the same place here would shift the names
// of the kinds after it.
constexpr std::array<std::string_view, 85> kKindNames{
    "Match",     "Optional",  "Where",      "Return",   "With",       "Order",       "By",
    "As",        "And",       "Or",         "Not",      "In",         "Is",          "Null",
    "Nulls",     "Limit",     "Skip",       "Unwind",   "Union",      "Intersect",   "Except",
    "All",       "Distinct",  "Create",     "Set",      "Delete",     "Detach",      "Merge",
    "Remove",    "Foreach",   "On",         "Asc",      "Desc",       "StartsWith",  "EndsWith",
    "Contains",  "Case",      "When",       "Then",     "Else",       "End",         "True",
    "False",     "Exists",    "Explain",    "Profile",  "Call",       "Yield",       "Over",
    "Partition", "Having",    "Xor",        "Parameter", "LParen",    "RParen",      "LBracket",
    "RBracket",  "LBrace",    "RBrace",     "Colon",    "Comma",      "Dot",         "Semicolon",
    "Dash",      "GreaterThan", "LessThan", "Star",     "DotDot",     "Equals",      "NotEquals",
    "LessThanEquals", "GreaterThanEquals", "RegexMatch", "Plus", "Slash", "Percent",  "Caret",
    "Ampersand", "Pipe",      "DoublePipe", "Identifier", "StringLit", "IntLit",     "FloatLit",
    "BlockCommentOpen"};

// Gives one fixed spelling per kind, which need not be the written one: both != and <> become
// NotEquals and come back as <>. Keyword and payload kinds give an empty text here; describe_token
// deals with them before it asks.
std::string_view symbol_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::LParen: return "(";
    case TokenKind::RParen: return ")";
    case TokenKind::LBracket: return "[";
    case TokenKind::RBracket: return "]";
    case TokenKind::LBrace: return "{";
    case TokenKind::RBrace: return "}";
    case TokenKind::Colon: return ":";
    case TokenKind::Comma: return ",";
    case TokenKind::Dot: return ".";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Dash: return "-";
    case TokenKind::GreaterThan: return ">";
    case TokenKind::LessThan: return "<";
    case TokenKind::Star: return "*";
    case TokenKind::DotDot: return "..";
    case TokenKind::Equals: return "=";
    case TokenKind::NotEquals: return "<>";
    case TokenKind::LessThanEquals: return "<=";
    case TokenKind::GreaterThanEquals: return ">=";
    case TokenKind::RegexMatch: return "=~";
    case TokenKind::Plus: return "+";
    case TokenKind::Slash: return "/";
    case TokenKind::Percent: return "%";
    case TokenKind::Caret: return "^";
    case TokenKind::Ampersand: return "&";
    case TokenKind::Pipe: return "|";
    case TokenKind::DoublePipe: return "||";
    case TokenKind::BlockCommentOpen: return "/*";
    default: return "";
  }
}

// These predicates compare code points directly, since the C library's character functions are
// undefined for values beyond unsigned char. They accept ASCII only, so a name with an accented
// letter has to be written between backticks.
bool is_whitespace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_name_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_name_char(char32_t c) { return is_name_start(c) || is_digit(c); }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }
// Expects a character that is_hex has accepted: what is neither a digit nor a to f is taken as A
// to F. For example, f gives 'f' - 'a' + 10 = 15.
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

std::string char_text(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// One more than the largest signed 64-bit integer, hence unsigned. It is the single magnitude that
// fits only as a negative number, and radix_number compares against it before it reports an
// overflow.
constexpr std::uint64_t kMostNegativeMagnitude = 9223372036854775808ULL;

// State of one scan: the characters, the cursor i_ and the tokens so far. An object serves a
// single scan, because run moves the tokens out and does not set the cursor back.
class Scanner {
 public:
  explicit Scanner(std::u32string_view chars) : chars_(chars) {}

  std::expected<TokenList, std::string> run() {
    while (i_ < chars_.size()) {
      const char32_t c = chars_[i_];
      if (is_whitespace(c)) {
        ++i_;
        continue;
      }
      // A step without a message must have moved i_ forward by at least one character, or this
      // loop would never end. Any new rule has to keep that.
      if (auto err = step(c)) return std::unexpected(std::move(*err));
    }
    // out_ is a member, so it would be copied into the result without the explicit move.
    return std::move(out_);
  }

 private:
  // Gives U+0000 past the end, which makes look-ahead valid at any index. The text may hold that
  // character itself, so only has can tell the end from a character.
  char32_t at(std::size_t k) const { return k < chars_.size() ? chars_[k] : U'\0'; }
  bool has(std::size_t k) const { return k < chars_.size(); }

  void emit(Token token, std::size_t position) {
    out_.tokens.push_back(PositionedToken{std::move(token), position});
  }
  // For tokens without payload: adds the token and moves the cursor over its width. Rules that
  // read a payload call emit and move i_ themselves.
  void emit_kind(TokenKind kind, std::size_t position, std::size_t width) {
    emit(Token::of(kind), position);
    i_ += width;
  }

  // Returns a message on a lexical fault.
  std::optional<std::string> step(char32_t c) {
    const std::size_t start = i_;
    // Longer operators are tested before their one-character prefixes, so <= gives one
    // LessThanEquals and not LessThan followed by Equals.
    switch (c) {
      case '/':
        // An opening block comment mark becomes a token of its own and scanning resumes right
        // after it; no closing mark is looked for. A line comment gives no token and stops before
        // the newline, which run then skips as whitespace.
        if (at(i_ + 1) == '*' && has(i_ + 1)) {
          emit_kind(TokenKind::BlockCommentOpen, start, 2);
        } else if (at(i_ + 1) == '/' && has(i_ + 1)) {
          while (i_ < chars_.size() && chars_[i_] != '\n') ++i_;
        } else {
          emit_kind(TokenKind::Slash, start, 1);
        }
        return std::nullopt;
      case '(': emit_kind(TokenKind::LParen, start, 1); return std::nullopt;
      case ')': emit_kind(TokenKind::RParen, start, 1); return std::nullopt;
      case '[': emit_kind(TokenKind::LBracket, start, 1); return std::nullopt;
      case ']': emit_kind(TokenKind::RBracket, start, 1); return std::nullopt;
      case '{': emit_kind(TokenKind::LBrace, start, 1); return std::nullopt;
      case '}': emit_kind(TokenKind::RBrace, start, 1); return std::nullopt;
      case ':': emit_kind(TokenKind::Colon, start, 1); return std::nullopt;
      case ';': emit_kind(TokenKind::Semicolon, start, 1); return std::nullopt;
      case ',': emit_kind(TokenKind::Comma, start, 1); return std::nullopt;
      case '%': emit_kind(TokenKind::Percent, start, 1); return std::nullopt;
      case '&': emit_kind(TokenKind::Ampersand, start, 1); return std::nullopt;
      case '*': emit_kind(TokenKind::Star, start, 1); return std::nullopt;
      case '+': emit_kind(TokenKind::Plus, start, 1); return std::nullopt;
      case '-': emit_kind(TokenKind::Dash, start, 1); return std::nullopt;
      case '^': emit_kind(TokenKind::Caret, start, 1); return std::nullopt;
      case '<':
        if (has(i_ + 1) && at(i_ + 1) == '=') emit_kind(TokenKind::LessThanEquals, start, 2);
        else if (has(i_ + 1) && at(i_ + 1) == '>') emit_kind(TokenKind::NotEquals, start, 2);
        else emit_kind(TokenKind::LessThan, start, 1);
        return std::nullopt;
      case '>':
        if (has(i_ + 1) && at(i_ + 1) == '=') emit_kind(TokenKind::GreaterThanEquals, start, 2);
        else emit_kind(TokenKind::GreaterThan, start, 1);
        return std::nullopt;
      case '=':
        if (has(i_ + 1) && at(i_ + 1) == '~') emit_kind(TokenKind::RegexMatch, start, 2);
        else emit_kind(TokenKind::Equals, start, 1);
        return std::nullopt;
      case '|':
        if (has(i_ + 1) && at(i_ + 1) == '|') emit_kind(TokenKind::DoublePipe, start, 2);
        else emit_kind(TokenKind::Pipe, start, 1);
        return std::nullopt;
      case '!':
        if (has(i_ + 1) && at(i_ + 1) == '=') {
          emit_kind(TokenKind::NotEquals, start, 2);
          return std::nullopt;
        }
        return "Unexpected character '!' at position " + std::to_string(start) + ". Did you mean '!='?";
      case '.':
        // Two dots are tested before a digit, and number takes a dot only when a digit follows it.
        // So 1..3 gives IntLit 1, DotDot and IntLit 3, while .5 is a float and a.b keeps a plain
        // Dot.
        if (has(i_ + 1) && at(i_ + 1) == '.') {
          emit_kind(TokenKind::DotDot, start, 2);
        } else if (has(i_ + 1) && is_digit(at(i_ + 1))) {
          return fraction_only_float();
        } else {
          emit_kind(TokenKind::Dot, start, 1);
        }
        return std::nullopt;
      case '\'':
      case '"': return string_literal(c);
      case '$': return parameter();
      case '`': {
        // A name in backticks skips the keyword lookup, which is what lets a reserved word such as
        // match serve as an identifier.
        auto name = read_backtick_identifier(chars_, i_ + 1);
        if (!name) return std::move(name.error());
        // The position is that of the first character inside the backticks, whereas a string
        // literal is placed at its opening quote.
        emit(Token::identifier(std::move(name->name)), start + 1);
        i_ = name->next;
        return std::nullopt;
      }
      default: break;
    }
    // Reached only by characters without a case above. A letter or underscore has to be tested
    // before digits only in name; here the two sets do not overlap, and what belongs to neither is
    // refused.
    if (is_name_start(c)) {
      name();
      return std::nullopt;
    }
    if (is_digit(c)) return number();
    return "Unexpected character '" + char_text(c) + "' at position " + std::to_string(start);
  }

  void name() {
    const std::size_t start = i_;
    while (i_ < chars_.size() && is_name_char(chars_[i_])) ++i_;
    std::string text;
    // The narrowing cast loses nothing, because is_name_char admits ASCII characters only.
    for (std::size_t k = start; k < i_; ++k) text += static_cast<char>(chars_[k]);
    if (const auto kw = keyword_token_of(text)) {
      // Must run before emit: the current token count is the index the keyword is about to get.
      // The spelling is kept here because the token holds only the kind, so Match and MATCH would
      // otherwise look alike.
      out_.written_keywords.push_back(WrittenKeyword{out_.tokens.size(), text});
      emit(Token::of(*kw), start);
    } else {
      emit(Token::identifier(std::move(text)), start);
    }
  }

  // Reads up to the same quote that opened the literal, so the other quote character and raw
  // newlines are ordinary content. Escapes are decoded on the way, and the token holds the decoded
  // text as UTF-8.
  std::optional<std::string> string_literal(char32_t quote) {
    const std::size_t start = i_;
    ++i_;
    std::string content;
    while (i_ < chars_.size()) {
      const char32_t c = chars_[i_];
      if (c == quote) {
        ++i_;
        emit(Token::string_lit(std::move(content)), start);
        return std::nullopt;
      }
      if (c != '\\') {
        append_utf8(content, c);
        ++i_;
        continue;
      }
      if (!has(i_ + 1)) {  // a backslash that ends the text stays a backslash
        content += '\\';
        ++i_;
        continue;
      }
      const char32_t e = chars_[i_ + 1];
      // Passes the backslash and the character after it in one go, so an escaped quote is never
      // taken for the closing one.
      i_ += 2;
      switch (e) {
        case '\\': content += '\\'; break;
        case 'n': content += '\n'; break;
        case 'r': content += '\r'; break;
        case 't': content += '\t'; break;
        case 'u': {
          bool ok = i_ + 4 <= chars_.size();
          char32_t code = 0;
          for (std::size_t k = 0; ok && k < 4; ++k) {
            if (!is_hex(chars_[i_ + k])) ok = false;
            else code = code * 16 + static_cast<char32_t>(hex_value(chars_[i_ + k]));
          }
          // A short, non-hexadecimal or surrogate code names no character: reading it as the letter u and
          // plain digits would answer for a different text than the one written, so the literal is refused.
          if (ok && code >= 0xD800 && code <= 0xDFFF) ok = false;
          // i_ has not moved past the digits yet, and invalid_unicode_escape relies on that to
          // quote them.
          if (!ok) return invalid_unicode_escape(quote);
          append_utf8(content, code);
          i_ += 4;
          break;
        }
        // Any other escaped character stands for itself, which covers both quotes: \' gives an
        // apostrophe and \q gives q.
        default: append_utf8(content, e); break;
      }
    }
    // The text ended before the closing quote. The message shows the content after decoding, not
    // as it was typed.
    std::string message = "Unterminated string literal: ";
    append_utf8(message, quote);
    message += content;
    return message;
  }

  // The escape as written: the backslash, the u and at most four characters after it, up to the closing quote.
  std::string invalid_unicode_escape(char32_t quote) const {
    std::string message = "Invalid unicode escape in string literal: \\u";
    for (std::size_t k = i_; k < chars_.size() && k < i_ + 4 && chars_[k] != quote; ++k) append_utf8(message, chars_[k]);
    message += " (\\u takes four hexadecimal digits naming a character outside D800-DFFF)";
    return message;
  }

  // Reads $name or $(name). It looks ahead with its own index k and moves i_ only on success. The
  // name may start with a digit, so $1 is a parameter, and no blanks are allowed inside the
  // parentheses.
  std::optional<std::string> parameter() {
    std::size_t k = i_ + 1;
    const bool parenthesised = has(k) && chars_[k] == '(';
    if (parenthesised) ++k;
    const std::size_t name_start = k;
    while (k < chars_.size() && is_name_char(chars_[k])) ++k;
    if (k == name_start) return "Expected parameter name after '$' at position " + std::to_string(name_start);
    std::string name;
    for (std::size_t m = name_start; m < k; ++m) name += static_cast<char>(chars_[m]);
    if (parenthesised) {
      if (!has(k) || chars_[k] != ')') {
        return "Expected ')' closing '$(" + name + "' at position " + std::to_string(k) +
               ". $(...) takes a parameter name only.";
      }
      ++k;
    }
    // The position is that of the name, past the dollar sign and any parenthesis.
    emit(Token::parameter(std::move(name)), name_start);
    i_ = k;
    return std::nullopt;
  }

  // The characters from `from` up to but not including `to`, encoded as UTF-8 again; callers use
  // it to parse numbers and to quote the source in messages.
  std::string text_between(std::size_t from, std::size_t to) const {
    std::string out;
    for (std::size_t k = from; k < to; ++k) append_utf8(out, chars_[k]);
    return out;
  }

  // The emptiness test has to come first, since back() on an empty vector is undefined.
  bool previous_is_dash() const { return !out_.tokens.empty() && out_.tokens.back().token.is(TokenKind::Dash); }

  // The literal 2^63 directly after a minus sign is the most negative integer: the dash becomes the literal.
  bool fold_most_negative() {
    if (!previous_is_dash()) return false;
    // Only the token is replaced, so the literal keeps the position of the minus sign.
    out_.tokens.back().token = Token::int_lit(std::numeric_limits<std::int64_t>::min());
    return true;
  }

  // An exponent after a number's digits, when one is written: `e` or `E`, a sign, digits.
  bool skip_exponent() {
    // Returns true as soon as the letter is there, even without digits after it. The text 1e is
    // therefore handled as a float, and emit_float refuses it because the parse stops before the
    // e.
    if (!has(i_) || (chars_[i_] != 'e' && chars_[i_] != 'E')) return false;
    ++i_;
    if (has(i_) && (chars_[i_] == '+' || chars_[i_] == '-')) ++i_;
    while (i_ < chars_.size() && is_digit(chars_[i_])) ++i_;
    return true;
  }

  // `.5` or `.1e-5`: a float written without integer digits.
  std::optional<std::string> fraction_only_float() {
    // step calls this only when a digit follows the dot, so there is at least one fraction digit.
    // The result of skip_exponent is not needed, as the number is a float either way.
    const std::size_t start = i_;
    ++i_;
    while (i_ < chars_.size() && is_digit(chars_[i_])) ++i_;
    skip_exponent();
    const std::string text = text_between(start, i_);
    return emit_float(text, start);
  }

  // Whether a decimal float text that does not fit a double stands for a number of magnitude one or more
  // (an overflow) rather than below one (an underflow): the power of ten of its first significant digit,
  // counted from the digits before the point and the exponent, decides, whatever the length of either.
  static bool magnitude_at_least_one(std::string_view text) {
    // Without an exponent or a point the find gives npos, and substr then takes the whole rest.
    // Examples: 1e400 has place 1, and 1 + 400 > 0 means overflow; 0.001e-400 has place -2, and -2
    // - 400 is below zero, so it is an underflow.
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // Decimal places of the first significant digit: positive within `whole`, zero or below within `fraction`.
    std::int64_t place = 0;
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
      // Leading zeros do not count: 0120 has size 4 and its first significant digit at index 1,
      // which gives place 3, as for 120.
      place = static_cast<std::int64_t>(whole.size() - first);
    } else {
      const std::size_t first_digit = fraction.find_first_not_of('0');
      if (first_digit == std::string_view::npos) return false;  // zero never overflows
      // For 0.001 the first significant digit has index 2 in the fraction, which gives -2. For 0.1
      // the place is 0, so the test for more than zero correctly says below one.
      place = -static_cast<std::int64_t>(first_digit);
    }
    if (e == std::string_view::npos) return place > 0;
    std::string_view exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
    // Saturated far beyond any statement's length, where the exponent alone decides the sign of the sum.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t magnitude = 0;
    // The loop expects digits only, which holds because emit_float calls this after the parser has
    // matched the entire text. Capping on each round keeps the next multiplication by ten within
    // 64 bits.
    for (const char d : exponent) magnitude = std::min<std::int64_t>(kCap, magnitude * 10 + (d - '0'));
    return place + (negative ? -magnitude : magnitude) > 0;
  }

  // Expects the complete text of the number. A range error counts as such only if the parser also
  // matched all of it; a partial match, as with 1e+, is an invalid float.
  std::optional<std::string> emit_float(const std::string& text, std::size_t start) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc::result_out_of_range && res.ptr == last) {
      // Too small a magnitude reads as zero, as every float reader rounds it; too large a one has no nearest
      // value, and an infinity would stand for a number the statement never wrote.
      if (magnitude_at_least_one(text)) return "Float overflow in literal: " + text;
      // from_chars leaves the value untouched on a range error, so the zero is set explicitly
      // here.
      value = 0.0;
    } else if (res.ec != std::errc() || res.ptr != last) {
      return "Invalid float: " + text;
    }
    emit(Token::float_lit(value), start);
    return std::nullopt;
  }

  std::optional<std::string> number() {
    const std::size_t start = i_;
    const char32_t c1 = at(i_ + 1);
    const bool has1 = has(i_ + 1);
    // The prefix counts only when a valid digit follows it. Otherwise the 0 is read as a decimal
    // number and the letter starts the next token: 0xg gives IntLit 0 and the identifier xg.
    if (chars_[i_] == '0' && has1 && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O')) {
      const bool hex = c1 == 'x' || c1 == 'X';
      const auto digit_ok = [hex](char32_t d) { return hex ? is_hex(d) : is_octal(d); };
      if (has(i_ + 2) && digit_ok(chars_[i_ + 2])) return radix_number(start, hex, digit_ok);
    }
    while (i_ < chars_.size() && is_digit(chars_[i_])) ++i_;
    bool is_float = false;
    // The dot belongs to the number only if a digit comes after it, so that ranges such as 1..3
    // and a trailing dot are left to step.
    if (has(i_ + 1) && chars_[i_] == '.' && is_digit(chars_[i_ + 1])) {
      is_float = true;
      ++i_;
      while (i_ < chars_.size() && is_digit(chars_[i_])) ++i_;
    }
    if (skip_exponent()) is_float = true;
    const std::string text = text_between(start, i_);
    if (is_float) return emit_float(text, start);
    std::int64_t value = 0;
    // The text holds only decimal digits at this point, so failure means that the value is too
    // large. Leading zeros have no special meaning: 007 is 7.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
      emit(Token::int_lit(value), start);
      return std::nullopt;
    }
    // The value does not fit without its sign, so it is compared as text, and only a Dash as the
    // previous token makes it acceptable.
    if (text == "9223372036854775808" && fold_most_negative()) return std::nullopt;
    return "Invalid integer: " + text;
  }

  template <typename DigitOk>
  std::optional<std::string> radix_number(std::size_t start, bool hex, DigitOk digit_ok) {
    // Skips the prefix, which from_chars does not accept. number has already checked that at least
    // one digit follows, so the digit text is not empty.
    i_ += 2;
    const std::size_t digits_start = i_;
    while (i_ < chars_.size() && digit_ok(chars_[i_])) ++i_;
    if (has(i_)) {
      const char32_t stop = chars_[i_];
      // Non-ASCII characters are taken as letters here: none of them can follow a number anyway.
      if (is_name_char(stop) || stop >= 0x80) return "Invalid number literal: " + text_between(start, i_ + 1);
    }
    const std::string digits = text_between(digits_start, i_);
    std::uint64_t value = 0;
    // Parsed as unsigned so that 0x8000000000000000, which is 2^63, can still be told from larger
    // values. It is accepted after a Dash and is an overflow otherwise.
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 8);
    const std::string text = text_between(start, i_);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) {
      return "Integer overflow in literal: " + text;
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      if (value == kMostNegativeMagnitude && fold_most_negative()) return std::nullopt;
      return "Integer overflow in literal: " + text;
    }
    emit(Token::int_lit(static_cast<std::int64_t>(value)), start);
    return std::nullopt;
  }

  // Only a view: the characters must outlive the scan. The resulting tokens own their strings and
  // do not refer to it.
  std::u32string_view chars_;
  std::size_t i_ = 0;
  TokenList out_;
};

}  // namespace

// Kinds are compared first, so IntLit 1 and FloatLit 1.0 differ. Kinds without payload are equal
// as soon as the kinds match.
bool Token::eq(const Token& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case TokenKind::Identifier:
    case TokenKind::StringLit:
    case TokenKind::Parameter: return text == other.text;
    case TokenKind::IntLit: return int_value == other.int_value;
    case TokenKind::FloatLit: return float_value == other.float_value;
    default: return true;
  }
}

std::optional<TokenKind> keyword_token_of(std::string_view identifier) {
  // The shortest keyword has 2 letters and the longest, DESCENDING, has 10. The upper bound also
  // protects the buffer below, so a longer keyword needs both numbers raised.
  if (identifier.size() < 2 || identifier.size() > 10) return std::nullopt;
  char upper[10];
  for (std::size_t k = 0; k < identifier.size(); ++k) {
    const char ch = identifier[k];
    // Upper-cases ASCII letters only and independently of the locale; the table is in upper case,
    // which makes match, Match and MATCH the same keyword.
    upper[k] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  const std::string_view word(upper, identifier.size());
  for (const auto& entry : kKeywordWords) {
    if (entry.word.size() == word.size() && entry.word == word) return entry.kind;
  }
  return std::nullopt;
}

std::optional<std::string_view> keyword_text(TokenKind kind) {
  if (!is_keyword(kind)) return std::nullopt;
  // The check above keeps the index within the 52 entries. The returned view refers to static
  // text, so it stays valid without an owner.
  return kKeywordTexts[static_cast<std::size_t>(kind)];
}

std::string_view token_kind_name(TokenKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Renders from the kind and payload alone, so a keyword appears in upper case however it was
// written, and a string appears in single quotes with its decoded content.
std::string describe_token(const Token& token) {
  if (const auto kw = keyword_text(token.kind)) {
    std::string out(*kw);
    for (char& ch : out) ch = static_cast<char>(ch - 'a' + 'A');
    return out;
  }
  switch (token.kind) {
    case TokenKind::Parameter: return "$" + token.text;
    case TokenKind::Identifier: return token.text;
    case TokenKind::StringLit: return "'" + token.text + "'";
    case TokenKind::IntLit: return std::to_string(token.int_value);
    case TokenKind::FloatLit: {
      // Plain decimal, never an exponent, no fraction for whole numbers.
      if (std::isnan(token.float_value)) return "NaN";
      if (std::isinf(token.float_value)) return token.float_value < 0 ? "-inf" : "inf";
      // Large enough for any finite double, so the error code is not examined: the greatest needs
      // 309 digits, and the smallest positive one, about 5e-324, needs 324 decimals. NaN and the
      // infinities have returned before.
      char buf[512];
      const auto res = std::to_chars(buf, buf + sizeof buf, token.float_value, std::chars_format::fixed);
      return std::string(buf, res.ptr);
    }
    default: return std::string(symbol_of(token.kind));
  }
}

// A null pointer stands for having no token left.
std::string describe_token_or_end(const Token* token) { return token ? describe_token(*token) : "end of input"; }

std::string describe_found_token(const Token& token) {
  if (const auto kw = keyword_text(token.kind)) {
    // The keyword is shown twice, in upper case as the token found and in lower case inside the
    // backticks.
    return describe_token(token) + " \u2014 a reserved keyword; backtick it (`" + std::string(*kw) +
           "`) to use it as a name";
  }
  return describe_token(token);
}

void append_token_structural(std::string& out, const Token& token) {
  // Appends to what the caller has already collected. Kinds without payload end with the name, the
  // others add their value in parentheses.
  out += token_kind_name(token.kind);
  switch (token.kind) {
    case TokenKind::Parameter:
    case TokenKind::Identifier:
    case TokenKind::StringLit:
      out += '(';
      append_structural_text(out, token.text);
      out += ')';
      break;
    case TokenKind::IntLit:
      out += '(';
      out += std::to_string(token.int_value);
      out += ')';
      break;
    case TokenKind::FloatLit:
      out += '(';
      append_structural_float(out, token.float_value);
      out += ')';
      break;
    default: break;
  }
}

std::string token_structural(const Token& token) {
  std::string out;
  append_token_structural(out, token);
  return out;
}

std::string optional_token_structural(const Token* token) {
  return token != nullptr ? "Some(" + token_structural(*token) + ")" : std::string("None");
}

std::expected<TokenList, std::string> tokenize_chars(std::u32string_view chars) { return Scanner(chars).run(); }

std::expected<TokenList, std::string> tokenize(std::string_view text) {
  // Decoding comes first, so positions count characters and not bytes. The local string has to
  // live until the scan returns, which it does here.
  const std::u32string chars = decode_utf8(text);
  return tokenize_chars(chars);
}

// `start` is the index after the opening backtick, and `next` in the result lies just behind the
// closing one, so the caller can continue there.
std::expected<BacktickName, std::string> read_backtick_identifier(std::u32string_view chars, std::size_t start) {
  std::string name;
  std::size_t k = start;
  while (k < chars.size()) {
    if (chars[k] == '`') {
      // A doubled backtick is one backtick in the name and must be tested before the closing one.
      // Reading a``b` from index 0 gives a`b with next = 5.
      if (k + 1 < chars.size() && chars[k + 1] == '`') {
        name += '`';
        k += 2;
        continue;
      }
      return BacktickName{std::move(name), k + 1};
    }
    append_utf8(name, chars[k]);
    ++k;
  }
  return std::unexpected("Unterminated backtick identifier: `" + name);
}

}  // namespace tessel::graph::languages::cypher

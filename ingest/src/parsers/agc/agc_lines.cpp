/*
 * Cuts AGC source lines into tokens and operands into a symbol and an offset. tokenise_agc_line
 * drops the comment, then pulls tokens through next_agc_token, feeding each returned end position
 * into the next call. The label and opcode it returns are views into the caller's text, which must
 * outlive them; the operand is an owned string. The opcode tests compare exact upper-case
 * spellings, so a token goes through normalise_agc_token first.
 */
#include "parsers/agc/agc_lines.hpp"

#include <algorithm>
#include <array>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::agc {
namespace {

constexpr std::array<std::string_view, 13> kDataOpcodes = {
    "=", "VN", "OCT", "DEC", "2OCT", "2DEC", "CADR", "ERASE", "ADRES", "ECADR", "BBCON", "EQUALS", "GENADR"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

}  // namespace

std::string_view agc_code_text(std::string_view line) {
  return trim_unicode_space(line.substr(0, line.find('#')));
}

std::optional<Token> next_agc_token(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size()) {
    const std::size_t space = unicode_space_length(text, at);
    if (space == 0) break;
    at += space;
  }
  if (at >= text.size()) return std::nullopt;
  std::size_t end = at;
  while (end < text.size() && unicode_space_length(text, end) == 0) ++end;
  return Token{text.substr(at, end - at), end};
}

std::optional<AgcLine> tokenise_agc_line(std::uint32_t number, std::string_view text) {
  const std::string_view cut = text.substr(0, text.find('#'));
  if (trim_unicode_space(cut).empty()) return std::nullopt;
  AgcLine line;
  line.line = number;
  std::optional<Token> token = next_agc_token(cut, 0);
  // The blank check above guarantees a first token, so it can be dereferenced here. "FOO TC BAR"
  // gives the label FOO and the opcode TC; with a blank in front, the first token is already the
  // opcode.
  if (unicode_space_length(cut, 0) == 0) {
    line.label = token->text;
    token = next_agc_token(cut, token->end);
  }
  // A label standing alone is still returned, so callers must check the opcode before reading it.
  if (!token) return line;
  line.opcode = token->text;
  for (token = next_agc_token(cut, token->end); token; token = next_agc_token(cut, token->end)) {
    if (!line.operand.empty()) line.operand.push_back(' ');
    line.operand.append(token->text);
  }
  return line;
}

std::string normalise_agc_token(std::string_view token) {
  std::string normal(strip_trailing_commas(token));
  for (char& c : normal) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return normal;
}

bool is_agc_directive(std::string_view opcode) {
  return opcode == "BANK" || opcode == "SETLOC" || opcode == "EBANK=" || opcode == "BLOCK" ||
         (opcode.size() >= 5 && opcode.starts_with("COUNT"));
}

bool is_agc_data_opcode(std::string_view opcode) {
  return std::find(kDataOpcodes.begin(), kDataOpcodes.end(), opcode) != kDataOpcodes.end();
}

std::string_view strip_trailing_commas(std::string_view token) {
  while (token.ends_with(',')) token.remove_suffix(1);
  return token;
}

bool is_signed_number(std::string_view token) {
  if (token.starts_with('+') || token.starts_with('-')) token.remove_prefix(1);
  return all_digits(token);
}

std::optional<std::size_t> trailing_offset_at(std::string_view token) {
  std::size_t end = token.size();
  while (end > 0 && is_digit(token[end - 1])) --end;
  // An end of 0 means digits only, and 1 leaves a single leading character, which cannot be an
  // offset's sign. For "FOO+2" the scan stops at 4, token[3] is '+', and the result is 3.
  if (end <= 1) return std::nullopt;
  const char sign = token[end - 1];
  if (sign != '+' && sign != '-') return std::nullopt;
  return end - 1;
}

AgcOperand parse_agc_operand(std::string_view text) {
  AgcOperand operand;
  operand.raw = std::string(trim_unicode_space(text));
  const std::string_view raw = operand.raw;
  const std::optional<Token> first = next_agc_token(raw, 0);
  if (!first) return operand;
  const std::string_view token = strip_trailing_commas(first->text);
  // A bare number names no symbol: "+3" is kept as an offset, while "5" survives only in raw.
  if (is_signed_number(token)) {
    if (token.starts_with('+') || token.starts_with('-')) operand.offset = std::string(token);
    return operand;
  }
  std::string_view symbol = token;
  if (const std::optional<std::size_t> at = trailing_offset_at(token)) {
    symbol = token.substr(0, *at);
    operand.offset = std::string(token.substr(*at));
  } else if (const std::optional<Token> second = next_agc_token(raw, first->end)) {
    const std::string_view next = second->text;
    // Accepts the detached form "FOO +2". A lone "+" as second token fails, because all_digits
    // rejects empty text.
    if ((next.starts_with('+') || next.starts_with('-')) && all_digits(next.substr(1))) {
      operand.offset = std::string(next);
    }
  }
  // A token made only of commas is empty by now and leaves the symbol unset.
  if (!symbol.empty()) operand.symbol = std::string(symbol);
  return operand;
}

}  // namespace vantrel::ingest::agc

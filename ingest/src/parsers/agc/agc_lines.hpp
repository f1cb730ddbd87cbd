#pragma once

// The line format of AGC assembly source: an optional label in the first column, an opcode, an operand, and a
// comment after the first '#'. These readers only split text; what a line means is decided by the parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest::agc {

// The tokens of one source line.
struct AgcLine {
  std::optional<std::string_view> label;
  std::optional<std::string_view> opcode;
  std::string operand;  // the tokens after the opcode joined with single blanks; may be empty
  std::uint32_t line = 0;
};

// An operand: the symbol it names, if any, and an offset such as "+2" after it.
struct AgcOperand {
  std::string raw;  // the operand text, trimmed
  std::optional<std::string> symbol;
  std::optional<std::string> offset;
};

// The text before the line's first '#', trimmed; the code part of the line.
std::string_view agc_code_text(std::string_view line);

// The tokens of a line, or none when it holds no code. A line that begins with white space has no label.
std::optional<AgcLine> tokenise_agc_line(std::uint32_t number, std::string_view text);

// The token without its trailing commas, ASCII letters in upper case.
std::string normalise_agc_token(std::string_view token);

// BANK, SETLOC, EBANK=, BLOCK and the COUNT family: lines that steer the assembler and define nothing.
bool is_agc_directive(std::string_view opcode);

// Opcodes that reserve or equate data; a labelled line with one of them defines a constant.
bool is_agc_data_opcode(std::string_view opcode);

std::string_view strip_trailing_commas(std::string_view token);

// Whether the token is an optional '+' or '-' followed by one or more ASCII digits and nothing else.
bool is_signed_number(std::string_view token);

// The position of the offset that ends `token`: its last '+' or '-' that is not the first character and is
// followed only by ASCII digits, possibly none ("FOO+" ends in the offset "+"). None when there is no such sign.
std::optional<std::size_t> trailing_offset_at(std::string_view token);

AgcOperand parse_agc_operand(std::string_view text);

// The first white-space separated token of `text` and the position after it; none when there is no token.
struct Token {
  std::string_view text;
  std::size_t end = 0;
};
std::optional<Token> next_agc_token(std::string_view text, std::size_t from);

}  // namespace vantrel::ingest::agc

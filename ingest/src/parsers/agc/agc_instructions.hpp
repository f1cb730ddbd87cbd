#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "parsers/agc/agc_lines.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::agc {

// Where an instruction stands: the file's lines, the index of the instruction's line among them, the routine
// that holds it and the program whose symbol space its operands name.
struct InstructionPlace {
  std::span<const std::string_view> lines;
  std::size_t index = 0;
  std::string_view routine;  // qualified name of the open routine
  std::string_view program;
};

// The name of `symbol` in `program`'s symbol space: "program.symbol".
std::string agc_qualified_name(std::string_view program, std::string_view symbol);

// Records what one instruction of a routine does: a control transfer (basic, interpretive or through a
// bank-switching routine) or else a reference to the symbol its operand names. Appends at most one record.
void record_agc_instruction(const AgcLine& line, std::string_view opcode, const InstructionPlace& place,
                            ParseResult& result);

}  // namespace vantrel::ingest::agc

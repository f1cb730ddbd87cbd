/*
 * Records one tokenised AGC line as either a transfer of control or a reference to a symbol.
 * record_agc_instruction tries a bank switch first, then an ordinary transfer, then a reference,
 * and stops at the first that applies. Some transfers name their target on a later line, so
 * helpers read ahead in place.lines from place.index without marking those lines as used.
 */
#include "parsers/agc/agc_instructions.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vantrel::ingest::agc {
namespace {

// Both enums are private to this source file and unscoped, so the kind and access fields of the
// records receive plain numbers. Renumbering an entry changes the recorded output.
enum TransferKind : std::uint8_t { kCall = 0, kJump = 1, kBranch = 2, kIndirectCall = 3, kIndirectJump = 4 };
enum AccessKind : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2, kAddress = 3, kUnknown = 4 };

// The first kind applies when the operand names a label or has no symbol, the second when it names
// a register and the target is known only at run time.
struct TransferOpcode {
  std::string_view opcode;
  TransferKind symbolic;
  TransferKind through_register;
};

constexpr TransferOpcode kTransferOpcodes[] = {
    {"TC", kCall, kIndirectCall},        {"TCF", kJump, kIndirectJump},  {"BZF", kBranch, kIndirectJump},
    {"BZMF", kBranch, kIndirectJump},    {"CALL", kCall, kIndirectCall}, {"GOTO", kJump, kIndirectJump},
};

const TransferOpcode* transfer_opcode(std::string_view opcode) {
  for (const TransferOpcode& entry : kTransferOpcodes) {
    if (entry.opcode == opcode) return &entry;
  }
  return nullptr;
}

// The comparison is exact and case-sensitive. An opcode in none of the lists gives kUnknown, and
// record_reference still stores the reference.
AccessKind access_of(std::string_view opcode) {
  static constexpr std::string_view kReads[] = {"CA",  "CS",  "AD",  "SU",  "MP",   "DV",
                                                "CAF", "DCA", "DCS", "CCS", "MASK", "INDEX"};
  static constexpr std::string_view kReadWrites[] = {"XCH", "ADS", "AUG", "DIM", "DXCH", "INCR"};
  for (std::string_view read : kReads) {
    if (read == opcode) return kRead;
  }
  for (std::string_view read_write : kReadWrites) {
    if (read_write == opcode) return kReadWrite;
  }
  if (opcode == "TS") return kWrite;
  if (opcode == "FCADR") return kAddress;
  return kUnknown;
}

// Only a single letter counts, in either case: "q" is a register, while "QA" is an ordinary
// symbol.
bool is_register(std::string_view symbol) {
  if (symbol.size() != 1) return false;
  const char c = symbol[0];
  return c == 'A' || c == 'a' || c == 'L' || c == 'l' || c == 'Q' || c == 'q' || c == 'Z' || c == 'z';
}

ParsedTransfer transfer_from(const InstructionPlace& place, std::uint32_t line) {
  ParsedTransfer transfer;
  transfer.caller = std::string(place.routine);
  transfer.line = line;
  return transfer;
}

// The address line that follows a bank call: the next line holding code, when it is a CADR or FCADR.
std::optional<std::pair<AgcOperand, std::uint32_t>> bankcall_target(const InstructionPlace& place) {
  for (std::size_t i = place.index + 1; i < place.lines.size(); ++i) {
    // Indexes into place.lines start at zero and line numbers at one.
    const std::uint32_t number = static_cast<std::uint32_t>(i + 1);
    const std::optional<AgcLine> next = tokenise_agc_line(number, place.lines[i]);
    if (!next) continue;
    // Lines that yield no tokens are passed over, but the first one that does decides: if it is
    // not an address line, the search ends there.
    if (!next->opcode) return std::nullopt;
    const std::string opcode = normalise_agc_token(*next->opcode);
    if (opcode != "CADR" && opcode != "FCADR") return std::nullopt;
    return std::pair{parse_agc_operand(next->operand), number};
  }
  return std::nullopt;
}

// Transfers through the bank-switching routines; false when the operand names none of them.
bool record_bank_switch(const AgcLine& line, const InstructionPlace& place, ParseResult& result) {
  const AgcOperand operand = parse_agc_operand(line.operand);
  if (!operand.symbol) return false;
  const std::string routine = normalise_agc_token(*operand.symbol);
  // The record is filled in before the routine is recognised but stored only at the end, so
  // returning false leaves the result untouched.
  ParsedTransfer transfer = transfer_from(place, line.line);
  transfer.via = routine;
  if (routine == "SWCALL" || routine == "BANKJUMP") {
    // The target address is in A at run time.
    transfer.raw_target.push_back('A');
    transfer.kind = routine == "SWCALL" ? kIndirectCall : kIndirectJump;
  } else if (routine == "BANKCALL" || routine == "IBNKCALL" || routine == "POSTJUMP") {
    transfer.kind = routine == "POSTJUMP" ? kJump : kCall;
    // In program P, "TC BANKCALL" followed by "CADR FOO" becomes a call to "P.FOO" via "BANKCALL",
    // with address_line set to the line of the CADR. Without an address line the target stays
    // unset and the raw target is the operand of the TC.
    if (auto address = bankcall_target(place)) {
      auto& [target, number] = *address;
      transfer.raw_target = std::move(target.raw);
      if (target.symbol) transfer.target = agc_qualified_name(place.program, *target.symbol);
      transfer.offset = std::move(target.offset);
      transfer.address_line = number;
    } else {
      transfer.raw_target = line.operand;
    }
  } else {
    return false;
  }
  result.transfers.push_back(std::move(transfer));
  return true;
}

// An interpretive instruction may sit in the operand field of another ("VLOAD CALL"): the first CALL or GOTO
// token there is the instruction that transfers.
std::pair<std::string, std::string> effective_instruction(const AgcLine& line, std::string_view opcode) {
  const std::string_view operand = line.operand;
  for (std::optional<Token> token = next_agc_token(operand, 0); token; token = next_agc_token(operand, token->end)) {
    std::string normal = normalise_agc_token(token->text);
    if (normal != "CALL" && normal != "GOTO") continue;
    std::string rest;
    for (token = next_agc_token(operand, token->end); token; token = next_agc_token(operand, token->end)) {
      if (!rest.empty()) rest.push_back(' ');
      rest.append(token->text);
    }
    // For "VLOAD CALL" this returns "CALL" with an empty rest, which sends record_transfer to the
    // next line for the target. Tokens after the CALL or GOTO are joined by single spaces and
    // become its operand.
    return {std::move(normal), std::move(rest)};
  }
  return {std::string(opcode), line.operand};
}

// An interpretive CALL or GOTO without operand takes its target from the next line that holds code.
std::optional<std::pair<AgcOperand, std::uint32_t>> next_address_line(const InstructionPlace& place) {
  for (std::size_t i = place.index + 1; i < place.lines.size(); ++i) {
    const std::string_view code = agc_code_text(place.lines[i]);
    if (!code.empty()) return std::pair{parse_agc_operand(code), static_cast<std::uint32_t>(i + 1)};
  }
  return std::nullopt;
}

bool record_transfer(const AgcLine& line, std::string_view opcode, const InstructionPlace& place,
                     ParseResult& result) {
  const auto [effective, operand_text] = effective_instruction(line, opcode);
  const TransferOpcode* entry = transfer_opcode(effective);
  if (entry == nullptr) return false;
  ParsedTransfer transfer = transfer_from(place, line.line);
  AgcOperand operand;
  if (operand_text.empty() && (effective == "CALL" || effective == "GOTO")) {
    auto address = next_address_line(place);
    // At the end of the file there is no address to take; nothing has been stored yet, so the line
    // can still be tried as a reference.
    if (!address) return false;
    operand = std::move(address->first);
    transfer.address_line = address->second;
  } else {
    operand = parse_agc_operand(operand_text);
  }
  transfer.raw_target = std::move(operand.raw);
  transfer.offset = std::move(operand.offset);
  transfer.kind = entry->symbolic;
  if (operand.symbol && is_register(*operand.symbol)) {
    // "TC Q" returns to the caller, so it is recorded as an indirect jump, although the table
    // gives TC through a register as an indirect call. "TC A" keeps the table's kind. In both
    // cases only raw_target is filled, as a register has no qualified name.
    const bool return_through_q = effective == "TC" && (*operand.symbol == "Q" || *operand.symbol == "q");
    transfer.kind = return_through_q ? kIndirectJump : entry->through_register;
  } else if (operand.symbol) {
    transfer.target = agc_qualified_name(place.program, *operand.symbol);
  }
  result.transfers.push_back(std::move(transfer));
  return true;
}

void record_reference(const AgcLine& line, std::string_view opcode, const InstructionPlace& place,
                      ParseResult& result) {
  const std::optional<Token> first = next_agc_token(line.operand, 0);
  if (!first) return;
  const std::string_view token = strip_trailing_commas(first->text);
  // A numeric operand names no symbol and leaves no reference. The check is repeated below because
  // cutting off a trailing offset can leave a bare number.
  if (token.empty() || is_signed_number(token)) return;
  const std::string_view symbol = token.substr(0, trailing_offset_at(token).value_or(token.size()));
  if (is_signed_number(symbol)) return;
  SymbolRef reference;
  reference.function = std::string(place.routine);
  reference.constant = agc_qualified_name(place.program, symbol);
  reference.line = line.line;
  reference.opcode = std::string(opcode);
  reference.access = access_of(opcode);
  result.references.push_back(std::move(reference));
}

}  // namespace

void record_agc_instruction(const AgcLine& line, std::string_view opcode, const InstructionPlace& place,
                            ParseResult& result) {
  // The bank switch has to be tried first: record_transfer also accepts TC and TCF and would
  // record BANKCALL itself as the target instead of the address that follows it.
  if ((opcode == "TC" || opcode == "TCF") && record_bank_switch(line, place, result)) return;
  if (record_transfer(line, opcode, place, result)) return;
  record_reference(line, opcode, place, result);
}

// Joins the two with a dot, so "FOO" in program "P" is "P.FOO". Transfers and references both use
// this form, which lets their names be compared directly.
std::string agc_qualified_name(std::string_view program, std::string_view symbol) {
  std::string name(program);
  name.push_back('.');
  name.append(symbol);
  return name;
}

}  // namespace vantrel::ingest::agc

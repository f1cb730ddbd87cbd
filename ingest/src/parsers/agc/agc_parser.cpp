/*
 * Turns one AGC file into records in a single pass over its lines, then settles cross-file facts
 * after the merge. parse_text sorts each line in a fixed order: blank, include, data or directive,
 * and finally instruction, where a label closes the open routine and starts the next. Instructions
 * are recorded against the routine open at that point. merge_results folds the per-file results
 * before it marks called routines and links aliases, since both look names up across files.
 */
#include "parsers/agc/agc_parser.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "parsers/agc/agc_instructions.hpp"
#include "parsers/agc/agc_lines.hpp"
#include "parsers/agc/agc_program.hpp"
#include "parsers/agc/agc_symbol_links.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::agc {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"agc"};
constexpr std::size_t kValuePreviewChars = 100;

// Lines separated by "\n", a "\r" before it dropped, no empty last line after a final line break.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // After the last line this passes text.size() and ends the loop. For "A\n" it becomes 2, the
    // size, so no empty line follows.
    start = end + 1;
  }
  return lines;
}

// "$NAME.agc" includes another file of the same program.
std::optional<std::string> include_target(std::string_view code, std::string_view program) {
  if (!code.starts_with('$')) return std::nullopt;
  // Reading starts at 1 to step over the '$'. In program PROG, "$SUB\X.agc" becomes "PROG/SUB/X",
  // the same shape agc_file_place gives a module path.
  const std::optional<Token> token = next_agc_token(code, 1);
  if (!token) return std::nullopt;
  std::string name(token->text);
  if (name.ends_with(".agc") || name.ends_with(".AGC")) name.resize(name.size() - 4);
  std::replace(name.begin(), name.end(), '\\', '/');
  return std::string(program) + "/" + name;
}

ParsedConstant data_constant(const AgcLine& line, std::string_view label, std::string_view opcode,
                             const AgcFilePlace& place) {
  ParsedConstant constant;
  constant.name = std::string(label);
  constant.qualified_name = agc_qualified_name(place.program, label);
  // The kinds built here are the spellings link_kind in agc_symbol_links.cpp compares against, so
  // both must change together. "EQUALS" gives "agc_equals" and "2DEC" gives "agc_2dec".
  if (opcode == "=") {
    constant.kind = "agc_equals_alias";
  } else {
    constant.kind = "agc_";
    for (const char c : opcode) constant.kind.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  constant.visibility = "public";
  constant.file_path = place.path;
  // link_agc_aliases later parses this preview to find the symbol the constant names, so it has to
  // begin with the operand. Trimming follows the cut because the cut may end on a blank.
  constant.value_preview = std::string(trim_unicode_space(utf8_first_chars(line.operand, kValuePreviewChars)));
  constant.line_number = line.line;
  return constant;
}

// The end line is not set here; parse_text fills it in once it meets the next routine label or the
// end of the file.
ParsedFunction routine(std::string_view label, std::uint32_t line, const AgcFilePlace& place) {
  ParsedFunction function;
  function.name = std::string(label);
  function.qualified_name = agc_qualified_name(place.program, label);
  function.visibility = "public";
  function.signature = std::string(label) + " (agc)";
  function.file_path = place.path;
  function.line_number = line;
  function.param_count = 0;
  function.extra.set_text("symbol_kind", "agc_label");
  return function;
}

}  // namespace

std::unique_ptr<LanguageParser> make_agc_parser() { return std::make_unique<AgcParser>(); }

std::string_view AgcParser::name() const { return "agc"; }

std::span<const std::string_view> AgcParser::extensions() const { return kExtensions; }

ParseResult AgcParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                  std::string_view text) const {
  AgcFilePlace place = agc_file_place(path, base);
  FileFacts facts;
  facts.path = place.path;
  facts.filename = place.filename;
  facts.module = place.module;
  ParsedFile file = file_record(std::move(facts), "agc", text);
  // This comes before any splitting, so a file that is not UTF-8 yields only its skipped record
  // and no symbols.
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));

  ParseResult result;
  const std::vector<std::string_view> lines = split_lines(text);
  // The index of the open routine in result.functions: a routine runs from its label to the next routine
  // label of the file, or to the file's end.
  std::optional<std::size_t> open;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::uint32_t number = static_cast<std::uint32_t>(index + 1);
    const std::string_view code = agc_code_text(lines[index]);
    if (code.empty()) continue;
    if (std::optional<std::string> target = include_target(code, place.program)) {
      file.imports.push_back(std::move(*target));
      continue;
    }
    const std::optional<AgcLine> line = tokenise_agc_line(number, lines[index]);
    if (!line || !line->opcode) continue;
    const std::string opcode = normalise_agc_token(*line->opcode);
    const bool data = is_agc_data_opcode(opcode);
    if (data || is_agc_directive(opcode)) {
      // Data lines are settled before labels are looked at, so a labelled constant neither opens
      // nor closes a routine. Unlabelled data leaves no record.
      if (data && line->label) result.constants.push_back(data_constant(*line, *line->label, opcode, place));
      continue;
    }
    if (line->label) {
      if (open) result.functions[*open].end_line = number - 1;
      result.functions.push_back(routine(*line->label, number, place));
      // An index is kept rather than a pointer, because a later push_back may move the functions.
      open = result.functions.size() - 1;
    }
    // Instructions ahead of the file's first routine label have no holder and are dropped.
    if (!open) continue;
    // The routine name is a view into result.functions, so the place is built anew for each
    // instruction, after any push_back.
    const InstructionPlace where{lines, index, result.functions[*open].qualified_name, place.program};
    record_agc_instruction(*line, opcode, where, result);
  }
  // The last routine runs to the file's line count, which must be read before the file record is
  // moved away below.
  if (open) result.functions[*open].end_line = file.loc;
  result.files.push_back(std::move(file));
  return result;
}

ParseResult AgcParser::merge_results(std::vector<ParseResult> results) const {
  ParseResult merged = fold_results(std::move(results));
  mark_called_routines(merged);
  link_agc_aliases(merged);
  return merged;
}

}  // namespace vantrel::ingest::agc

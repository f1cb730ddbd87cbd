#include "parsers/html/html_inline_script.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "parsers/typescript/typescript_parser.hpp"

namespace vantrel::ingest::html {
namespace {

// The script is parsed as the text of a file "block.js" directly under a root, so every name the JavaScript
// parser forms starts with the module "block.". Nothing is written to disk: the parser is given the text.
constexpr std::string_view kScriptRoot = "/html-inline-script";
constexpr std::string_view kScriptFile = "/html-inline-script/block.js";
constexpr std::string_view kScriptModule = "block.";

std::uint32_t shifted(std::uint32_t line, std::uint32_t offset) {
  const std::uint64_t sum = std::uint64_t{line} + offset;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(sum);
}

struct Renamer {
  std::string_view prefix;
  std::string_view document_path;

  template <typename Record>
  void rename(Record& record) const {
    record.qualified_name = script_block_name(prefix, record.qualified_name);
    record.file_path = std::string(document_path);
  }
};

}  // namespace

std::string script_block_name(std::string_view prefix, std::string_view name) {
  if (name.starts_with(kScriptModule)) name.remove_prefix(kScriptModule.size());
  std::string block(prefix);
  block.push_back('.');
  block.append(name);
  return block;
}

void take_inline_script(std::string_view script, std::string_view document_path, std::uint32_t number,
                        std::uint32_t start_row, ParseResult& result) {
  const std::string prefix = std::string(document_path) + ":script_" + std::to_string(number);
  const Renamer renamer{prefix, document_path};
  const typescript::TypeScriptParser javascript("javascript");
  ParseResult script_result = javascript.parse_text(kScriptFile, kScriptRoot, script);

  for (ParsedFunction& function : script_result.functions) {
    renamer.rename(function);
    function.line_number = shifted(function.line_number, start_row);
    if (function.end_line) function.end_line = shifted(*function.end_line, start_row);
    result.functions.push_back(std::move(function));
  }
  for (ParsedClass& type : script_result.classes) {
    renamer.rename(type);
    result.classes.push_back(std::move(type));
  }
  for (ParsedConstant& constant : script_result.constants) {
    renamer.rename(constant);
    result.constants.push_back(std::move(constant));
  }
  for (TypeRelation& relation : script_result.type_relations) {
    relation.type_name = script_block_name(prefix, relation.type_name);
    if (relation.target) relation.target = script_block_name(prefix, *relation.target);
    for (ParsedFunction& method : relation.methods) renamer.rename(method);
    result.type_relations.push_back(std::move(relation));
  }
  // The script's file record (with its imports), and everything else it yields, stay out of the document.
}

}  // namespace vantrel::ingest::html

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "datatypes/value.hpp"

// The `structure` section of a vault declaration: which parts of a note's body become nodes of their own, with
// every default filled in. Declared expressions are compiled on RE2, whose matching time is linear in the text.
namespace vantrel::ingest::vault {

// A compiled declared expression, shared read-only by every parsing thread; `pattern` is the text as written.
struct DeclaredRegex {
  std::string pattern;
  std::shared_ptr<const RE2> compiled;
};

struct SectionsRule {
  std::string label = "Section";
  std::string edge = "HAS_SECTION";
  std::string parent = "PARENT_SECTION";
  std::string next = "NEXT_SECTION";
};

struct ChunksRule {
  std::string label = "Chunk";
  std::string edge = "HAS_CHUNK";
  std::string next = "NEXT_CHUNK";
  std::int64_t max_words = 650;
  std::int64_t max_chars = 6000;  // bytes of UTF-8 text
};

struct CalloutsRule {
  std::string label = "Note";
  std::string edge = "HAS_NOTE";
};

struct CodeFencesRule {
  std::string label = "Example";
  std::string edge = "HAS_EXAMPLE";
  std::optional<std::vector<std::string>> langs;  // lower-cased; none: every language
};

struct OrderedListsRule {
  std::string label = "ProcedureStep";
  std::string container = "Procedure";
  std::string edge = "HAS_STEP";
  std::string next = "NEXT_STEP";
  std::optional<DeclaredRegex> under_heading;
  std::int64_t min_items = 2;
};

struct TableRule {
  DeclaredRegex under_heading;
  std::optional<std::string> label;  // none for an edge table
  std::optional<std::string> key_column;
  std::string edge;
  bool edges = false;  // the rows state edges, not nodes
};

struct KeyFromHeadingRule {
  std::string label = "ApiSymbol";
  DeclaredRegex when_matches;
  std::string property = "qualified_name";
  std::string under_label;
};

struct StructureSection {
  std::optional<SectionsRule> sections;
  std::optional<ChunksRule> chunks;
  std::optional<CalloutsRule> callouts;
  std::optional<CodeFencesRule> code_fences;
  std::optional<OrderedListsRule> ordered_lists;
  std::vector<TableRule> tables;
  std::optional<KeyFromHeadingRule> key_from_heading;
  std::vector<std::string> inherit;
  std::optional<std::string> embed_text;
};

// The value of the `structure` key (Null declares nothing), or the first rule it breaks.
std::expected<StructureSection, std::string> read_structure_section(const tessel::datatypes::Value& value);

}  // namespace vantrel::ingest::vault

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "vault/block_structure.hpp"
#include "vault/structure_declaration.hpp"
#include "vault/vault_patterns.hpp"

// The parts of one note body that the `structure` rules turn into nodes of their own (sections, chunks,
// callouts, code examples, procedures and their steps), as plain records; the structure stage of the build
// writes them. Every offset is a byte offset into the note body.
namespace vantrel::ingest::vault {

struct NoteDirective;

struct ConstructNode {
  std::string id;  // unique within the note; the node id is the note id followed directly by it
  std::string label;
  std::vector<std::string> heading_path;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> properties;
  std::optional<std::string> section;  // the containing section's id; none at note level
  std::optional<std::string> section_title;
  std::optional<std::string> text;  // none for code examples and procedures
  std::size_t start = 0;
  std::size_t end = 0;
};

// An edge from `source` (none: the note itself) to `target`, both construct ids of the same note.
struct ConstructEdge {
  std::string rel_type;
  std::string target;
  std::optional<std::string> source;
};

// A typed link from the note that one row of an edge table states.
struct TableLink {
  std::string target;  // the linked note's name, without a trailing ".md"
  std::string rel_type;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> properties;
};

struct VaultConstructs {
  std::vector<ConstructNode> nodes;
  std::vector<ConstructEdge> edges;
  std::vector<TableLink> table_links;
  std::vector<std::string> warnings;
  std::vector<std::string> section_ids;  // one per heading when sections are declared
  std::set<std::string> table_edge_types;
  std::uint64_t split_chunk_count = 0;  // extra chunks made by splitting blocks over the limits
};

// Whether the section declares any rule that derives constructs.
bool declares_constructs(const StructureSection& rules);

// The constructs of one note. Never fails: what the body gets wrong is a warning.
// `note_label` is the label of the note's own node, which heading keys compare with their `under_label`.
VaultConstructs derive_vault_constructs(std::string_view body, const BlockStructure& structure,
                                        const std::vector<NoteDirective>& directives, std::string_view note_title,
                                        std::string_view note_label, const StructureSection& rules,
                                        const VaultPatterns& patterns);

// [start, end) split after each line feed; an empty range gives one empty span.
std::vector<Span> split_lines_with_ends(std::string_view body, std::size_t start, std::size_t end);

// Consecutive spans packed greedily into chunks within both limits; a span over `max_chars` is split into lines,
// and a line over it into pieces of at most `max_chars` bytes that end on character boundaries.
std::vector<Span> pack_chunk_spans(std::string_view body, const std::vector<Span>& spans, std::int64_t max_words,
                                   std::int64_t max_chars);

}  // namespace vantrel::ingest::vault

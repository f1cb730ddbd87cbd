#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vault/vault_patterns.hpp"

// The outline of one note body: headings with the extent of their sections, blocks (paragraphs, code, lists,
// tables, HTML, quotations, callouts) and inline code spans. Every offset is a byte offset into the body;
// spans are half-open.
namespace vantrel::ingest::vault {

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

struct NoteHeading {
  std::string title;  // the text without a closing run of '#'
  std::string text;   // the text as written after the opening '#' run
  std::vector<std::string> path;  // titles of the enclosing headings, outermost first, then its own
  std::size_t start = 0;
  std::size_t line_end = 0;
  std::size_t content_start = 0;
  std::size_t section_end = 0;  // the next heading of the same or a higher rank, or the body's end
  int level = 1;
};

struct TableCell {
  std::string text;  // trimmed of white space at both ends
  std::size_t start = 0;
  std::size_t end = 0;
};

struct ListItem;

struct ListData {
  bool ordered = false;
  std::optional<unsigned> start_number;
  std::vector<ListItem> items;
};

struct ListItem {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<Span> text;       // the first paragraph, or the inline run before the first nested block
  std::vector<ListData> sublists;  // lists nested directly in the item
};

enum class BlockKind { Paragraph, FencedCode, List, Table, HtmlBlock, IndentedCode, Quotation, Callout };

struct FencedCodeData {
  std::optional<std::string> lang;
  std::size_t code_start = 0;
  std::size_t code_end = 0;
};

struct TableData {
  std::vector<TableCell> header;
  std::vector<std::vector<TableCell>> rows;
};

struct CalloutData {
  std::string callout_kind;  // ASCII lower case
  std::optional<char> fold;  // '+' or '-'
  std::optional<std::string> title;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
};

struct NoteBlock {
  BlockKind kind = BlockKind::Paragraph;
  std::variant<std::monostate, FencedCodeData, ListData, TableData, CalloutData> data;
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::size_t> heading;  // innermost open heading when the block started
  std::optional<std::size_t> parent;   // innermost open block (quotation, callout or list) holding it
};

struct BlockIdEntry {
  std::optional<std::size_t> block;
  std::string id;
  std::size_t marker_start = 0;
  std::size_t marker_end = 0;
  bool marker_only = false;
};

struct BlockStructure {
  std::vector<NoteHeading> headings;
  std::vector<NoteBlock> blocks;
  std::vector<BlockIdEntry> block_ids;
  std::vector<Span> comment_ranges;
  std::vector<Span> code_spans;  // inline code, backquotes included
  // Link reference definitions ("[x]: #anchor") that open a paragraph, which the reader takes off its text
  // while its span still covers them; definitions standing alone lie in no block at all.
  std::vector<Span> definitions;
  std::vector<std::string> warnings;
};

// Lists nested deeper than this are kept as prose: the outline of one item holds the outline of its sublists,
// and a hostile line of a million "- " would otherwise nest a million records.
inline constexpr std::size_t kMaxListNesting = 64;

// Parses a body as CommonMark with the table extension. Never fails.
BlockStructure parse_note_blocks(std::string_view body, const VaultPatterns& patterns);

// Sections from the headings (sorted by start): section ends, heading paths, and each block's heading.
void assign_sections(BlockStructure& structure, std::size_t body_length);

// The start and end of every item of a list, nested items included, added to `offsets`.
void list_item_bounds(const ListData& list, std::vector<std::size_t>& offsets);

// The label that a link target stands for, "Concept" when the map does not name it.
std::string label_for_target(const std::map<std::string, std::string>& labels, const std::string& name);

// The n-th use of a key (n >= 2) becomes "key~n"; the flag says whether the key was changed.
std::pair<std::string, bool> unique_key_with_tilde(std::map<std::string, std::size_t>& counts, const std::string& key);

}  // namespace vantrel::ingest::vault

/*
 * Finds the code symbols that documents name and links each document to them with MENTIONS edges.
 * An index of the graph's symbols is built once; each text is then scanned according to its
 * format, and each mention is looked up first as a full id and then, where its form allows, by its
 * last segment. A name that stays ambiguous gives no edge. Mentions are views into the document
 * texts and targets are views into the index, so both must stay unchanged until the pairs are
 * copied into the batch.
 */
#include "docs/doc_mentions.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "hashing/flat_hash.hpp"
#include <re2/re2.h>

#include "builder/shared/text_pieces.hpp"
#include "docs/doc_edges.hpp"
#include "docs/doc_text.hpp"
#include "docs/symbol_nodes.hpp"
#include "parsers/shared/utf8.hpp"
#include "text/ascii_case.hpp"

namespace vantrel::ingest::docs {
namespace {

// The order matters: when nodes of two labels share an id, the label listed first is the one
// recorded for it.
constexpr std::array<std::string_view, 7> kMentionLabels = {"Function", "Class",     "Struct",  "Enum",
                                                            "Trait",    "Interface", "Constant"};
// Nodes with these labels count as owners, which decides whether a symbol is a member or a free
// symbol.
constexpr std::array<std::string_view, 5> kOwnerLabels = {"Class", "Struct", "Enum", "Trait", "Interface"};

// Must be written in lower case, because a role is lowered before it is compared.
constexpr std::array<std::string_view, 12> kSymbolRoles = {"obj",  "exc",   "func",  "meth",   "attr",   "data",
                                                           "type", "class", "const", "method", "member", "function"};

// Names too common to single out a symbol, compared lower-cased with the last segment of a mention.
constexpr std::array<std::string_view, 52> kIgnoredNames = {
    "build",  "new",    "get",   "set",    "run",    "main",   "test",   "init",   "default", "from",  "into",
    "len",    "name",   "id",    "value",  "type",   "self",   "str",    "ok",     "err",     "none",  "some",
    "string", "result", "error", "config", "data",   "node",   "graph",  "list",   "map",     "key",   "item",
    "args",   "path",   "file",  "add",    "remove", "update", "create", "delete", "read",    "write", "open",
    "close",  "start",  "stop",  "next",   "iter",   "size",   "count",  "index"};

struct MentionPatterns {
  re2::RE2 inline_code{"`([^`\\n]+)`"};
  // Takes the leading identifiers joined by "::" or "." and stops at anything else, so
  // "Store.open(path)" gives "Store.open".
  re2::RE2 symbol_prefix{"^[A-Za-z_][A-Za-z0-9_]*(?:(?:::|\\.)[A-Za-z_][A-Za-z0-9_]*)*"};
  // Requires at least one "::", so ordinary words and dotted text in a sentence do not match.
  re2::RE2 qualified_path{"[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)+"};
  re2::RE2 inline_literal{"``([^`]+)``"};
  re2::RE2 role{":([a-zA-Z][a-zA-Z0-9_:+-]*):`([^`]+)`"};
};

const MentionPatterns& mention_patterns() {
  static const MentionPatterns compiled;
  return compiled;
}

struct MentionTarget {
  std::string id;
  std::string_view label;
  bool is_member = false;
};

// One map answers full ids; the other keeps all symbols with the same title, so that a lookup can
// see when a name is ambiguous.
struct MentionIndex {
  hashing::FlatHashMap<std::string, std::string_view> label_by_id;
  hashing::FlatHashMap<std::string, std::vector<MentionTarget>> symbols_by_name;
};

// The text points into the document. When by_name is false, the mention counts only if it is
// exactly a symbol's id.
struct DocMention {
  std::string_view text;
  bool by_name = false;
};

// Where a member's owner ends: the later of the last '.' and the last "::".
std::size_t owner_end(std::string_view id) {
  // In "pkg.mod.Store::open" the last dot is at 7 and the last "::" at 13, so the owner ends at 13
  // and is "pkg.mod.Store". The result is npos when the id has neither separator.
  const std::size_t dot = id.rfind('.');
  const std::size_t colons = id.rfind("::");
  if (dot == std::string_view::npos) return colons;
  if (colons == std::string_view::npos) return dot;
  return dot > colons ? dot : colons;
}

MentionIndex build_index(const tessel::graph::dir_graph::DirGraph& graph) {
  // The ids of all owner types are collected before any symbol is indexed, since a member may be
  // visited before its type.
  hashing::FlatHashSet<std::string> type_ids;
  for (const std::string_view label : kOwnerLabels) {
    for_each_symbol_node(graph, label, [&](const std::string& id, const std::string*) { type_ids.insert(id); });
  }
  MentionIndex index;
  for (const std::string_view label : kMentionLabels) {
    for_each_symbol_node(graph, label, [&](const std::string& id, const std::string* title) {
      index.label_by_id.try_emplace(id, label);
      // A symbol without a title can still be found by its id.
      if (title == nullptr || title->empty()) return;
      // "shop::Cart::total" is a member if "shop::Cart" is the id of a type; "shop::total" is a
      // free symbol if no type has the id "shop".
      const std::size_t end = owner_end(id);
      const bool is_member =
          end != std::string_view::npos && type_ids.contains(lookup_key(std::string_view(id).substr(0, end)));
      index.symbols_by_name[*title].push_back(MentionTarget{id, label, is_member});
    });
  }
  return index;
}

// Returns a view into the given text, or nothing when the text does not start with an identifier,
// as with "--verbose".
std::optional<std::string_view> symbol_prefix(std::string_view text) {
  re2::StringPiece match;
  if (!mention_patterns().symbol_prefix.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                                      re2::RE2::ANCHOR_START, &match, 1)) {
    return std::nullopt;
  }
  return std::string_view(match.data(), match.size());
}

bool is_symbol_role(std::string_view role) {
  // Only the part after the last colon counts, so "py:func" is treated like "func".
  const std::size_t colon = role.rfind(':');
  if (colon != std::string_view::npos) role = role.substr(colon + 1);
  const std::string lowered = tessel::text::ascii_lowered(role);
  return std::ranges::find(kSymbolRoles, std::string_view(lowered)) != kSymbolRoles.end();
}

void scan_rst(std::string_view text, std::vector<DocMention>& mentions) {
  for_each_match(mention_patterns().role, text, [&](std::span<const std::string_view> groups) {
    if (!is_symbol_role(groups[1])) return;
    // Leading '~' marks only affect how a reference is displayed and would keep the pattern from
    // matching at the start, so they are removed: "~shop.Cart.total" becomes "shop.Cart.total".
    std::string_view target = trim_unicode_space(explicit_reference_target(groups[2]));
    while (target.starts_with('~')) target.remove_prefix(1);
    if (auto path = symbol_prefix(trim_unicode_space(target))) mentions.push_back({*path, true});
  });
  for_each_match(mention_patterns().inline_literal, text, [&](std::span<const std::string_view> groups) {
    if (auto path = symbol_prefix(groups[1])) mentions.push_back({*path, true});
  });
}

void scan_markdown(std::string_view text, std::vector<DocMention>& mentions) {
  for_each_unfenced_line(text, [&](std::string_view line) {
    for_each_match(mention_patterns().inline_code, line, [&](std::span<const std::string_view> groups) {
      if (auto path = symbol_prefix(groups[1])) mentions.push_back({*path, true});
    });
    // This also matches paths inside inline code, so one mention may be recorded twice; the target
    // set merges the two.
    for_each_match(mention_patterns().qualified_path, line, [&](std::span<const std::string_view> groups) {
      mentions.push_back({groups[0], false});
    });
  });
}

// Applies only to lookup by name. A mention that equals a symbol's id is linked before this test
// is reached, even if it is short or common.
bool never_resolved_by_name(std::string_view last) {
  if (last.size() < 3 || last.starts_with('_')) return true;
  const std::string lowered = tessel::text::ascii_lowered(last);
  return std::ranges::find(kIgnoredNames, std::string_view(lowered)) != kIgnoredNames.end();
}

// Compares whole segments and ignores which separator was used, so "Cart.total" fits
// "shop::Cart::total" but not "shop::MyCart::total". The size check keeps the iterator from moving
// before the start.
bool ends_with_segments(std::string_view id, std::span<const std::string_view> segments) {
  const std::vector<std::string_view> own = split_symbol_path(id);
  if (own.size() < segments.size()) return false;
  return std::equal(segments.begin(), segments.end(), own.end() - static_cast<std::ptrdiff_t>(segments.size()));
}

// The returned pointer refers to an entry of the index and is valid only while the index stays
// unchanged.
const MentionTarget* resolve_by_name(const MentionIndex& index, std::string_view text) {
  const std::vector<std::string_view> segments = split_symbol_path(text);
  if (segments.empty() || never_resolved_by_name(segments.back())) return nullptr;
  const auto found = index.symbols_by_name.find(lookup_key(segments.back()));
  if (found == index.symbols_by_name.end()) return nullptr;
  const std::vector<MentionTarget>& candidates = found->second;
  if (segments.size() >= 2) {
    const MentionTarget* only = nullptr;
    std::size_t matching = 0;
    for (const MentionTarget& candidate : candidates) {
      if (ends_with_segments(candidate.id, segments)) {
        only = &candidate;
        ++matching;
      }
    }
    // A qualified mention is settled when exactly one candidate's id ends with its segments.
    if (matching == 1) return only;
    // If the qualifier fits no id but the name has a single candidate, that one is taken, so
    // "cart.checkout" finds the only "checkout". With several candidates the rule for bare names
    // below decides.
    if (candidates.size() == 1) return &candidates.front();
  }
  // A bare name stands for the one free symbol of that name; members need their owner spelled out.
  const MentionTarget* free_symbol = nullptr;
  for (const MentionTarget& candidate : candidates) {
    if (candidate.is_member) continue;
    // A second free symbol makes the name ambiguous, so none is chosen. The result is also null
    // when all candidates are members.
    if (free_symbol != nullptr) return nullptr;
    free_symbol = &candidate;
  }
  return free_symbol;
}

}  // namespace

std::vector<std::string_view> split_symbol_path(std::string_view text) {
  std::vector<std::string_view> segments;
  // Both separators may be mixed: "shop::Cart.total" gives "shop", "Cart" and "total".
  for (const std::string_view piece : split_all(text, "::")) {
    for (const std::string_view segment : split_all(piece, ".")) segments.push_back(segment);
  }
  return segments;
}

std::expected<std::uint64_t, std::string> link_doc_mentions(tessel::graph::dir_graph::DirGraph& graph,
                                                            std::span<const DocRecord> documents) {
  const MentionIndex index = build_index(graph);
  // A graph without symbols ends the work before any text is scanned.
  if (index.label_by_id.empty()) return 0;
  DocEdgeBatch batch;
  std::vector<DocMention> mentions;
  for (const DocRecord& document : documents) {
    mentions.clear();
    if (document.format == DocFormat::Rst) {
      scan_rst(document.text, mentions);
    } else {
      scan_markdown(document.text, mentions);
    }
    // Ordered by id, then label: the edges come out in an order that does not depend on hashing.
    std::set<std::pair<std::string_view, std::string_view>> targets;
    for (const DocMention& mention : mentions) {
      // A full id takes precedence over any lookup by name.
      if (const auto exact = index.label_by_id.find(lookup_key(mention.text)); exact != index.label_by_id.end()) {
        targets.emplace(exact->first, exact->second);
        continue;
      }
      // A path found in running text that is not an exact id is dropped here.
      if (!mention.by_name) continue;
      if (const MentionTarget* target = resolve_by_name(index, mention.text))
        targets.emplace(target->id, target->label);
    }
    for (const auto& [id, label] : targets) {
      // The label is part of the key because one edge table can hold only one target type.
      batch[DocEdgeKey{"Doc", std::string(label), "MENTIONS"}].emplace_back(document.id, std::string(id));
    }
  }
  return add_doc_edges(graph, std::move(batch));
}

}  // namespace vantrel::ingest::docs

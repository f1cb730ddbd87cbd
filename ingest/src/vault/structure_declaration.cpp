/*
 * Turns the value of the `structure` key into a StructureSection, or into the text of the first
 * fault met. read_structure_section checks the top-level names, then sends the groups in a fixed
 * order through read_group, one reader per group. A reader of a mapping checks its key names,
 * starts from a rule whose member initialisers hold the defaults and overwrites only what the
 * mapping states. Faults travel upwards as the error side of std::expected, worded with the dotted
 * path of the key. Nothing is kept between calls; what the readers share are the constant tables
 * of accepted and refused names.
 */
#include "vault/structure_declaration.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "datatypes/prop_map.hpp"
#include "vault/declaration_values.hpp"
#include "vault/link_extraction.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

using Keys = std::span<const std::string_view>;

// These names are both the test and the list printed in the "unknown key" message, in this order.
// A new group needs its name here as well as a read_group call in read_structure_section: without
// the name, a declaration that uses it is refused before any group is read.
constexpr std::array<std::string_view, 9> kStructureKeys = {"sections",      "chunks", "callouts",
                                                            "code_fences",   "ordered_lists", "tables",
                                                            "key_from_heading", "inherit", "embed_text"};
constexpr std::array<std::string_view, 4> kSectionsKeys = {"label", "edge", "parent", "next"};
constexpr std::array<std::string_view, 5> kChunksKeys = {"label", "edge", "next", "max_words", "max_chars"};
constexpr std::array<std::string_view, 2> kCalloutsKeys = {"label", "edge"};
constexpr std::array<std::string_view, 3> kCodeFencesKeys = {"label", "edge", "langs"};
constexpr std::array<std::string_view, 6> kOrderedListsKeys = {"label", "container",     "edge",
                                                               "next",  "under_heading", "min_items"};
// Accepted inside each rule of the `tables` list; the value of `tables` itself is a list and has
// no keys.
constexpr std::array<std::string_view, 5> kTableKeys = {"under_heading", "label", "key_column", "edge", "edges"};
constexpr std::array<std::string_view, 4> kKeyFromHeadingKeys = {"label", "when_matches", "property", "under_label"};

// read_inherit tests a name against these first and against kDerivedNodeProperties second, with a
// different reason in the message for each table.
constexpr std::array<std::string_view, 5> kReservedFrontMatterKeys = {"id", "type", "aliases", "parent", "kg_skip"};
// Names that nodes made from a note's structure fill in themselves. A new property of such a node
// belongs here too, or `inherit` would accept a front-matter key that collides with it.
constexpr std::array<std::string_view, 16> kDerivedNodeProperties = {
    "text",  "tags",  "path",    "kind",    "fold",      "lang",      "code",       "title",
    "level", "ordinal", "note_id", "caption", "signature", "section_id", "chunk_hash", "step_count"};
// What may stand between braces in `embed_text`; the refusal message prints the names in this
// order.
constexpr std::array<std::string_view, 5> kEmbedPlaceholders = {"title", "section_title", "heading_path", "text", "id"};

// The default for `when_matches`: a dotted name with no spaces, then optional parentheses and an
// optional arrow part. "pkg.mod.fn(x) → int" matches as "pkg.mod", ".", "fn", "(x)", " → int";
// "Overview" fails for want of a dot. "v1.2" matches as well, which is the kind of accident that
// makes `under_label` mandatory.
constexpr std::string_view kSymbolHeading = R"(^[\w.]+\.[\w]+(\(.*\))?(\s*→.*)?$)";

using Read = std::expected<void, std::string>;

bool holds(Keys keys, std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Reports the first key, in the map's own order, that is not in `accepted`. Values are not looked
// at, so a misspelt key is refused even when its value is null.
Read check_known_keys(const PropMap& map, std::string_view path, Keys accepted) {
  for (const auto& [key, value] : map) {
    if (!holds(accepted, key)) {
      return std::unexpected("unknown key `" + std::string(path) + "." + key + "`; accepts " + join_texts(accepted));
    }
  }
  return {};
}

// A rule group's mapping; a present null group is an empty mapping, so it takes every default.
std::expected<PropMap, std::string> require_mapping(const Value& value, std::string_view path) {
  if (value.is_null()) return PropMap{};
  if (!value.is(ValueKind::Map)) {
    return std::unexpected("`" + std::string(path) + "` must be a mapping, not " + value_kind_phrase(value));
  }
  return value.as_map();
}

// Treats a key set to null like a key left out, so `label:` with nothing after it keeps the
// default. The pointer refers into `map` and lives no longer than it does.
const Value* present(const PropMap& map, std::string_view key) {
  const Value* value = map.get(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

std::string field_path(std::string_view path, std::string_view field) {
  return std::string(path) + "." + std::string(field);
}

// Has three outcomes that callers must tell apart: an error, a success holding no text (absent or
// null), and a success holding a non-empty text. Hence the two tests at the call sites, first on
// the expected and then on the optional inside it.
std::expected<std::optional<std::string>, std::string> read_optional_text(const PropMap& map, std::string_view path,
                                                                         std::string_view field) {
  const Value* value = present(map, field);
  if (value == nullptr) return std::nullopt;
  if (!value->is(ValueKind::String)) {
    return std::unexpected("`" + field_path(path, field) + "` must be a string, not " + value_kind_phrase(*value));
  }
  if (value->as_string().empty()) return std::unexpected("`" + field_path(path, field) + "` must not be empty");
  return value->as_string();
}

// Writes `out` only when a text is stated, so the caller must pass a field that already holds its
// default.
Read read_text_with_default(const PropMap& map, std::string_view path, std::string_view field, std::string& out) {
  auto text = read_optional_text(map, path, field);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text) out = std::move(**text);
  return {};
}

// Leaves `out` at its default when the key is absent or null. Only an integer value is taken:
// 650.0 is refused for its kind before its size is looked at. `max_words: 0` is refused with
// "`structure.chunks.max_words: 0` must be a positive integer", so a limit stored here is at least
// 1.
Read read_positive_limit(const PropMap& map, std::string_view path, std::string_view field, std::int64_t& out) {
  const Value* value = present(map, field);
  if (value == nullptr) return {};
  if (!value->is(ValueKind::Int64)) {
    return std::unexpected("`" + field_path(path, field) + "` must be an integer, not " + value_kind_phrase(*value));
  }
  if (value->as_int64() <= 0) {
    return std::unexpected("`" + field_path(path, field) + ": " + std::to_string(value->as_int64()) +
                           "` must be a positive integer; a limit of zero would make every block its own chunk");
  }
  out = value->as_int64();
  return {};
}

std::expected<DeclaredRegex, std::string> compile_declared_regex(std::string_view path, std::string_view pattern) {
  RE2::Options options;
  // RE2 logs a pattern it cannot compile unless told otherwise; the fault is already returned to
  // the caller as text.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!compiled->ok()) {
    return std::unexpected("`" + std::string(path) + "` is not a regular expression: " + compiled->error());
  }
  // The source text is copied beside the compiled form, since `pattern` is only a view into the
  // declaration. Copies of the rule share one RE2 object through the shared pointer instead of
  // compiling again.
  return DeclaredRegex{std::string(pattern), std::move(compiled)};
}

// Takes the whole dotted path, unlike read_optional_text, because the same path is handed on to
// compile_declared_regex for its own message. As there, a success without a value means the key
// was absent or null, and the caller decides whether that is allowed.
std::expected<std::optional<DeclaredRegex>, std::string> read_optional_regex(const PropMap& map, std::string_view field,
                                                                             std::string_view full_path) {
  const Value* value = present(map, field);
  if (value == nullptr) return std::nullopt;
  if (!value->is(ValueKind::String)) {
    return std::unexpected("`" + std::string(full_path) + "` must be a string, not " + value_kind_phrase(*value));
  }
  auto compiled = compile_declared_regex(full_path, value->as_string());
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return std::move(*compiled);
}

// Opens a rule group: its mapping with only accepted keys.
std::expected<PropMap, std::string> open_group(const Value& value, std::string_view path, Keys accepted) {
  auto map = require_mapping(value, path);
  if (!map) return map;
  // Names are checked before the caller reads any field, so a misspelt key is reported ahead of a
  // bad value elsewhere in the group.
  if (auto known = check_known_keys(*map, path, accepted); !known) return std::unexpected(std::move(known.error()));
  return map;
}

// Reads each named text field of a group in order, stopping at the first fault.
Read read_texts(const PropMap& map, std::string_view path,
                std::initializer_list<std::pair<std::string_view, std::string*>> fields) {
  // The pointers lead into the caller's rule. Fields before the faulty one have been overwritten
  // by then, which does no harm because callers drop the rule on an error.
  for (const auto& [name, out] : fields) {
    if (auto read = read_text_with_default(map, path, name, *out); !read) return read;
  }
  return {};
}

std::expected<SectionsRule, std::string> read_sections(const Value& value) {
  constexpr std::string_view path = "structure.sections";
  auto map = open_group(value, path, kSectionsKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  // The defaults come from the member initialisers of the rule, so an empty mapping yields a
  // complete rule with "Section", "HAS_SECTION" and the rest.
  SectionsRule rule;
  auto read =
      read_texts(*map, path, {{"label", &rule.label}, {"edge", &rule.edge}, {"parent", &rule.parent}, {"next", &rule.next}});
  if (!read) return std::unexpected(std::move(read.error()));
  return rule;
}

std::expected<ChunksRule, std::string> read_chunks(const Value& value) {
  constexpr std::string_view path = "structure.chunks";
  auto map = open_group(value, path, kChunksKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  ChunksRule rule;
  if (auto read = read_texts(*map, path, {{"label", &rule.label}, {"edge", &rule.edge}, {"next", &rule.next}}); !read)
    return std::unexpected(std::move(read.error()));
  // The two limits are independent: a group that states only `max_words: 200` keeps 6000 for
  // `max_chars`.
  if (auto read = read_positive_limit(*map, path, "max_words", rule.max_words); !read)
    return std::unexpected(std::move(read.error()));
  if (auto read = read_positive_limit(*map, path, "max_chars", rule.max_chars); !read)
    return std::unexpected(std::move(read.error()));
  return rule;
}

std::expected<CalloutsRule, std::string> read_callouts(const Value& value) {
  constexpr std::string_view path = "structure.callouts";
  auto map = open_group(value, path, kCalloutsKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  CalloutsRule rule;
  if (auto read = read_texts(*map, path, {{"label", &rule.label}, {"edge", &rule.edge}}); !read)
    return std::unexpected(std::move(read.error()));
  return rule;
}

// A list whose elements are all strings, or the phrase of the value or of its first element that is not one.
std::expected<std::vector<std::string>, std::string> string_list(const Value& value) {
  // The error is just the kind phrase, not a sentence; each caller adds the path of its own key in
  // front. An empty list passes and gives an empty vector.
  if (!value.is(ValueKind::List)) return std::unexpected(value_kind_phrase(value));
  std::vector<std::string> out;
  for (const Value& item : value.as_list()) {
    if (!item.is(ValueKind::String)) return std::unexpected(value_kind_phrase(item));
    out.push_back(item.as_string());
  }
  return out;
}

std::expected<CodeFencesRule, std::string> read_code_fences(const Value& value) {
  constexpr std::string_view path = "structure.code_fences";
  auto map = open_group(value, path, kCodeFencesKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  CodeFencesRule rule;
  if (auto read = read_texts(*map, path, {{"label", &rule.label}, {"edge", &rule.edge}}); !read)
    return std::unexpected(std::move(read.error()));
  // An absent or null `langs` leaves the optional without a value, which stands for every
  // language. `langs: []` is different: it stores a list that has no names in it.
  if (const Value* langs = present(*map, "langs")) {
    auto names = string_list(*langs);
    if (!names) return std::unexpected("`structure.code_fences.langs` must be a list of strings, not " + names.error());
    // Lower-cased once here, so "Python" is stored as "python"; code that looks a language up in
    // this list must lower-case its side too.
    for (std::string& name : *names) name = lower_unicode(name);
    rule.langs = std::move(*names);
  }
  return rule;
}

std::expected<OrderedListsRule, std::string> read_ordered_lists(const Value& value) {
  constexpr std::string_view path = "structure.ordered_lists";
  auto map = open_group(value, path, kOrderedListsKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  OrderedListsRule rule;
  auto texts = read_texts(*map, path,
                          {{"label", &rule.label}, {"container", &rule.container}, {"edge", &rule.edge}, {"next", &rule.next}});
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto heading = read_optional_regex(*map, "under_heading", "structure.ordered_lists.under_heading");
  if (!heading) return std::unexpected(std::move(heading.error()));
  // Stays without a value when no heading is declared; unlike a table rule, an ordered-list rule
  // does not need one.
  rule.under_heading = std::move(*heading);
  if (auto read = read_positive_limit(*map, path, "min_items", rule.min_items); !read)
    return std::unexpected(std::move(read.error()));
  return rule;
}

// A table rule's `label` or `edge`: none when absent or null; never empty.
std::expected<std::optional<std::string>, std::string> table_text(const PropMap& map, std::string_view field) {
  const Value* value = present(map, field);
  if (value == nullptr) return std::nullopt;
  const std::string path = field_path("structure.tables", field);
  if (!value->is(ValueKind::String)) return std::unexpected("`" + path + "` must be a string, not " + value_kind_phrase(*value));
  if (value->as_string().empty()) return std::unexpected("`" + path + "` must not be empty");
  return value->as_string();
}

std::expected<TableRule, std::string> read_table_rule(const Value& value) {
  constexpr std::string_view path = "structure.tables";
  // open_group is not used here because it reads null as an empty mapping. A null item in the list
  // is refused as the wrong kind instead of being taken for a rule with no keys.
  if (!value.is(ValueKind::Map)) {
    return std::unexpected("`" + std::string(path) + "` must be a list of rules, not a list of " + value_kind_phrase(value));
  }
  const PropMap& map = value.as_map();
  if (auto known = check_known_keys(map, path, kTableKeys); !known) return std::unexpected(std::move(known.error()));
  TableRule rule;
  // Read before `label` and `edge`, because which of those two are required or forbidden depends
  // on it.
  if (const Value* edges = present(map, "edges")) {
    if (!edges->is(ValueKind::Boolean)) {
      return std::unexpected("`structure.tables.edges` must be true or false, not " + value_kind_phrase(*edges));
    }
    rule.edges = edges->as_boolean();
  }
  auto heading = read_optional_regex(map, "under_heading", "structure.tables.under_heading");
  if (!heading) return std::unexpected(std::move(heading.error()));
  // Absent and null both end here: a table rule has no default heading, and rule.under_heading is
  // a plain DeclaredRegex that must hold a compiled expression.
  if (!*heading) {
    return std::unexpected("`structure.tables` needs an `under_heading:` naming the heading its tables sit under");
  }
  rule.under_heading = std::move(**heading);
  auto label = table_text(map, "label");
  if (!label) return std::unexpected(std::move(label.error()));
  // Two shapes of rule get past this check and the next one. Rows as nodes need a `label`, with
  // `edge` optional; rows as edges need `edges: true` and an `edge`, without a `label`. `edges:
  // true` alone, or an `edge` alone, fails the second check.
  if (*label && rule.edges) {
    return std::unexpected(
        "`structure.tables.label` cannot be set with `edges: true`: a row of an edge table states an edge, not a node");
  }
  auto edge = table_text(map, "edge");
  if (!edge) return std::unexpected(std::move(edge.error()));
  if (!*label && !(rule.edges && *edge)) {
    return std::unexpected("`structure.tables` needs a `label:` for the row nodes, or `edges: true` and an `edge:`");
  }
  rule.label = std::move(*label);
  // Reading *rule.label is sound only because of the check above: without an `edge`, a rule gets
  // this far only if it has a label. The line must also stay after the assignment to rule.label,
  // since *label has been moved from by then.
  rule.edge = *edge ? std::move(**edge) : "HAS_" + upper_snake_name(*rule.label);
  auto key_column = read_optional_text(map, path, "key_column");
  if (!key_column) return std::unexpected(std::move(key_column.error()));
  rule.key_column = std::move(*key_column);
  return rule;
}

std::expected<std::vector<TableRule>, std::string> read_tables(const Value& value) {
  if (!value.is(ValueKind::List)) {
    return std::unexpected("`structure.tables` must be a list of rules, not " + value_kind_phrase(value));
  }
  std::vector<TableRule> rules;
  // The rules keep their declared order, and duplicates are kept. One faulty rule refuses the
  // whole list, and the message names the key but not the rule's position.
  for (const Value& item : value.as_list()) {
    auto rule = read_table_rule(item);
    if (!rule) return std::unexpected(std::move(rule.error()));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

std::expected<KeyFromHeadingRule, std::string> read_key_from_heading(const Value& value) {
  constexpr std::string_view path = "structure.key_from_heading";
  auto map = open_group(value, path, kKeyFromHeadingKeys);
  if (!map) return std::unexpected(std::move(map.error()));
  KeyFromHeadingRule rule;
  auto under_label = read_optional_text(*map, path, "under_label");
  if (!under_label) return std::unexpected(std::move(under_label.error()));
  // The one field of this group without a default. A null group therefore fails here, although
  // null opens it as an empty mapping.
  if (!*under_label) {
    return std::unexpected(
        "`structure.key_from_heading` needs an `under_label:`: the shape of a symbol name is cheap to match by "
        "accident, so the rule is restricted to the notes that hold symbols");
  }
  rule.under_label = std::move(**under_label);
  auto when = read_optional_regex(*map, "when_matches", "structure.key_from_heading.when_matches");
  if (!when) return std::unexpected(std::move(when.error()));
  if (*when) {
    rule.when_matches = std::move(**when);
  } else {
    // The built-in pattern takes the same route as a declared one, so rule.when_matches holds a
    // compiled expression whichever branch ran.
    auto standard = compile_declared_regex("structure.key_from_heading.when_matches", kSymbolHeading);
    if (!standard) return std::unexpected(std::move(standard.error()));
    rule.when_matches = std::move(*standard);
  }
  if (auto read = read_texts(*map, path, {{"label", &rule.label}, {"property", &rule.property}}); !read)
    return std::unexpected(std::move(read.error()));
  return rule;
}

std::expected<std::vector<std::string>, std::string> read_inherit(const Value& value) {
  // A null `inherit` is refused here, since null is not a list; leaving the key out gives the
  // empty vector of StructureSection.
  auto names = string_list(value);
  if (!names) return std::unexpected("`structure.inherit` must be a list of strings, not " + names.error());
  for (const std::string& name : *names) {
    // Names are compared exactly as written and the first refused one ends the reading. For
    // `[status, title]`, "status" is in neither table and passes, then "title" is found among the
    // derived properties and the whole list is refused.
    if (holds(kReservedFrontMatterKeys, name)) {
      return std::unexpected("`structure.inherit: [" + name + "]` names a reserved frontmatter key (VAULT.md §4.1)");
    }
    if (holds(kDerivedNodeProperties, name)) {
      return std::unexpected("`structure.inherit: [" + name +
                             "]` names a property a derived node defines itself; inheriting it would overwrite the "
                             "structure the note was read from");
    }
  }
  return names;
}

// ASCII letters and the underscore only; digits may follow but not lead, so "{1}" stays literal
// text.
bool placeholder_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool placeholder_char(char c) { return placeholder_start(c) || (c >= '0' && c <= '9'); }

std::expected<std::string, std::string> read_embed_text(const Value& value) {
  if (!value.is(ValueKind::String)) {
    return std::unexpected("`structure.embed_text` must be a string, not " + value_kind_phrase(value));
  }
  // Checks the template without filling it in; the text is returned unchanged, braces included.
  // "{title}: {text}" passes, "{heading}" is refused, and "{ title }" passes as literal text
  // because a space follows the brace.
  const std::string& text = value.as_string();
  // A placeholder is "{name}" with an identifier name; any other brace is literal text.
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    if (end >= text.size() || !placeholder_start(text[end])) continue;
    while (end < text.size() && placeholder_char(text[end])) ++end;
    // Gives up on this brace only: the search resumes one character after it, not at `end`. In
    // "{a{title}" the first brace fails at the second one, which is then tried on its own and
    // found to open "title".
    if (end >= text.size() || text[end] != '}') continue;
    const std::string_view name = std::string_view(text).substr(open + 1, end - open - 1);
    // An identifier in braces that is not in the table is refused instead of being left as literal
    // text, so a misspelt placeholder shows up when the declaration is read.
    if (!holds(kEmbedPlaceholders, name)) {
      std::string allowed;
      for (std::string_view placeholder : kEmbedPlaceholders) {
        if (!allowed.empty()) allowed += ", ";
        allowed += "{" + std::string(placeholder) + "}";
      }
      return std::unexpected("`structure.embed_text` uses `{" + std::string(name) +
                             "}`, which is not a placeholder this format names; use " + allowed);
    }
  }
  return text;
}

// Stores a group read by `reader` when the key is present; the first fault ends the reading.
template <typename Out, typename Reader>
Read read_group(const PropMap& map, std::string_view key, Out& out, Reader reader) {
  // Uses get and not present, so that a key set to null still reaches its reader. `sections:` with
  // no value thus declares the group with all its defaults, while leaving the key out declares no
  // sections at all.
  const Value* value = map.get(key);
  if (value == nullptr) return {};
  auto read = reader(*value);
  if (!read) return std::unexpected(std::move(read.error()));
  // Reached only on success, so `out` keeps its initial value when the reader fails.
  out = std::move(*read);
  return {};
}

}  // namespace

std::expected<StructureSection, std::string> read_structure_section(const Value& value) {
  StructureSection section;
  if (value.is_null()) return section;
  if (!value.is(ValueKind::Map)) {
    return std::unexpected("`structure` must be a mapping, not " + value_kind_phrase(value));
  }
  const PropMap& map = value.as_map();
  // Runs over all the keys before any group is read: with both a misspelt `chunk:` and a faulty
  // `sections: 5`, the unknown key is the one reported.
  for (const auto& [key, item] : map) {
    if (!holds(kStructureKeys, key)) {
      return std::unexpected("unknown key `structure." + key + "`; this build accepts " + join_texts(kStructureKeys));
    }
  }
  // Each later call runs only while `read` still holds success, so the first fault is kept and not
  // overwritten. With several faulty groups, this order decides which one is reported, not the
  // order in the declaration.
  Read read = read_group(map, "sections", section.sections, read_sections);
  if (read) read = read_group(map, "chunks", section.chunks, read_chunks);
  if (read) read = read_group(map, "callouts", section.callouts, read_callouts);
  if (read) read = read_group(map, "code_fences", section.code_fences, read_code_fences);
  if (read) read = read_group(map, "ordered_lists", section.ordered_lists, read_ordered_lists);
  if (read) read = read_group(map, "tables", section.tables, read_tables);
  if (read) read = read_group(map, "key_from_heading", section.key_from_heading, read_key_from_heading);
  if (read) read = read_group(map, "inherit", section.inherit, read_inherit);
  if (read) read = read_group(map, "embed_text", section.embed_text, read_embed_text);
  if (!read) return std::unexpected(std::move(read.error()));
  return section;
}

}  // namespace vantrel::ingest::vault

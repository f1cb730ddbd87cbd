/*
 * Turns HTML comments of the form `<!-- tessel key: value -->` into changes to a parsed note.
 * Recognition walks the blocks and records each directive with its byte span and block index.
 * Promotion uses that index to find the paragraph after a `heading` directive and adds a heading
 * to the same structure. Application then handles the other keys, adding links or sorted
 * properties and reporting what it refuses in the note's warnings or errors. Blocks must keep
 * their order between recognition and promotion, since the index is the only tie between a
 * directive and its neighbour.
 */
#include "vault/note_directives.hpp"

#include <algorithm>
#include <array>

#include "docs/front_matter.hpp"
#include "parsers/shared/utf8.hpp"
#include "vault/link_extraction.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

// Names a note or a derived node defines itself; a directive may not set them.
constexpr std::array<std::string_view, 23> kReservedKeys = {
    "id",    "text",    "tags",     "path",    "kind",      "fold",      "lang",       "code",
    "type",  "title",   "level",    "parent",  "ordinal",   "note_id",   "caption",    "aliases",
    "kg_skip", "signature", "file_path", "section_id", "chunk_hash", "step_count", "concept_id"};

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A key starts with a letter or "_" and goes on with letters, digits, "-", "." or "_".
bool is_directive_key(std::string_view key) {
  // An empty key fails here, so `<!-- tessel : x -->` is no directive at all, while `<!-- tessel
  // -->` returns earlier in read_directive and is reported later as naming no key.
  if (key.empty()) return false;
  bool first = true;
  // Steps by whole code points, so letters past ASCII count as one character each and `i` never
  // lands inside a sequence.
  for (std::size_t i = 0; i < key.size();) {
    const CodePoint point = code_point_at(key, i);
    i += point.length;
    const char32_t c = point.value;
    const bool ok = first ? (is_ascii_letter(c) || c == '_' || is_alphabetic(c))
                          : (is_ascii_letter(c) || (c >= '0' && c <= '9') || is_alphanumeric(c) || c == '-' ||
                             c == '.' || c == '_');
    if (!ok) return false;
    first = false;
  }
  return true;
}

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && is_white_space(code_point_at(text, 0).value);
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (starts_with_white_space(text)) text.remove_prefix(code_point_at(text, 0).length);
  return text;
}

// The key and value of a comment block's text, when it is a directive.
std::optional<NoteDirective> read_directive(std::string_view block_text) {
  const std::string_view trimmed = trim_unicode_space(block_text);
  // The minimum of 7 is the four bytes of the opener plus the three of the closer. Without it
  // `<!-->` would pass both tests by sharing its dashes, and the size minus 7 below would wrap
  // around.
  if (trimmed.size() < 7 || !trimmed.starts_with("<!--") || !trimmed.ends_with("-->")) return std::nullopt;
  std::string_view inner = trimmed.substr(4, trimmed.size() - 7);
  inner = trim_leading_white_space(inner);
  if (!inner.starts_with("tessel")) return std::nullopt;
  std::string_view rest = inner.substr(6);
  // The word must end here: `tesselate` is left alone, and so is `tessel: x`, where the colon
  // follows directly.
  if (!rest.empty() && !starts_with_white_space(rest)) return std::nullopt;
  rest = trim_unicode_space(rest);
  NoteDirective directive;
  if (rest.empty()) return directive;
  // Only the first colon splits, so `start: 10:30` gives the key `start` and the value `10:30`.
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    directive.key = std::string(rest);
  } else {
    directive.key = std::string(trim_unicode_space(rest.substr(0, colon)));
    directive.value = std::string(trim_unicode_space(rest.substr(colon + 1)));
  }
  // Also turns away prose without a colon: `tessel some remark` has the whole of `some remark` as
  // its key, and the space is not allowed.
  if (!is_directive_key(directive.key)) return std::nullopt;
  return directive;
}

// The targets of a value written as one wiki link, or as a comma list of two or more of them.
std::optional<std::vector<std::string>> written_link_targets(const VaultPatterns& patterns, const std::string& value) {
  // Tried before any splitting, so a single link with a comma in its page name, `[[a, b]]`, is not
  // cut in two.
  if (auto single = wikilink_line_target(patterns, value)) return std::vector<std::string>{std::move(*single)};
  if (value.find(',') == std::string::npos) return std::nullopt;
  std::vector<std::string> targets;
  for (std::size_t start = 0;;) {
    const std::size_t comma = value.find(',', start);
    // For the last piece `comma` is npos, and substr cuts the oversized length down to the end of
    // the value.
    auto target = wikilink_line_target(patterns, trim_unicode_space(std::string_view(value).substr(start, comma - start)));
    // One piece that is no wiki link refuses the whole list, so a value is never taken partly as
    // links and partly as text.
    if (!target) return std::nullopt;
    targets.push_back(std::move(*target));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return targets;
}

// A directive value as a property: YAML scalars and lists keep their kind; a null, a mapping or text that is no
// YAML stays the text as written.
Value property_value(const std::string& value) {
  auto read = docs::parse_yaml_value(value);
  if (!read || read->is_null() || read->is(ValueKind::Map)) return Value::string(value);
  return std::move(*read);
}

}  // namespace

std::vector<NoteDirective> recognise_note_directives(std::string_view body, BlockStructure& structure) {
  std::vector<NoteDirective> directives;
  for (std::size_t i = 0; i < structure.blocks.size(); ++i) {
    const NoteBlock& block = structure.blocks[i];
    if (block.kind != BlockKind::HtmlBlock) continue;
    auto directive = read_directive(body.substr(block.start, block.end - block.start));
    if (!directive) continue;
    directive->start = block.start;
    directive->end = block.end;
    directive->block = i;
    structure.comment_ranges.push_back({block.start, block.end});
    directives.push_back(std::move(*directive));
  }
  return directives;
}

void promote_heading_directives(std::string_view body, const std::vector<NoteDirective>& directives,
                                BlockStructure& structure) {
  // Levels are taken from the headings as they stood before any promotion. Two directives under a
  // level 2 heading therefore both give level 3, not 3 and then 4.
  const std::vector<NoteHeading> before = structure.headings;
  bool promoted = false;
  for (const NoteDirective& directive : directives) {
    if (directive.key != "heading") continue;
    const NoteBlock& comment = structure.blocks[directive.block];
    const std::size_t next = directive.block + 1;
    bool fits = !comment.parent && next < structure.blocks.size() &&
                structure.blocks[next].kind == BlockKind::Paragraph && !structure.blocks[next].parent;
    if (fits) {
      const std::size_t paragraph = structure.blocks[next].start;
      // Being next in the block list is not enough: a heading that starts between the comment and
      // the paragraph also breaks the pair.
      fits = std::ranges::none_of(structure.headings, [&](const NoteHeading& heading) {
        return heading.start >= directive.end && heading.start < paragraph;
      });
    }
    std::string_view line;
    std::size_t line_end = 0;
    if (fits) {
      const NoteBlock& paragraph = structure.blocks[next];
      const std::string_view text = body.substr(paragraph.start, paragraph.end - paragraph.start);
      const std::size_t feed = text.find('\n');
      line_end = paragraph.start + (feed == std::string_view::npos ? text.size() : feed);
      line = trim_unicode_space(body.substr(paragraph.start, line_end - paragraph.start));
      fits = !line.empty();
    }
    if (!fits) {
      structure.warnings.push_back(
          "`<!-- tessel heading -->` is not followed by a paragraph, so there is no line to promote (VAULT.md §5.8)");
      continue;
    }
    NoteBlock& paragraph = structure.blocks[next];
    std::string_view title = line;
    // Bold markers come off the title only when they wrap the whole line: `**Setup**` becomes
    // `Setup`, but `**a** and **b**` stays as written because `**` occurs inside. The size test
    // keeps `****` from giving an empty title.
    if (line.size() > 4 && line.starts_with("**") && line.ends_with("**") &&
        line.substr(2, line.size() - 4).find("**") == std::string_view::npos) {
      title = line.substr(2, line.size() - 4);
    }
    int level = 1;
    // The last earlier heading wins, whatever its level. With none before it the level is 1, and
    // under a level 6 heading it stays 6.
    for (const NoteHeading& heading : before) {
      if (heading.start < paragraph.start) level = std::min(heading.level + 1, 6);
    }
    NoteHeading heading;
    heading.title = std::string(title);
    heading.text = std::string(line);
    heading.start = paragraph.start;
    heading.line_end = line_end;
    heading.content_start = line_end;
    heading.section_end = body.size();
    heading.level = level;
    structure.headings.push_back(std::move(heading));
    // The promoted line leaves the paragraph, so its bytes are not held by both the heading and
    // the block.
    paragraph.start = line_end;
    promoted = true;
  }
  if (!promoted) return;
  // Promoted headings were appended at the end, so position order is restored before sections are
  // assigned from the list.
  std::ranges::stable_sort(structure.headings, {}, &NoteHeading::start);
  assign_sections(structure, body.size());
}

void apply_note_directives(const std::vector<NoteDirective>& directives, const VaultConfig& config,
                           const VaultPatterns& patterns, std::string_view folder, ParsedNote& note, LinkList& links) {
  // Collected across all directives and added to the note's errors, not its warnings, after the
  // loop.
  UniqueTexts path_warnings;
  for (const NoteDirective& directive : directives) {
    const std::string& key = directive.key;
    if (key.empty()) {
      note.warnings.push_back("`<!-- tessel -->` names no key; nothing was recorded (VAULT.md §5.8)");
      continue;
    }
    // Neither key becomes a property or a link; `heading` has its effect in
    // promote_heading_directives.
    if (key == "heading" || key == "chunk") continue;
    if (std::ranges::find(kReservedKeys, key) != kReservedKeys.end() || key == config.body_property) {
      note.errors.push_back("`<!-- tessel " + key + ": … -->` names `" + key +
                            "`, which a note or a derived node defines itself (VAULT.md §4.1, §5.8, §7.1)");
      continue;
    }
    // The copy is needed: value_or returns a temporary string, and a view into it would dangle
    // after this statement.
    const std::string value(trim_unicode_space(directive.value.value_or("")));
    if (value.empty()) {
      note.warnings.push_back("`<!-- tessel " + key + " -->` carries no value, so it states nothing (VAULT.md §5.8)");
      continue;
    }
    // No derived nodes are made from sections in this build, so every directive speaks of the note itself.
    // Link targets as written are tried first; the value is read as YAML only when it is none, and then names
    // links only as a list of wiki links.
    auto targets = written_link_targets(patterns, value);
    // Filled only when the value is not written as links. The order matters because a bare
    // `[[Page]]` is also valid YAML, a list within a list.
    Value read;
    if (!targets) {
      read = property_value(value);
      if (read.is(ValueKind::List)) targets = wikilink_targets(patterns, read);
    }
    if (targets) {
      const std::string rel_type = upper_snake_name(key);
      if (rel_type.empty()) {
        note.warnings.push_back("`<!-- tessel " + key + ": … -->` names no edge type, so its wikilinks state nothing "
                                "(VAULT.md §5.3)");
        continue;
      }
      for (std::string& target : *targets) {
        // The check comes before the target is moved into the link. Bare page names, with no slash
        // and not absolute, skip it.
        if (config.check_link_paths && (target.find('/') != std::string::npos || is_absolute_link_path(target))) {
          check_link_path(path_warnings, target, folder);
        }
        links.add(NoteLink{std::move(target), rel_type, {}, false, false});
      }
      continue;
    }
    Value property = config.coerce_front_matter_date ? coerce_date_value(read) : read;
    // The search relies on the properties being sorted by key, and inserting at the found position
    // keeps them so.
    const auto found = std::ranges::lower_bound(note.properties, key, {}, &std::pair<std::string, Value>::first);
    if (found != note.properties.end() && found->first == key) {
      found->second = std::move(property);
      note.warnings.push_back("`" + key + "` is stated more than once on the same node; the last `<!-- tessel " + key +
                              ": … -->` wins (VAULT.md §5.8)");
    } else {
      note.properties.insert(found, {key, std::move(property)});
    }
  }
  note.errors.insert(note.errors.end(), path_warnings.items.begin(), path_warnings.items.end());
}

}  // namespace vantrel::ingest::vault

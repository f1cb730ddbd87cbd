/*
 * Turns the Markdown text of one note into a ParsedNote, or into NoNote when the configuration
 * says the file is not to be read as one. The front matter is flattened into a sorted map that the
 * steps of parse_note_text eat into: id, type, title and link-valued keys are taken out, and what
 * is left becomes the properties. The body is parsed into a BlockStructure that later passes
 * refine and then share. Its spans, and those of tags and segments, are byte offsets into the
 * body, so masking has to keep the length. Most of the order in parse_note_text matters, because a
 * step sees the map and the structure as earlier steps left them.
 */
#include "vault/note_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/value_text.hpp"
#include "docs/doc_file_read.hpp"
#include "docs/front_matter.hpp"
#include "parsers/shared/utf8.hpp"
#include "vault/link_extraction.hpp"
#include "vault/note_directives.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using FrontMatter = std::map<std::string, Value>;

// Nested mappings become dotted keys ("metadata.type"), at any depth.
void flatten_into(FrontMatter& out, const std::string& key, const Value& value) {
  if (value.is(ValueKind::Map)) {
    // The recursion gives {a: {b: {c: 1}}} the single key "a.b.c". An empty mapping leaves no key
    // at all, since nothing is inserted for the mapping itself.
    for (const auto& [inner, inner_value] : value.as_map()) flatten_into(out, key + "." + inner, inner_value);
    return;
  }
  // A dotted key written out literally and a nested mapping can yield the same name; the one
  // visited last then wins.
  out.insert_or_assign(key, value);
}

// Absent or blank front matter is an empty map and no error, so a caller can't tell the two apart
// from this result. Errors of the reader are reworded into the vault's own phrases, and an
// unfamiliar message passes through as it is.
std::expected<FrontMatter, std::string> parse_front_matter_mapping(std::optional<std::string_view> yaml) {
  FrontMatter out;
  if (!yaml || trim_unicode_space(*yaml).empty()) return out;
  auto parsed = docs::parse_front_matter(*yaml);
  if (!parsed) {
    const std::string& message = parsed.error();
    constexpr std::string_view kNotYaml = "front matter is not valid YAML: ";
    // The detail after the known prefix is kept, so the parser's own explanation still reaches the
    // user.
    if (message.starts_with(kNotYaml)) return std::unexpected("invalid YAML in frontmatter: " + message.substr(kNotYaml.size()));
    if (message == "front matter is not a mapping") return std::unexpected(std::string("frontmatter must be a YAML mapping"));
    return std::unexpected(message);
  }
  for (auto& [key, value] : *parsed) flatten_into(out, key, value);
  return out;
}

// The front-matter reader types a plain YYYY-MM-DD as a date; a dialect without date values keeps the text.
Value undate(const Value& value) {
  if (value.is(ValueKind::DateTime)) return Value::string(tessel::datatypes::format_iso_date(value.as_date()));
  // Lists are rebuilt item by item, nested lists included. Mappings are not entered: those at the
  // top have already been flattened, and one inside a list comes back unchanged.
  if (value.is(ValueKind::List)) {
    Value::List items;
    for (const Value& item : value.as_list()) items.push_back(undate(item));
    return Value::list(std::move(items));
  }
  return value;
}


std::string kind_name(const Value& value) { return std::string(tessel::datatypes::value_kind_name(value.kind())); }

// Gives the part after the last slash: "area/plan" yields "plan", and a key without a slash is
// returned whole. The result is a view into the argument, which must outlive it.
std::string_view file_name_part(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// Answers whether some span of a set covers [a, b), in logarithmic time: the spans by start, and for each the
// largest end among it and those before it. A note of many comments and blocks is then checked in one pass.
class SpanCover {
 public:
  // The running maximum matters when a long span encloses a short one. For [0,10) and [2,4) the
  // starts are 0, 2 and the ends 10, 10, so covers(5, 8) looks at the second entry and still finds
  // 10.
  explicit SpanCover(std::vector<Span> spans) {
    std::ranges::sort(spans, {}, &Span::start);
    starts_.reserve(spans.size());
    ends_.reserve(spans.size());
    for (const Span& span : spans) {
      starts_.push_back(span.start);
      ends_.push_back(ends_.empty() ? span.end : std::max(ends_.back(), span.end));
    }
  }
  // Some span has start <= a and b <= end.
  bool covers(std::size_t a, std::size_t b) const {
    // upper_bound finds the first start beyond a, so the entry before it stands for the spans that
    // start at or before a. One span must do the covering alone: [0,5) and [5,10) together do not
    // cover [3,7).
    const auto after = std::ranges::upper_bound(starts_, a);
    if (after == starts_.begin()) return false;
    return ends_[static_cast<std::size_t>(after - starts_.begin()) - 1] >= b;
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> ends_;
};

// Every `%%` pair outside code blocks.
void find_comment_ranges(std::string_view body, BlockStructure& structure) {
  std::vector<Span> code;
  for (const NoteBlock& block : structure.blocks) {
    // Empty blocks are left out, as they can hold no marker.
    if ((block.kind == BlockKind::FencedCode || block.kind == BlockKind::IndentedCode) && block.start < block.end) {
      code.push_back({block.start, block.end});
    }
  }
  const SpanCover in_code(std::move(code));
  std::size_t at = 0;
  while ((at = body.find("%%", at)) != std::string_view::npos) {
    const std::size_t close = body.find("%%", at + 2);
    // A "%%" with no partner opens no comment, and since none follows it the search ends there.
    if (close == std::string_view::npos) break;
    // The range takes in both markers: in "a %%b%% c" the opening is at 2 and the closing at 5,
    // which gives [2, 7). Ranges are added in ascending order and do not overlap.
    if (!in_code.covers(at, at + 1)) structure.comment_ranges.push_back({at, close + 2});
    at = close + 2;
  }
  if (structure.comment_ranges.empty()) return;
  const std::size_t before = structure.headings.size();
  const SpanCover commented(structure.comment_ranges);
  // A heading goes only when a single comment holds it whole. It must not name sections, give a
  // title or type links later on.
  std::erase_if(structure.headings,
                [&](const NoteHeading& heading) { return commented.covers(heading.start, heading.line_end); });
  // Sections depend on the list of headings, so they are assigned again once that list has shrunk;
  // otherwise the earlier assignment stands.
  if (structure.headings.size() != before) assign_sections(structure, body.size());
}

// Looks for a block id marker in body[start, end) and appends an entry for the given block.
// Without a match nothing is appended and marker_only keeps the caller's value, so the caller sets
// it beforehand. A null marker_only skips that test.
void match_block_id(const VaultPatterns& patterns, std::string_view body, std::size_t start, std::size_t end,
                    std::optional<std::size_t> block, std::vector<BlockIdEntry>& out, bool* marker_only) {
  const std::string_view text = body.substr(start, end - start);
  re2::StringPiece marker, id;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), patterns.block_id(), &marker, &id)) return;
  BlockIdEntry entry;
  entry.block = block;
  entry.id = std::string(id.data(), id.size());
  // The captured piece points into the text itself, so the pointer difference is its offset there;
  // adding start makes it an offset into the body. A marker 12 bytes into a text that starts at
  // 100 gets 112.
  entry.marker_start = start + static_cast<std::size_t>(marker.data() - text.data());
  entry.marker_end = entry.marker_start + marker.size();
  if (marker_only != nullptr) {
    *marker_only = trim_unicode_space(text) == std::string_view(marker.data(), marker.size());
  }
  out.push_back(std::move(entry));
}

// Collects the ids of paragraphs and list items. A marker in a paragraph with other text names
// that paragraph, while a paragraph that is nothing but a marker names an earlier block.
void find_block_ids(std::string_view body, const VaultPatterns& patterns, BlockStructure& structure) {
  std::vector<BlockIdEntry> found;
  for (std::size_t i = 0; i < structure.blocks.size(); ++i) {
    const NoteBlock& block = structure.blocks[i];
    if (block.kind == BlockKind::Paragraph) {
      bool marker_only = false;
      match_block_id(patterns, body, block.start, block.end, i, found, &marker_only);
      // The last entry is changed only if this very paragraph added it, which the comparison with
      // i ensures.
      if (!found.empty() && found.back().block == i && marker_only) {
        found.back().marker_only = true;
        // The link is cleared before the search, so a lone marker with no earlier block in its
        // container ends up with no block instead of naming itself.
        found.back().block.reset();
        // The test decrements after comparing, so the unsigned index runs from i - 1 down to 0
        // without wrapping, and i = 0 skips the loop.
        for (std::size_t j = i; j-- > 0;) {
          if (structure.blocks[j].parent == block.parent && structure.blocks[j].start < block.start) {
            // The nearest earlier block that shares the paragraph's container.
            found.back().block = j;
            break;
          }
        }
      }
    } else if (block.kind == BlockKind::List) {
      // Nested lists are walked with an explicit stack instead of recursion. Entries found at any
      // depth carry the index of the list block the walk began at. The stacked pointers stay valid
      // because the blocks are not changed during the walk.
      std::vector<const ListData*> pending{&std::get<ListData>(block.data)};
      while (!pending.empty()) {
        const ListData* list = pending.back();
        pending.pop_back();
        for (const ListItem& item : list->items) {
          if (item.text) match_block_id(patterns, body, item.text->start, item.text->end, i, found, nullptr);
          for (const ListData& sub : item.sublists) pending.push_back(&sub);
        }
      }
    }
  }
  // The stack takes sublists last first, so entries can be found out of document order; sorting by
  // marker position restores it.
  std::ranges::stable_sort(found, {}, &BlockIdEntry::marker_start);
  structure.block_ids = std::move(found);
}

// Changes A to Z alone. Bytes of multi-byte UTF-8 characters stay as they are, so the length is
// unchanged and letters outside ASCII still compare by case.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Chooses the link type that a section's title implies. A configured heading must equal the whole
// title, ASCII case aside, and takes precedence over the built-in words, which may occur anywhere
// in it. With neither there is no type.
std::optional<std::string> section_rel_type(const VaultConfig& config, const std::string& title) {
  const std::string lowered = lower_ascii(title);
  for (const auto& [key, edge] : config.heading_edges) {
    if (lower_ascii(key) == lowered) return edge;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWords = {{
      {"citation", "CITES"}, {"join", "JOINS_WITH"}, {"reference", "REFERENCES"}, {"related", "RELATED"},
      {"depend", "DEPENDS_ON"}}};
  // The order of the table decides when several words occur: "Related citations" contains both
  // "citation" and "related" and yields CITES.
  for (const auto& [word, type] : kWords) {
    if (lowered.find(word) != std::string::npos) return std::string(type);
  }
  return std::nullopt;
}

// One inline tag with its place in the body: hash is the offset of the '#' character, not a hash
// value, and end is one past the last character. The text leaves out the '#'.
struct TagOccurrence {
  std::string text;
  std::size_t hash = 0;
  std::size_t end = 0;
};

bool is_tag_char(char32_t c) { return c == '-' || c == '/' || c == '_' || is_alphanumeric(c); }

// The inline #tags of one masked segment, line by line, with code spans of the line blanked first.
void scan_tags(std::string_view masked, std::size_t offset, std::vector<TagOccurrence>& out) {
  std::size_t line_start = 0;
  // The bound includes the size itself, so an empty text or an empty last line is still visited.
  // The loop ends because line_start then becomes size + 1.
  while (line_start <= masked.size()) {
    std::size_t line_end = masked.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = masked.size();
    // The line is copied so that code spans can be blanked without touching the caller's text.
    std::string line(masked.substr(line_start, line_end - line_start));
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] != '`') {
        ++i;
        continue;
      }
      std::size_t run_end = i;
      while (run_end < line.size() && line[run_end] == '`') ++run_end;
      const std::size_t run = run_end - i;
      std::size_t close = std::string::npos;
      for (std::size_t j = run_end; j < line.size();) {
        if (line[j] != '`') {
          ++j;
          continue;
        }
        std::size_t k = j;
        while (k < line.size() && line[k] == '`') ++k;
        // A code span closes at a backtick run of the same length as the one that opened it. In
        // "``a`b``" the single backtick is passed over and the final pair closes the span.
        if (k - j == run) {
          close = k;
          break;
        }
        j = k;
      }
      // With no closing run, just the opening backticks are blanked and the text after them is
      // still scanned for tags. Blanking replaces byte for byte, so positions in the line remain
      // valid.
      const std::size_t stop = close == std::string::npos ? run_end : close;
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(i), line.begin() + static_cast<std::ptrdiff_t>(stop), '\0');
      i = stop;
    }
    // The start of a line counts as following white space, so a tag may open it.
    char32_t previous = U'\n';
    for (std::size_t i = 0; i < line.size();) {
      const CodePoint point = code_point_at(line, i);
      if (point.value == U'#' && (i == 0 || is_white_space(previous))) {
        std::size_t end = i + 1;
        bool has_letter = false;
        while (end < line.size()) {
          const CodePoint next = code_point_at(line, end);
          if (!is_tag_char(next.value)) break;
          if (is_alphabetic(next.value)) has_letter = true;
          end += next.length;
        }
        // A tag needs a character after the '#' and at least one letter among its characters, so
        // "#a1" is a tag and "#12" is not.
        if (end > i + 1 && has_letter) {
          out.push_back({line.substr(i + 1, end - i - 1), offset + line_start + i, offset + line_start + end});
          // A letter stands in for the tag just read, so a '#' directly after it opens no second
          // tag: "#a#b" gives "a" alone.
          previous = U'a';
          i = end;
          continue;
        }
      }
      previous = point.value;
      i += point.length;
    }
    line_start = line_end + 1;
  }
}

// Where a "#" can start a tag: the text of headings and of blocks that hold no other blocks. Link reference
// definitions are no text (a "#anchor" there is a link destination, as in "[x](#anchor)"): those alone lie in no
// block, and those opening a paragraph are taken off its start.
class TagText {
 public:
  explicit TagText(const BlockStructure& structure)
      : text_(text_spans(structure)), definitions_(structure.definitions) {}
  // Tests the single byte of the '#', so the rest of the tag plays no part in the decision.
  bool holds(std::size_t hash) const { return text_.covers(hash, hash + 1) && !definitions_.covers(hash, hash + 1); }

 private:
  static std::vector<Span> text_spans(const BlockStructure& structure) {
    std::vector<Span> text;
    for (const NoteHeading& heading : structure.headings) text.push_back({heading.start, heading.line_end});
    for (const NoteBlock& block : structure.blocks) {
      // Fenced code passes this test, but its tags never get here: prose_segments leaves those
      // blocks out before tags are scanned.
      if (block.kind != BlockKind::List && block.kind != BlockKind::Quotation && block.kind != BlockKind::Callout) {
        text.push_back({block.start, block.end});
      }
    }
    return text;
  }
  SpanCover text_;
  SpanCover definitions_;
};

struct Segment {
  std::size_t start;
  std::size_t end;
};

// Cuts the body at the edges of headings, blocks, list items, table cells and comments, and keeps
// the pieces outside comments and fenced code. Scanning piece by piece keeps a link or tag from
// running across such an edge. A fenced block at [5,12) in a body of 20 bytes leaves [0,5) and
// [12,20).
std::vector<Segment> prose_segments(const BlockStructure& structure, std::size_t body_length) {
  std::vector<std::size_t> bounds{0, body_length};
  std::vector<Span> excluded = structure.comment_ranges;
  for (const NoteHeading& heading : structure.headings) {
    bounds.push_back(heading.start);
    bounds.push_back(heading.line_end);
  }
  for (const NoteBlock& block : structure.blocks) {
    bounds.push_back(block.start);
    bounds.push_back(block.end);
    if (block.kind == BlockKind::FencedCode) excluded.push_back({block.start, block.end});
    if (const auto* list = std::get_if<ListData>(&block.data)) list_item_bounds(*list, bounds);
    if (const auto* table = std::get_if<TableData>(&block.data)) {
      for (const TableCell& cell : table->header) {
        bounds.push_back(cell.start);
        bounds.push_back(cell.end);
      }
      for (const auto& row : table->rows) {
        for (const TableCell& cell : row) {
          bounds.push_back(cell.start);
          bounds.push_back(cell.end);
        }
      }
    }
  }
  for (const Span& range : structure.comment_ranges) {
    bounds.push_back(range.start);
    bounds.push_back(range.end);
  }
  std::ranges::sort(bounds);
  // Neighbouring blocks share edges, and each repeated bound would otherwise make an empty piece.
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  const SpanCover cover(std::move(excluded));
  std::vector<Segment> segments;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::size_t a = bounds[i];
    // A block may end past the body, so the end is capped here, and a piece left empty by that is
    // skipped.
    const std::size_t b = std::min(bounds[i + 1], body_length);
    if (a >= b) continue;
    // Both edges of an excluded span are bounds too, so a piece lies either wholly inside it or
    // wholly outside, and one test settles it.
    if (!cover.covers(a, b)) segments.push_back({a, b});
  }
  return segments;
}

std::string shortest_fixed(double value) {
  std::array<char, 400> buffer{};
  // Without a precision, to_chars writes the fewest digits that read back as the same double, and
  // the fixed format rules out an exponent: 3.0 becomes "3". The buffer has to hold over 300
  // digits for very large or very small values.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc()) return tessel::datatypes::value_debug(Value::float64(value));
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

// Turns text that reads as a date or a timestamp into that type and returns anything else
// unchanged. Lists are not entered, unlike in undate, so dates written as text inside them stay
// text.
Value coerce_date_value(const Value& value) {
  if (!value.is(ValueKind::String)) return value;
  const std::string_view text = trim_unicode_space(value.as_string());
  // The shape is tested first, so a date without a time becomes a date and not a timestamp. Text
  // of this shape that the date parser refuses is still offered to the timestamp parser.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (auto date = tessel::datatypes::parse_date_dashed(text)) return Value::date(*date);
  }
  if (auto timestamp = tessel::datatypes::parse_local_datetime_iso(text)) return Value::timestamp(*timestamp);
  return value;
}

// Gives the text form used for an id, type, title or name, so that a note with "id: 7" gets the id
// "7".
std::string front_matter_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64:
      return std::to_string(value.as_int64());
    case ValueKind::Float64:
      return shortest_fixed(value.as_float64());
    case ValueKind::String:
      return value.as_string();
    case ValueKind::Boolean:
      return value.as_boolean() ? "true" : "false";
    default:
      return tessel::datatypes::value_debug(value);
  }
}

// Finds the rule with the longest prefix that the tag starts with, case aside, and returns the
// rule's key and the rest of the tag as written. The prefix "area/" turns "Area/Home" into "Home".
std::optional<std::pair<std::string, std::string>> match_tag_label(const std::map<std::string, TagLabelRule>& table,
                                                                   std::string_view tag) {
  std::optional<std::pair<std::string, std::string>> best;
  std::size_t best_length = 0;
  for (const auto& [pattern, rule] : table) {
    const std::string& prefix = rule.prefix;
    std::size_t p = 0;
    std::size_t t = 0;
    while (p < prefix.size() && t < tag.size()) {
      const CodePoint a = code_point_at(prefix, p);
      const CodePoint b = code_point_at(tag, t);
      // Characters are compared one at a time, and each side advances by its own length, because
      // the two cases of a letter can take different numbers of bytes in UTF-8.
      if (lower_unicode(prefix.substr(p, a.length)) != lower_unicode(tag.substr(t, b.length))) break;
      p += a.length;
      t += b.length;
    }
    if (p < prefix.size() || t == tag.size()) continue;  // no match, or nothing follows the prefix
    // Length is counted in bytes, and of two equally long prefixes the one later in key order
    // wins.
    if (!best || prefix.size() >= best_length) {
      best = std::pair(pattern, std::string(tag.substr(t)));
      best_length = prefix.size();
    }
  }
  return best;
}

// A failed read returns the message as the result itself, which sets it apart from NoNote, a file
// left out without an error.
NoteResult parse_note(const NoteFile& file, const VaultConfig& config, const VaultPatterns& patterns) {
  auto text = docs::read_document_text(file.abs_path, docs::kMaxDocumentBytes);
  if (!text) return "reading " + file.abs_path.string() + ": " + text.error();
  return parse_note_text(file, *text, config, patterns);
}

NoteResult parse_note_text(const NoteFile& file, std::string_view text, const VaultConfig& config,
                           const VaultPatterns& patterns) {
  const docs::FrontMatterSplit split = docs::split_front_matter(text);
  if (!split.yaml && config.require_frontmatter) return NoNote{};
  const std::string_view body = split.body;
  std::string key = file.rel_path;
  if (key.size() >= 3 && key.ends_with(".md")) key.resize(key.size() - 3);

  BlockStructure structure = parse_note_blocks(body, patterns);
  const std::vector<NoteDirective> directives = recognise_note_directives(body, structure);
  // Comments are searched for after this call has worked on the structure, so the filter in
  // find_comment_ranges sees the headings as it leaves them.
  promote_heading_directives(body, directives, structure);
  find_comment_ranges(body, structure);
  find_block_ids(body, patterns, structure);

  ParsedNote note;
  note.path = file.rel_path;
  auto parsed_front = parse_front_matter_mapping(split.yaml);
  FrontMatter front;
  if (parsed_front) {
    front = std::move(*parsed_front);
  } else {
    // Broken front matter does not cost the note: it goes on with an empty map, its body is read
    // in full and the error travels with it.
    note.errors.push_back(std::move(parsed_front.error()));
  }
  // This check has to come before id and type are taken out of the map below. It reports a wrong
  // kind but leaves the value in place.
  if (config.check_reserved_keys) {
    static constexpr std::array<std::tuple<std::string_view, ValueKind, std::string_view>, 5> kReserved = {{
        {"id", ValueKind::String, "a string"}, {"type", ValueKind::String, "a string"}, {"tags", ValueKind::List, "a list"},
        {"aliases", ValueKind::List, "a list"}, {"kg_skip", ValueKind::Boolean, "a boolean"}}};
    for (const auto& [name, kind, words] : kReserved) {
      const auto found = front.find(std::string(name));
      if (found != front.end() && !found->second.is(kind)) {
        note.errors.push_back("reserved key `" + std::string(name) + ":` must be " + std::string(words) + ", not " +
                              kind_name(found->second));
      }
    }
  }
  if (config.respect_skip) {
    const auto skip = front.find("kg_skip");
    // Only a real boolean skips the note; the text "true" does not. Errors gathered so far are
    // dropped with it.
    if (skip != front.end() && skip->second.is(ValueKind::Boolean) && skip->second.as_boolean()) return NoNote{};
  }
  // Dropping a key also drops what was nested under it: "metadata" removes "metadata.type" but not
  // "metadata_x". This runs before the label is chosen, so a dropped key can't supply one.
  for (const std::string& ignored : config.dropped_front_matter_keys) {
    std::erase_if(front, [&](const auto& entry) {
      return entry.first == ignored || (entry.first.size() > ignored.size() && entry.first.starts_with(ignored) &&
                                        entry.first[ignored.size()] == '.');
    });
  }
  if (config.structure) {
    for (const std::string& name : config.structure->inherit) {
      if (const auto found = front.find(name); found != front.end()) {
        // Inherited values are copied while id, type and title are still in the map, so these can
        // be inherited as well.
        note.inherited.emplace_back(name, config.coerce_front_matter_date ? coerce_date_value(found->second)
                                                                          : undate(found->second));
      }
    }
  }
  // Id.
  if (config.stem_ids) {
    std::string id;
    if (const auto found = front.find("id"); found != front.end()) {
      id = front_matter_text(found->second);
      // The key is erased so that it does not appear again as a property. When stem_ids is off, id
      // stays in the map and is an ordinary property.
      front.erase(found);
    }
    note.id = id.empty() ? std::string(file_name_part(key)) : std::move(id);
  } else {
    note.id = key;
  }
  // Label rungs.
  std::optional<std::string> type_rung, metadata_rung, folder_rung;
  if (const auto found = front.find("type"); found != front.end()) {
    std::string value = front_matter_text(found->second);
    if (!value.empty()) type_rung = std::move(value);
    front.erase(found);
  }
  if (config.label_from_metadata_type) {
    if (const auto found = front.find("metadata.type"); found != front.end()) {
      std::string value = front_matter_text(found->second);
      if (!value.empty()) metadata_rung = std::move(value);
    }
  }
  if (config.folder_labels) {
    std::string_view stands_for = key;
    if (config.match_folder_notes) {
      const std::size_t slash = stands_for.rfind('/');
      if (slash != std::string_view::npos) {
        const std::string_view folder = stands_for.substr(0, slash);
        // A note named like its folder stands for the folder: "projects/alpha/alpha" becomes
        // "projects/alpha" and gets the label "projects", while "projects/projects" becomes
        // "projects" and has no folder label.
        if (file_name_part(folder) == stands_for.substr(slash + 1)) stands_for = folder;
      }
    }
    if (const std::size_t slash = stands_for.find('/'); slash != std::string_view::npos) {
      folder_rung = std::string(stands_for.substr(0, slash));
    }
  }
  // The first rung that holds a value wins. label_from_folder moves the folder from last place to
  // first; when it is last, a configured default label hides it. The rungs are pointers, so
  // nothing is copied until one is chosen.
  const std::array<const std::optional<std::string>*, 4> ladder =
      config.label_from_folder
          ? std::array<const std::optional<std::string>*, 4>{&folder_rung, &type_rung, &metadata_rung, &config.default_label}
          : std::array<const std::optional<std::string>*, 4>{&type_rung, &metadata_rung, &config.default_label, &folder_rung};
  note.label = config.note_label;
  for (const auto* rung : ladder) {
    if (*rung) {
      note.label = **rung;
      break;
    }
  }
  // Title.
  std::string title;
  if (const auto found = front.find("title"); found != front.end()) {
    title = front_matter_text(found->second);
    front.erase(found);
  }
  if (title.empty()) {
    // Unlike title, name is read without being erased, so it remains a property.
    if (const auto found = front.find("name"); found != front.end()) title = front_matter_text(found->second);
  }
  if (title.empty()) {
    for (const NoteHeading& heading : structure.headings) {
      if (!heading.title.empty()) {
        title = heading.title;
        break;
      }
    }
  }
  note.title = title.empty() ? std::string(file_name_part(key)) : std::move(title);
  const std::size_t last_slash = key.rfind('/');
  const std::string folder = last_slash == std::string::npos ? std::string() : key.substr(0, last_slash);

  // Front-matter links.
  std::vector<NoteLink> front_links;
  UniqueTexts front_path_warnings;
  if (config.parent_links) {
    std::vector<std::string> checked;
    const auto targets_of = [&](const Value& value) { return wikilink_targets(patterns, value); };
    // parent is handled before the general loop, which would otherwise type its links by the key's
    // name instead of folder_note_edge and lose the configured direction.
    if (const auto found = front.find("parent"); found != front.end()) {
      if (auto targets = targets_of(found->second)) {
        for (std::string& target : *targets) {
          checked.push_back(target);
          front_links.push_back(NoteLink{std::move(target), config.folder_note_edge, {}, false, config.parent_to_child});
        }
      }
      front.erase(found);
    }
    for (auto it = front.begin(); it != front.end();) {
      auto targets = targets_of(it->second);
      // A value that is not made of wiki links stays in the map and becomes a property below.
      if (!targets) {
        ++it;
        continue;
      }
      const std::string rel_type = upper_snake_name(it->first);
      if (!rel_type.empty()) {
        if (config.hubs.contains(it->first)) note.hub_link_keys.push_back(it->first);
        for (std::string& target : *targets) {
          checked.push_back(target);
          front_links.push_back(NoteLink{std::move(target), rel_type, {}, false, false});
        }
      }
      // erase returns the next entry, which keeps the iterator valid while the map shrinks.
      it = front.erase(it);
    }
    if (config.check_link_paths) {
      for (const std::string& target : checked) {
        // A bare page name has no path to check, so it is passed over.
        if (target.find('/') != std::string::npos || is_absolute_link_path(target)) {
          check_link_path(front_path_warnings, target, folder);
        }
      }
    }
  }
  // Properties.
  for (auto& [name, value] : front) {
    note.properties.emplace_back(name, config.coerce_front_matter_date ? coerce_date_value(value) : undate(value));
  }

  // Body: masked text, prose segments, tags and links.
  std::string masked(body);
  for (const Span& code : structure.code_spans) {
    for (std::size_t i = code.start; i < code.end && i < masked.size(); ++i) {
      const char c = masked[i];
      if (c == '!' || c == '#' || c == '(' || c == ')' || c == '[' || c == ']') masked[i] = '\0';
    }
  }
  LinkOutput links;
  std::vector<TagOccurrence> tags;
  for (const Segment& segment : prose_segments(structure, body.size())) {
    LinkContext context;
    context.folder = folder;
    context.config = &config;
    // The last heading that starts at or before the segment names its section, which relies on
    // headings being in order of start. A heading's own text falls under itself, and text before
    // the first heading has no section.
    const auto after = std::ranges::upper_bound(structure.headings, segment.start, {}, &NoteHeading::start);
    if (after != structure.headings.begin()) {
      const NoteHeading& heading = *(after - 1);
      context.section = heading.title;
      context.rel_type = section_rel_type(config, heading.title);
    }
    const std::string_view scan = std::string_view(masked).substr(segment.start, segment.end - segment.start);
    if (config.inline_tag_scan) scan_tags(scan, segment.start, tags);
    extract_links(context, patterns, scan, body.substr(segment.start, segment.end - segment.start), links);
  }
  if (!tags.empty()) {
    const TagText tag_text(structure);
    std::erase_if(tags, [&](const TagOccurrence& tag) { return !tag_text.holds(tag.hash); });
  }
  // The note lists a tag once, but the occurrences are kept in tags, since each may belong to a
  // different construct when labels are matched below.
  UniqueTexts inline_tags;
  for (const TagOccurrence& tag : tags) inline_tags.add(tag.text);
  note.inline_tags = std::move(inline_tags.items);
  note.errors.insert(note.errors.end(), front_path_warnings.items.begin(), front_path_warnings.items.end());
  note.errors.insert(note.errors.end(), links.path_warnings.items.begin(), links.path_warnings.items.end());
  note.warnings = std::move(structure.warnings);
  note.warnings.insert(note.warnings.end(), links.type_warnings.items.begin(), links.type_warnings.items.end());
  // Front-matter links join after those of the body, so a link equal in every field keeps its
  // place among the body's links.
  for (NoteLink& link : front_links) links.links.add(std::move(link));
  apply_note_directives(directives, config, patterns, folder, note, links.links);
  note.links = std::move(links.links.items);
  note.attachment_refs = std::move(links.attachments);
  if (config.structure && declares_constructs(*config.structure)) {
    note.constructs =
        derive_vault_constructs(body, structure, directives, note.title, note.label, *config.structure, patterns);
    note.warnings.insert(note.warnings.end(), note.constructs.warnings.begin(), note.constructs.warnings.end());
    // These warnings have just been copied to the note, and clearing them keeps them from being
    // held twice.
    note.constructs.warnings.clear();
    // A property whose whole value is one wiki link links its construct to that note, typed by the name.
    for (const ConstructNode& construct : note.constructs.nodes) {
      for (const auto& [name, value] : construct.properties) {
        if (!value.is(ValueKind::String)) continue;
        auto target = wikilink_line_target(patterns, value.as_string());
        const std::string rel_type = upper_snake_name(name);
        if (!target || rel_type.empty()) continue;
        note.construct_links.emplace_back(construct.id, NoteLink{std::move(*target), rel_type, {}, false, false});
      }
    }
  }
  if (!config.tag_labels.empty()) {
    for (const TagOccurrence& tag : tags) {
      auto match = match_tag_label(config.tag_labels, tag.text);
      if (!match) continue;
      // The innermost construct holding the '#': the smallest span, the later of two equal ones.
      const ConstructNode* owner = nullptr;
      for (const ConstructNode& construct : note.constructs.nodes) {
        if (construct.start > tag.hash || tag.hash >= construct.end) continue;
        // With constructs [0,100), [20,50) and again [20,50), a '#' at 30 belongs to the third.
        if (owner == nullptr || construct.end - construct.start <= owner->end - owner->start) owner = &construct;
      }
      note.tag_matches.push_back({std::move(match->first), std::move(match->second),
                                  owner ? std::optional<std::string>(owner->id) : std::nullopt});
    }
    // Tags from the front matter have no position in the body, so their matches name no construct.
    // They are read from the finished properties, so a dropped tags key yields none.
    for (const auto& [name, value] : note.properties) {
      if (name != "tags" || !value.is(ValueKind::List)) continue;
      for (const Value& item : value.as_list()) {
        if (!item.is(ValueKind::String)) continue;
        if (auto match = match_tag_label(config.tag_labels, item.as_string())) {
          note.tag_matches.push_back({std::move(match->first), std::move(match->second), std::nullopt});
        }
      }
    }
  }
  for (const NoteHeading& heading : structure.headings) note.headings.push_back(heading.title);
  if (config.with_body) note.body = std::string(body);
  return note;
}

}  // namespace vantrel::ingest::vault

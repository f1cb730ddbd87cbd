/*
 * Turns one parsed note into graph material: nodes, edges, table links and warnings, as the
 * structure rules ask. A single run works rule by rule over the block list and appends to one
 * result; sections come first because the later passes look up the section ids they leave behind.
 * Ids come from one registry per note, so a clash between two kinds of construct is settled by a
 * changed id and a warning. Offsets are byte positions in the note body throughout. The span
 * helpers at the end split and pack text under word and byte limits, and the chunk pass builds on
 * them.
 */
#include "vault/vault_constructs.hpp"

#include <algorithm>
#include <array>

#include <openssl/evp.h>

#include "parsers/shared/utf8.hpp"
#include "vault/link_extraction.hpp"
#include "vault/note_directives.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;

using Counts = std::map<std::string, std::size_t>;

// Each callout's text holds the callouts inside it, so a stack of nested callouts repeats its inner lines once
// per level: past this depth a hostile note would grow its constructs with the cube of its nesting.
constexpr std::size_t kMaxCalloutNesting = 64;

// Removes white space at the end only. The trimmed view points into `text`, so its offset plus its
// size gives the new length: for "  a b " the offset is 2 and the size 3, which keeps the first 5
// bytes, "  a b".
std::string_view trim_end_space(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  // Text of white space alone becomes empty, without relying on where an empty trimmed view
  // points.
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Gives lowercase hex, two digits per digest byte with the high half first, so the 32 bytes of
// SHA-256 become 64 characters.
std::string hex_sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// Words are runs of characters that are not Unicode white space.
std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint point = code_point_at(text, at);
    at += point.length;
    const bool space = is_white_space(point.value);
    // Only the step from space to non-space counts, so "a  b" gives 2 and leading or trailing
    // space adds nothing.
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// Returns the count after the increment, so the first use of a key gives 1. Callers put this
// number in ids and store it less one as the `ordinal`.
std::size_t bump_key_count(Counts& counts, const std::string& key) { return ++counts[key]; }

// Takes `key` from the note's registry, or a changed form of it when it is already in use. A clash
// is not an error: it leaves a warning that quotes both ids, and the caller must use the returned
// id for its node and edges.
std::string unique_construct_id(Counts& registry, const std::string& key, std::vector<std::string>& warnings) {
  auto [unique, changed] = unique_key_with_tilde(registry, key);
  if (changed) warnings.push_back("duplicate derived id `" + key + "`: the second one takes `" + unique + "`");
  return unique;
}

// `span.start` must not lie past the end of the body, since `substr` throws there; `span.end` must
// not be below `span.start`, or the length wraps.
std::string_view span_text(std::string_view body, Span span) { return body.substr(span.start, span.end - span.start); }

// The spans of the directive comments, by start.
std::vector<Span> directive_spans(const std::vector<NoteDirective>& directives) {
  std::vector<Span> spans;
  spans.reserve(directives.size());
  for (const NoteDirective& directive : directives) {
    // Empty or reversed ranges are left out, because the text between comments is copied by moving
    // from one span's end to the next.
    if (directive.start < directive.end) spans.push_back({directive.start, directive.end});
  }
  std::ranges::sort(spans, {}, &Span::start);
  return spans;
}

// [start, end) without the comments of `spans` (sorted by start) that lie wholly inside, trailing white space
// removed. Only the comments from `start` on are visited.
std::string text_without_comments(std::string_view body, const std::vector<Span>& spans, std::size_t start,
                                  std::size_t end) {
  // The end is clamped before the start, so an inverted or overlong range turns into an empty one
  // and the `substr` calls below stay in range.
  end = std::min(end, body.size());
  start = std::min(start, end);
  std::string out;
  std::size_t at = start;
  for (auto it = std::ranges::lower_bound(spans, start, {}, &Span::start); it != spans.end() && it->start < end; ++it) {
    // A comment that runs past `end` stays in the text, and one that starts inside a comment
    // already cut is passed over, so `at` never moves back.
    if (it->end > end || it->start < at) continue;
    out += body.substr(at, it->start - at);
    at = it->end;
  }
  out += body.substr(at, end - at);
  out.resize(trim_end_space(out).size());
  return out;
}

// The heading path, section id and section title of a block's section.
struct SectionContext {
  std::vector<std::string> path;
  std::optional<std::string> section;
  std::optional<std::string> title;
  // An empty key stands for text outside a known section, so ids there start directly with their
  // suffix, such as `~chunk1`.
  std::string parent_key() const { return section.value_or(std::string()); }
};

// Holds the state of one run: the inputs as views and references, the id registry, and the result
// that the `derive_*` methods append to. The inputs must outlive the object. `run()` moves the
// result out, so an instance serves for one call.
class Derivation {
 public:
  Derivation(std::string_view body, const BlockStructure& structure, const std::vector<NoteDirective>& directives,
             std::string_view note_title, std::string_view note_label, const StructureSection& rules,
             const VaultPatterns& patterns)
      : body_(body),
        structure_(structure),
        directives_(directives),
        note_title_(note_title),
        note_label_(note_label),
        rules_(rules),
        patterns_(patterns),
        comment_spans_(directive_spans(directives)) {}

  VaultConstructs run() {
    for (const NoteDirective& directive : directives_) {
      if (directive.key.empty()) {
        out_.warnings.push_back("`<!-- tessel -->` names no key; nothing was recorded (VAULT.md \u00a75.8)");
      }
    }
    // The order of these passes matters twice. `context_of` reads the section ids that
    // `derive_sections` stores, and on an id clash the construct registered first keeps the plain
    // id. Without a sections rule the constructs still get their path and title but no section id.
    if (rules_.sections) derive_sections(*rules_.sections);
    if (rules_.chunks) derive_chunks(*rules_.chunks);
    if (rules_.callouts) derive_callouts(*rules_.callouts);
    if (rules_.code_fences) derive_examples(*rules_.code_fences);
    if (rules_.ordered_lists) derive_procedures(*rules_.ordered_lists);
    if (!rules_.tables.empty()) derive_tables();
    // Runs last because it relabels section nodes that are already in the result. It needs the
    // sections rule for the label to look for, and applies only to notes that carry the rule's
    // `under_label`.
    if (rules_.key_from_heading && rules_.sections && note_label_ == rules_.key_from_heading->under_label) {
      derive_heading_keys(*rules_.key_from_heading, rules_.sections->label);
    }
    // A member is not moved implicitly on return, so without `std::move` the whole result would be
    // copied.
    return std::move(out_);
  }

 private:
  // Looks up the section a block belongs to. A block with no heading, or with an index outside the
  // heading list, gets an empty context.
  SectionContext context_of(const NoteBlock& block) const {
    SectionContext context;
    if (!block.heading || *block.heading >= structure_.headings.size()) return context;
    const NoteHeading& heading = structure_.headings[*block.heading];
    context.path = heading.path;
    context.title = heading.title;
    // `section_ids` runs parallel to the headings, one id for each heading handled so far; it is
    // empty when no sections rule ran, and the section then stays unset.
    if (*block.heading < out_.section_ids.size()) context.section = out_.section_ids[*block.heading];
    return context;
  }

  // The target comes before the source in the arguments. An empty source is passed for constructs
  // that have no section or parent to hang from.
  void edge(const std::string& rel_type, const std::string& target, std::optional<std::string> source) {
    out_.edges.push_back({rel_type, target, std::move(source)});
  }

  // Stores the construct with the path, id and title of its context. `id` and `properties` are
  // moved away, so callers record their edges and keep any copy of the id before this call.
  void node(std::string id, const std::string& label, const SectionContext& context,
            std::vector<std::pair<std::string, Value>> properties, std::optional<std::string> text, Span span) {
    out_.nodes.push_back({std::move(id), label, context.path, std::move(properties), context.section, context.title,
                          std::move(text), span.start, span.end});
  }

  // Walks the headings in order with a stack of open ancestors and makes one node per heading,
  // with edges from the parent, back to the parent, and from the previous sibling. For levels 1,
  // 3, 2 the second and third headings both become children of the first, with ordinals 0 and 1,
  // though they differ in level.
  void derive_sections(const SectionsRule& rule) {
    const auto& headings = structure_.headings;
    struct Siblings {
      std::int64_t count = 0;
      std::optional<std::string> last;
    };
    // Headings without a parent are siblings of each other and share this counter; the others
    // count under their parent's index in `children`.
    Siblings top;
    std::vector<Siblings> children(headings.size());
    std::vector<std::size_t> open;  // the headings that can still be parents, levels rising
    for (std::size_t i = 0; i < headings.size(); ++i) {
      const NoteHeading& heading = headings[i];
      while (!open.empty() && headings[open.back()].level >= heading.level) open.pop_back();
      const std::optional<std::size_t> parent = open.empty() ? std::nullopt : std::optional(open.back());
      // Pushed after the parent is read, since the heading would otherwise be its own parent.
      open.push_back(i);
      std::string joined;
      for (const std::string& part : heading.path) joined += (joined.empty() ? "" : "#") + part;
      // The id is the heading path joined with `#`, so heading B under A gets `#A#B`. Two equal
      // paths would give the same id; the registry changes the later one.
      auto [key, changed] = unique_key_with_tilde(registry_, "#" + joined);
      if (changed) {
        out_.warnings.push_back("duplicate heading path `" + joined + "`: a link cannot reach the second one, which "
                                "takes the id `" + key + "` \u2014 give it a `^block-id` (VAULT.md \u00a75.7)");
      }
      Siblings& siblings = parent ? children[*parent] : top;
      const std::int64_t ordinal = siblings.count++;
      // The parent has a lower index than its child, so its id is already in `section_ids` at this
      // point.
      const std::optional<std::string> parent_id = parent ? std::optional(out_.section_ids[*parent]) : std::nullopt;
      edge(rule.edge, key, parent_id);
      // This edge points the other way from the one above: the child is the source and the parent
      // the target.
      if (parent_id) edge(rule.parent, *parent_id, key);
      // Runs from the previous sibling to this one, so `siblings.last` may be replaced only
      // afterwards.
      if (siblings.last) edge(rule.next, key, siblings.last);
      siblings.last = key;
      std::vector<Value> path;
      for (const std::string& part : heading.path) path.push_back(Value::string(part));
      // For a section node the context's section is the parent's id, not its own, while the path
      // and title are its own.
      SectionContext context{heading.path, parent_id, heading.title};
      node(key, rule.label, context,
           {{"title", Value::string(heading.title)},
            {"level", Value::int64(heading.level)},
            {"ordinal", Value::int64(ordinal)},
            {"path", Value::list(std::move(path))}},
           text_without_comments(body_, comment_spans_, after_line_feed(heading.content_start), heading.section_end),
           {heading.start, heading.section_end});
      // Appended exactly once per heading, so that a heading's index also finds its id. Skipping a
      // heading here would shift the ids of those after it.
      out_.section_ids.push_back(key);
    }
  }

  // The text of a section starts on the line after its heading.
  std::size_t after_line_feed(std::size_t at) const {
    // Steps over one line ending at most, whether `\r\n`, `\n` or a lone `\r`; a blank line after
    // the heading stays for the later steps.
    if (at < body_.size() && body_[at] == '\r') ++at;
    if (at < body_.size() && body_[at] == '\n') ++at;
    return at;
  }

  // Per block: whether a directive comment forms it, whether it only holds an anchor's marker, and the first
  // anchor that names it. Filled once, so that a note of many blocks and anchors is read in one pass each.
  void index_blocks() {
    const auto& blocks = structure_.blocks;
    directive_block_.assign(blocks.size(), false);
    marker_block_.assign(blocks.size(), false);
    first_anchor_.assign(blocks.size(), nullptr);
    for (const NoteDirective& directive : directives_) {
      if (directive.block < blocks.size()) directive_block_[directive.block] = true;
    }
    std::vector<std::size_t> top;  // top-level blocks, in document order
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (!blocks[i].parent) top.push_back(i);
    }
    for (const BlockIdEntry& entry : structure_.block_ids) {
      // The null check keeps the first anchor when several name the same block. The pointer refers
      // to the structure's own entry, which must stay in place for the run.
      if (entry.block && *entry.block < blocks.size() && first_anchor_[*entry.block] == nullptr) {
        first_anchor_[*entry.block] = &entry;
      }
      if (!entry.marker_only) continue;
      // Finds the last top-level block starting at or before the marker. With blocks starting at
      // 0, 40 and 90, a marker at 45 gives 90 as the first later start, so the block at 40 is the
      // candidate. This needs the starts in rising order.
      const auto after = std::ranges::upper_bound(top, entry.marker_start, {}, [&](std::size_t i) { return blocks[i].start; });
      if (after == top.begin()) continue;
      const NoteBlock& holder = blocks[*(after - 1)];
      // The candidate counts only if the marker lies before its end; a marker in the gap after a
      // block flags nothing.
      if (entry.marker_start < holder.end) marker_block_[*(after - 1)] = true;
    }
  }

  // Names the container for a warning text; kinds without a name of their own here fall back to
  // "block".
  static std::string_view container_kind(const NoteBlock& block) {
    switch (block.kind) {
      case BlockKind::Callout:
        return "callout";
      case BlockKind::Quotation:
        return "quotation";
      case BlockKind::List:
        return "list";
      case BlockKind::Table:
        return "table";
      default:
        return "block";
    }
  }

  // A stretch of body that becomes one chunk. With an anchor, the chunk takes its id from the
  // anchor instead of from its number.
  struct Piece {
    Span span;
    const BlockIdEntry* anchor = nullptr;
  };

  // The chunks of one block over the limits: list items or lines, packed, with empty pieces folded away.
  std::vector<Span> split_block(const NoteBlock& block, const ChunksRule& rule) const {
    std::vector<Span> spans;
    if (const auto* list = std::get_if<ListData>(&block.data)) {
      std::size_t point = block.start;
      for (const ListItem& item : list->items) {
        // The first item usually starts where the block does and must not yield an empty span.
        // Items starting at 10, 30 and 50 in a block from 10 to 80 give 10-30, 30-50 and 50-80, so
        // the spans cover the block without gaps.
        if (item.start > point && item.start < block.end) {
          spans.push_back({point, item.start});
          point = item.start;
        }
      }
      spans.push_back({point, block.end});
    } else {
      spans = split_lines_with_ends(body_, block.start, block.end);
    }
    // Packing joins neighbouring items or lines while they fit. An item over `max_words` but
    // within `max_chars` stays whole, as only the byte limit makes the packer cut a span.
    std::vector<Span> packed = pack_chunk_spans(body_, spans, rule.max_words, rule.max_chars);
    std::vector<Span> pieces;
    for (const Span& span : packed) {
      // A blank piece would become a chunk without words, so its range is added to the piece
      // before it and the pieces still cover the block.
      if (!pieces.empty() && trim_unicode_space(span_text(body_, span)).empty()) {
        pieces.back().end = span.end;
      } else {
        pieces.push_back(span);
      }
    }
    // Only the first piece can still be blank here, having had none before it to join; it is
    // merged forward into the second. A block with a single piece keeps it even if blank.
    if (pieces.size() > 1 && trim_unicode_space(span_text(body_, pieces[0])).empty()) {
      pieces[1].start = pieces[0].start;
      pieces.erase(pieces.begin());
    }
    return pieces;
  }

  // Groups consecutive top-level blocks of one heading into chunks. Small blocks are packed
  // together up to the limits, an anchored block stands alone, and an oversized one is split by
  // `split_block`. Ids, edges and nodes are made only once the pieces of the group are settled.
  void derive_chunks(const ChunksRule& rule) {
    const auto& blocks = structure_.blocks;
    std::vector<std::size_t> breaks;  // chunk directives between top-level blocks
    for (const NoteDirective& directive : directives_) {
      if (directive.key != "chunk" || directive.block >= blocks.size()) continue;
      const NoteBlock& block = blocks[directive.block];
      if (block.parent && *block.parent < blocks.size()) {
        out_.warnings.push_back("`<!-- tessel chunk -->` inside a " + std::string(container_kind(blocks[*block.parent])) +
                                " has no chunk to split (VAULT.md \u00a77.1)");
      } else if (!block.parent) {
        breaks.push_back(directive.start);
      }
    }
    // Sorted because the packing loop searches the breaks by binary search.
    std::ranges::sort(breaks);
    index_blocks();
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const NoteBlock& block = blocks[i];
      // Nested blocks are covered by the text of their top-level container. Blocks that hold only
      // a directive or an anchor's marker carry no text of their own for a chunk.
      if (block.parent || block.start >= block.end || directive_block_[i] || marker_block_[i]) continue;
      candidates.push_back(i);
    }
    // Negative limits become 0 words and 1 byte, the same floors as in `pack_chunk_spans`, so that
    // no negative number turns into a huge unsigned limit.
    const auto max_words = static_cast<std::size_t>(std::max<std::int64_t>(rule.max_words, 0));
    const auto max_chars = static_cast<std::size_t>(std::max<std::int64_t>(rule.max_chars, 1));
    // Counts across the whole note, not per group, so numbering under one section key goes on when
    // that key comes up again, as it does for the empty key when no sections were derived.
    Counts per_section;
    for (std::size_t first = 0; first < candidates.size();) {
      std::size_t last = first;
      while (last < candidates.size() && blocks[candidates[last]].heading == blocks[candidates[first]].heading) ++last;
      std::vector<Piece> run;
      std::optional<Span> open;
      std::size_t open_words = 0;
      // Moves the chunk being packed into `run`, if there is one. It must come before any other
      // piece is pushed, or the pieces would leave document order.
      const auto close = [&] {
        if (open) run.push_back({*open, nullptr});
        open.reset();
      };
      for (std::size_t c = first; c < last; ++c) {
        const std::size_t index = candidates[c];
        const NoteBlock& block = blocks[index];
        if (open) {
          // A break forces a new chunk only when it lies between the open chunk and this block:
          // with the chunk ending at 120 and the block starting at 160, a directive at 125 closes
          // the chunk and one at 100 does not.
          const auto next_break = std::ranges::lower_bound(breaks, open->end);
          if (next_break != breaks.end() && *next_break < block.start) close();
        }
        // Sizes are taken from the raw body, before directive comments are removed from the text.
        const std::size_t words = count_words(body_.substr(block.start, block.end - block.start));
        const BlockIdEntry* anchor = first_anchor_[index];
        const bool oversized = words > max_words || block.end - block.start > max_chars;
        if (anchor != nullptr || oversized) {
          close();
          if (!oversized) {
            run.push_back({{block.start, block.end}, anchor});
            continue;
          }
          const std::vector<Span> pieces = split_block(block, rule);
          // An anchor names one chunk, so the first piece of a split block takes it and the rest
          // get numbered ids.
          for (std::size_t p = 0; p < pieces.size(); ++p) run.push_back({pieces[p], p == 0 ? anchor : nullptr});
          // Counts the extra chunks that splitting made. Candidates are never empty, so there is
          // at least one piece and the subtraction cannot wrap.
          out_.split_chunk_count += pieces.size() - 1;
          continue;
        }
        // Words are summed block by block, while the byte length runs from the chunk's start and
        // so includes the gaps between blocks. With a limit of 200 words, blocks of 120, 60 and 50
        // give one chunk of 180 words and a second of 50.
        if (open && open_words + words <= max_words && block.end - open->start <= max_chars) {
          open->end = block.end;
          open_words += words;
        } else {
          close();
          open = Span{block.start, block.end};
          open_words = words;
        }
      }
      close();
      // The blocks of a group share one heading, so the context of the first holds for the rest.
      const SectionContext context = context_of(blocks[candidates[first]]);
      const std::string section_key = context.parent_key();
      // Declared per group, so the `next` edges never link chunks across a change of heading.
      std::optional<std::string> previous;
      for (const Piece& piece : run) {
        // Anchored pieces use up a number too. Three pieces with an anchor `x` on the second get
        // `~chunk1`, `#^x` and `~chunk3` with ordinals 0, 1 and 2, so the ordinals follow the
        // order in the section.
        const std::size_t n = bump_key_count(per_section, section_key);
        const std::string base =
            piece.anchor != nullptr ? "#^" + piece.anchor->id : section_key + "~chunk" + std::to_string(n);
        std::string id = unique_construct_id(registry_, base, out_.warnings);
        std::string text = text_without_comments(body_, comment_spans_, piece.span.start, piece.span.end);
        edge(rule.edge, id, context.section);
        if (previous) edge(rule.next, id, previous);
        previous = id;
        // Hashes exactly the text that is stored, and must do so before that text is moved into
        // the node.
        std::string hash = hex_sha256(text);
        node(std::move(id), rule.label, context,
             {{"ordinal", Value::int64(static_cast<std::int64_t>(n - 1))}, {"chunk_hash", Value::string(std::move(hash))}},
             std::move(text), piece.span);
      }
      first = last;
    }
  }

  // A quotation's text without its markers, `depth` of them at most per line.
  std::string unquote(Span span, std::size_t depth) const {
    std::string out;
    for (const Span& line : split_lines_with_ends(body_, span.start, span.end)) {
      std::string_view rest = span_text(body_, line);
      // One marker is taken per round, with one space after it. With depth 1 the line `> > x`
      // becomes `> x`, with depth 2 `x`. A line with fewer markers stops early and keeps what is
      // left, including its leading white space.
      for (std::size_t d = 0; d < depth; ++d) {
        std::size_t at = 0;
        while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
        if (at >= rest.size() || rest[at] != '>') break;
        ++at;
        if (at < rest.size() && rest[at] == ' ') ++at;
        rest.remove_prefix(at);
      }
      out += rest;
    }
    out.resize(trim_end_space(out).size());
    return out;
  }

  void derive_callouts(const CalloutsRule& rule) {
    const auto& blocks = structure_.blocks;
    // Filled only for callouts that became constructs; an empty entry means that nested callouts
    // must look further out for their parent.
    std::vector<std::optional<std::string>> callout_ids(blocks.size());
    // Per block, from its container (which comes first in the list): the enclosing quotations and the nearest
    // enclosing callout construct, so deep nesting costs one step per block.
    std::vector<std::size_t> quote_depth(blocks.size(), 0);
    std::vector<std::optional<std::size_t>> enclosing_callout(blocks.size());
    std::size_t too_deep = 0;
    Counts counts;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // Only a container with a lower index is used, since its depth and enclosing callout are
      // already worked out.
      if (const auto up = blocks[i].parent; up && *up < i) {
        const bool quote = blocks[*up].kind == BlockKind::Quotation || blocks[*up].kind == BlockKind::Callout;
        quote_depth[i] = quote_depth[*up] + (quote ? 1 : 0);
        // The direct container wins if it has an id; otherwise its own nearest callout is passed
        // on, so a callout inside a plain quotation inside a callout still finds the outer one.
        enclosing_callout[i] = callout_ids[*up] ? std::optional(*up) : enclosing_callout[*up];
      }
      const auto* callout = std::get_if<CalloutData>(&blocks[i].data);
      if (blocks[i].kind != BlockKind::Callout || callout == nullptr) continue;
      // Depth counts from 0, so with a limit of 64 the depths 0 to 63 become constructs. Skipped
      // callouts are only counted, which gives one warning for the note.
      if (quote_depth[i] >= kMaxCalloutNesting) {
        ++too_deep;
        continue;
      }
      const SectionContext context = context_of(blocks[i]);
      // A nested callout hangs from the enclosing callout and not from the section. The parent's
      // id also prefixes its own, so nesting shows as `~note1~note2`, and numbering restarts under
      // each parent.
      const std::optional<std::string> parent =
          enclosing_callout[i] ? callout_ids[*enclosing_callout[i]] : context.section;
      // The callout's own marker adds one to those of its containers: inside one plain quotation
      // the depth is 2, and `> > text` gives `text`.
      const std::size_t depth = 1 + quote_depth[i];
      const std::string parent_key = parent.value_or(std::string());
      const std::size_t n = bump_key_count(counts, parent_key);
      std::string id = unique_construct_id(registry_, parent_key + "~note" + std::to_string(n), out_.warnings);
      callout_ids[i] = id;
      edge(rule.edge, id, parent);
      std::vector<std::pair<std::string, Value>> properties{{"kind", Value::string(callout->callout_kind)},
                                                            {"ordinal", Value::int64(static_cast<std::int64_t>(n - 1))}};
      if (callout->title) properties.emplace_back("title", Value::string(*callout->title));
      if (callout->fold) properties.emplace_back("fold", Value::string(std::string(1, *callout->fold)));
      node(std::move(id), rule.label, context, std::move(properties),
           unquote({callout->body_start, callout->body_end}, depth), {blocks[i].start, blocks[i].end});
    }
    if (too_deep > 0) {
      out_.warnings.push_back(std::to_string(too_deep) + " callout(s) nested more than " +
                              std::to_string(kMaxCalloutNesting) +
                              " quotations deep stay in the text of the callout that holds them");
    }
  }

  // The fenced code without the fence line's indentation on each line.
  std::string dedented_code(const NoteBlock& block, const FencedCodeData& code) const {
    // Finds the start of the fence's line. Position 0 is handled apart because `block.start - 1`
    // would wrap; if no line feed comes before, `rfind` gives `npos` and adding 1 makes it 0.
    const std::size_t line_start = block.start == 0 ? 0 : body_.rfind('\n', block.start - 1) + 1;
    std::size_t indent = 0;
    while (line_start + indent < body_.size() && (body_[line_start + indent] == ' ' || body_[line_start + indent] == '\t')) {
      ++indent;
    }
    std::string out;
    for (const Span& line : split_lines_with_ends(body_, code.code_start, code.code_end)) {
      std::string_view text = span_text(body_, line);
      // Removes up to `indent` blanks, a tab counting as one. Behind a fence indented by 3, a line
      // with 5 spaces keeps 2 and a line with 1 space loses just that one.
      std::size_t cut = 0;
      while (cut < indent && cut < text.size() && (text[cut] == ' ' || text[cut] == '\t')) ++cut;
      out += text.substr(cut);
    }
    return out;
  }

  void derive_examples(const CodeFencesRule& rule) {
    const auto& blocks = structure_.blocks;
    Counts counts;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* code = std::get_if<FencedCodeData>(&blocks[i].data);
      if (blocks[i].kind != BlockKind::FencedCode || code == nullptr) continue;
      std::optional<std::string> lang;
      if (code->lang) lang = lower_unicode(*code->lang);
      // With a language list, a fence without a language is left out as well. The test comes
      // before the counter, so skipped fences leave no holes in the numbering.
      if (rule.langs && (!lang || std::ranges::find(*rule.langs, *lang) == rule.langs->end())) continue;
      const SectionContext context = context_of(blocks[i]);
      const std::size_t n = bump_key_count(counts, context.parent_key());
      std::string id =
          unique_construct_id(registry_, context.parent_key() + "~example" + std::to_string(n), out_.warnings);
      edge(rule.edge, id, context.section);
      std::vector<std::pair<std::string, Value>> properties{{"code", Value::string(dedented_code(blocks[i], *code))},
                                                            {"ordinal", Value::int64(static_cast<std::int64_t>(n - 1))}};
      if (lang) properties.emplace_back("lang", Value::string(*lang));
      // The paragraph directly before the fence becomes its caption if it ends with a colon, which
      // is kept. Comparing parents keeps out a paragraph from another container, such as the last
      // one of a quotation just above.
      if (i > 0 && blocks[i - 1].kind == BlockKind::Paragraph && blocks[i - 1].parent == blocks[i].parent) {
        const std::string_view caption =
            trim_unicode_space(body_.substr(blocks[i - 1].start, blocks[i - 1].end - blocks[i - 1].start));
        if (caption.ends_with(':')) properties.emplace_back("caption", Value::string(std::string(caption)));
      }
      node(std::move(id), rule.label, context, std::move(properties), std::nullopt, {blocks[i].start, blocks[i].end});
    }
  }

  // Makes a node per item and calls itself for ordered sublists, using the step's id as their
  // parent: the second substep of step 1 ends in `~step1~step2`. The `next` edges stay within one
  // list, and `level` is 0 for the outermost steps.
  void derive_steps(const OrderedListsRule& rule, const ListData& list, const std::string& parent_id,
                    std::int64_t level, const SectionContext& context) {
    std::optional<std::string> previous;
    for (std::size_t p = 0; p < list.items.size(); ++p) {
      const ListItem& item = list.items[p];
      std::string id = unique_construct_id(registry_, parent_id + "~step" + std::to_string(p + 1), out_.warnings);
      edge(rule.edge, id, parent_id);
      if (previous) edge(rule.next, id, previous);
      previous = id;
      // Starts at the item's own text where there is one; otherwise the range starts with the item
      // itself.
      const std::size_t from = item.text ? item.text->start : item.start;
      std::size_t to = item.end;
      // The step's text stops at the earliest sublist, ordered or not, while the node's span still
      // covers the whole item.
      for (const ListData& sub : item.sublists) {
        if (!sub.items.empty()) to = std::min(to, sub.items.front().start);
      }
      // Keeps the length from wrapping when a sublist starts before the item's text; the text is
      // then empty.
      to = std::max(to, from);
      node(id, rule.label, context,
           {{"ordinal", Value::int64(static_cast<std::int64_t>(p))}, {"level", Value::int64(level)}},
           std::string(trim_end_space(body_.substr(from, to - from))), {item.start, item.end});
      for (const ListData& sub : item.sublists) {
        if (sub.ordered) derive_steps(rule, sub, id, level + 1, context);
      }
    }
  }

  // Makes a container node for each ordered list that passes the rule's filters, then hands its
  // items to `derive_steps`. Lists that fail a filter take no number.
  void derive_procedures(const OrderedListsRule& rule) {
    const auto& blocks = structure_.blocks;
    const std::string container_edge = "HAS_" + upper_snake_name(rule.container);
    Counts counts;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* list = std::get_if<ListData>(&blocks[i].data);
      if (blocks[i].kind != BlockKind::List || list == nullptr || !list->ordered) continue;
      if (static_cast<std::int64_t>(list->items.size()) < rule.min_items) continue;
      const SectionContext context = context_of(blocks[i]);
      if (rule.under_heading) {
        // With a heading pattern, a list without a section title never qualifies. The pattern may
        // match anywhere in the title unless it carries its own anchors.
        if (!context.title || !RE2::PartialMatch(*context.title, *rule.under_heading->compiled)) continue;
      }
      const std::size_t n = bump_key_count(counts, context.parent_key());
      std::string id = unique_construct_id(registry_, context.parent_key() + "~list" + std::to_string(n), out_.warnings);
      edge(container_edge, id, context.section);
      // The id is copied and not moved, because the steps below still need it as their parent.
      // `step_count` covers the list's direct items, not substeps.
      node(id, rule.container, context,
           {{"title", Value::string(context.title.value_or(std::string(note_title_)))},
            {"ordinal", Value::int64(static_cast<std::int64_t>(n - 1))},
            {"step_count", Value::int64(static_cast<std::int64_t>(list->items.size()))}},
           std::nullopt, {blocks[i].start, blocks[i].end});
      derive_steps(rule, *list, id, 0, context);
    }
  }

  static std::string unescape_pipes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Drops only a backslash that stands before a pipe; the pipe itself is added on the next
      // turn. So `a\|b` becomes `a|b`, while `a\b` stays as it is.
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') continue;
      out.push_back(text[i]);
    }
    return out;
  }

  // A column beyond the header has an empty name, which makes the callers leave its cells out of
  // the properties.
  static std::string header_name(const TableData& table, std::size_t column) {
    return column < table.header.size() ? unescape_pipes(table.header[column].text) : std::string();
  }

  // Picks the rule for each table by its section title and sends it to the edge or the node
  // variant. Tables without a section title are passed over, as there is nothing to match.
  void derive_tables() {
    const auto& blocks = structure_.blocks;
    Counts positions;  // one counter per parent over all node tables of the note
    for (const NoteBlock& block : blocks) {
      const auto* table = std::get_if<TableData>(&block.data);
      if (block.kind != BlockKind::Table || table == nullptr) continue;
      const SectionContext context = context_of(block);
      if (!context.title) continue;
      const TableRule* rule = nullptr;
      for (const TableRule& candidate : rules_.tables) {
        if (RE2::PartialMatch(*context.title, *candidate.under_heading.compiled)) {
          // The first rule that matches wins, so the order of the table rules decides when their
          // patterns overlap.
          rule = &candidate;
          break;
        }
      }
      if (rule == nullptr) continue;
      if (rule->edges) {
        derive_edge_table(*rule, *table, *context.title);
      } else {
        derive_node_table(*rule, *table, context, positions);
      }
    }
  }

  // Makes one node per row, with the non-empty cells as properties under their header names. The
  // caller must pass a context that has a title.
  void derive_node_table(const TableRule& rule, const TableData& table, const SectionContext& context, Counts& positions) {
    const std::string& heading = *context.title;
    const std::string parent = context.parent_key();
    std::size_t key_column = 0;
    if (rule.key_column) {
      std::optional<std::size_t> found;
      for (std::size_t c = 0; c < table.header.size() && !found; ++c) {
        if (header_name(table, c) == *rule.key_column) found = c;
      }
      if (!found) {
        out_.warnings.push_back("table under `" + heading + "` has no column `" + *rule.key_column +
                                "`; its rows key on the first column");
      }
      key_column = found.value_or(0);
    }
    // Keys are compared within this table only. The same key in another table under the same
    // parent reaches the registry, which changes the second id.
    std::set<std::string> seen;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const std::vector<TableCell>& row = table.rows[r];
      // Counts rows under the parent across tables, whereas `row_number` starts again in each.
      // After a table of 3 rows, the first row of the next has row number 1 but position 4, which
      // keeps the `~row` ids apart.
      const std::size_t p = bump_key_count(positions, parent);
      const std::string row_number = std::to_string(r + 1);
      const std::string position = std::to_string(p);
      const std::string key = key_column < row.size() ? unescape_pipes(row[key_column].text) : std::string();
      std::string base;
      if (key.empty()) {
        out_.warnings.push_back("table under `" + heading + "` has an empty key in row " + row_number +
                                "; it keys on its position instead (`~row" + position + "`)");
        base = parent + "~row" + position;
      } else if (!seen.insert(key).second) {
        out_.warnings.push_back("table under `" + heading + "` repeats the key `" + key + "`; row " + row_number +
                                " keys on its position instead (`~row" + position + "`)");
        base = parent + "~row" + position;
      } else {
        base = parent + "~" + key;
      }
      std::string id = unique_construct_id(registry_, base, out_.warnings);
      edge(rule.edge, id, context.section);
      std::vector<std::pair<std::string, Value>> properties;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string name = header_name(table, c);
        std::string cell = unescape_pipes(row[c].text);
        if (!name.empty() && !cell.empty()) properties.emplace_back(name, Value::string(std::move(cell)));
      }
      // Stays at its default for a row without cells, since there is no cell to take offsets from.
      Span span;
      if (!row.empty()) span = {row.front().start, std::max(row.front().start, row.back().end)};
      node(std::move(id), *rule.label, context, std::move(properties), std::nullopt, span);
    }
  }

  // Turns rows into links to other notes instead of nodes. It settles on one target column for the
  // whole table, then collects for each row the target and the remaining cells as edge properties.
  void derive_edge_table(const TableRule& rule, const TableData& table, const std::string& heading) {
    std::optional<std::size_t> target_column;
    if (rule.key_column) {
      for (std::size_t c = 0; c < table.header.size() && !target_column; ++c) {
        if (header_name(table, c) == *rule.key_column) target_column = c;
      }
    } else {
      std::size_t widest = 0;
      // Rows can be longer than the header or each other, so the search runs to the widest one. It
      // goes column by column, so the leftmost column with a wikilink in any row wins, even if
      // that row is far down.
      for (const auto& row : table.rows) widest = std::max(widest, row.size());
      for (std::size_t c = 0; c < widest && !target_column; ++c) {
        for (const auto& row : table.rows) {
          if (c < row.size() && parse_wikilink_line(patterns_, row[c].text)) {
            target_column = c;
            break;
          }
        }
      }
    }
    if (!target_column) {
      out_.warnings.push_back("edge table under `" + heading +
                              "` names no target column: declare `key_column:`, or write the targets as `[[wikilinks]]`");
      return;
    }
    // Remembers the column names already reported, so a clash repeated in many rows warns once per
    // table.
    std::set<std::string> dropped;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const std::vector<TableCell>& row = table.rows[r];
      if (*target_column >= row.size()) continue;
      std::string target;
      std::vector<std::pair<std::string, Value>> properties{{"section", Value::string(heading)}};
      // The raw cell is parsed, with its pipes still escaped. A cell that is no wikilink is taken
      // as a plain target name after unescaping.
      if (auto parts = parse_wikilink_line(patterns_, row[*target_column].text)) {
        target = std::move(parts->page);
        if (parts->anchor && !parts->anchor->empty()) properties.emplace_back("anchor", Value::string(*parts->anchor));
        if (parts->alias) properties.emplace_back("label", Value::string(*parts->alias));
      } else {
        target = unescape_pipes(row[*target_column].text);
      }
      while (target.ends_with(".md")) target.resize(target.size() - 3);
      // Checked after the `.md` endings are removed, so a cell of just `.md` gives no link either.
      if (target.empty()) continue;
      properties.emplace_back("row", Value::int64(static_cast<std::int64_t>(r + 1)));
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c == *target_column) continue;
        const std::string name = header_name(table, c);
        std::string cell = unescape_pipes(row[c].text);
        if (name.empty() || cell.empty()) continue;
        // Compares against what this row has collected so far: `section` and `row` are always
        // taken, `anchor` and `label` only when this row's link sets them. The link's own values
        // win because they are added first.
        if (std::ranges::find(properties, name, &std::pair<std::string, Value>::first) != properties.end()) {
          if (dropped.insert(name).second) {
            out_.warnings.push_back("edge table under `" + heading + "` has a column `" + name +
                                    "`, which is the edge property the link itself carries; the column is dropped");
          }
          continue;
        }
        properties.emplace_back(name, Value::string(std::move(cell)));
      }
      out_.table_links.push_back({std::move(target), rule.edge, std::move(properties)});
      out_.table_edge_types.insert(rule.edge);
    }
  }

  // Gives sections whose title looks like a code name a new label and key properties. Ids and
  // edges stay as they were, so links to the section still hold.
  void derive_heading_keys(const KeyFromHeadingRule& rule, const std::string& section_label) {
    for (ConstructNode& construct : out_.nodes) {
      if (construct.label != section_label) continue;
      const auto title = std::ranges::find(construct.properties, std::string("title"), &std::pair<std::string, Value>::first);
      if (title == construct.properties.end() || !title->second.is(tessel::datatypes::ValueKind::String)) continue;
      // A copy, because the properties grow below; that may move their storage and leave `title`
      // and views into its value dangling.
      const std::string text = title->second.as_string();
      // A plain character test that spares titles without a dot or an opening parenthesis the
      // pattern match; they are never relabelled.
      if (text.find_first_of(".(") == std::string::npos) continue;
      if (!RE2::PartialMatch(text, *rule.when_matches.compiled)) continue;
      construct.label = rule.label;
      // Splits at the first parenthesis or arrow. `Foo.bar(x) → y` splits at 7, giving the key
      // `Foo.bar` and the signature `(x) → y`. With neither present both searches give `npos`, and
      // the whole title is the key.
      const std::size_t split = std::min(text.find('('), text.find("\u2192"));
      const std::string_view head = std::string_view(text).substr(0, std::min(split, text.size()));
      construct.properties.emplace_back(rule.property, Value::string(std::string(trim_end_space(head))));
      if (split < text.size()) {
        const std::string_view signature = trim_unicode_space(std::string_view(text).substr(split));
        if (!signature.empty()) construct.properties.emplace_back("signature", Value::string(std::string(signature)));
      }
    }
  }

  std::string_view body_;
  const BlockStructure& structure_;
  const std::vector<NoteDirective>& directives_;
  std::string_view note_title_;
  std::string_view note_label_;
  const StructureSection& rules_;
  const VaultPatterns& patterns_;
  std::vector<Span> comment_spans_;
  // Shared by the passes, so ids are unique across sections, chunks, callouts, examples,
  // procedures and tables.
  Counts registry_;
  VaultConstructs out_;
  // These three are indexed like the structure's blocks and are valid only after `index_blocks`.
  std::vector<bool> directive_block_;
  std::vector<bool> marker_block_;
  std::vector<const BlockIdEntry*> first_anchor_;
};

// A piece of at most `max_chars` bytes ending on a character boundary, at least one character long.
std::vector<Span> cut_line(std::string_view body, Span line, std::size_t max_chars) {
  std::vector<Span> out;
  std::size_t start = line.start;
  while (start < line.end) {
    std::size_t end = start;
    while (end < line.end) {
      const std::size_t next = end + code_point_at(body, end).length;
      // The second condition lets a character longer than the limit form a piece by itself;
      // without it the piece would stay empty and the outer loop would never advance. With a limit
      // of 4, characters of 1, 2 and 3 bytes give pieces of 3 and 3.
      if (next - start > max_chars && end > start) break;
      // Clamped so that a character reaching past the line's end does not carry the piece beyond
      // it.
      end = std::min(next, line.end);
    }
    out.push_back({start, end});
    start = end;
  }
  return out;
}

}  // namespace

bool declares_constructs(const StructureSection& rules) {
  return rules.sections || rules.chunks || rules.callouts || rules.code_fences || rules.ordered_lists ||
         rules.key_from_heading || !rules.tables.empty();
}

// The object lives for this one expression, so the views and references it keeps stay valid while
// it runs.
VaultConstructs derive_vault_constructs(std::string_view body, const BlockStructure& structure,
                                        const std::vector<NoteDirective>& directives, std::string_view note_title,
                                        std::string_view note_label, const StructureSection& rules,
                                        const VaultPatterns& patterns) {
  return Derivation(body, structure, directives, note_title, note_label, rules, patterns).run();
}

// Each span includes its line feed, so the spans join up without gaps: `a\nbc` from 0 to 4 gives
// 0-2 and 2-4.
std::vector<Span> split_lines_with_ends(std::string_view body, std::size_t start, std::size_t end) {
  std::vector<Span> out;
  std::size_t at = start;
  while (at < end) {
    const std::size_t feed = body.find('\n', at);
    const std::size_t stop = feed == std::string_view::npos || feed >= end ? end : feed + 1;
    out.push_back({at, stop});
    at = stop;
  }
  // An empty range still yields one empty span, so callers can count on at least one entry.
  if (out.empty()) out.push_back({start, start});
  return out;
}

// Joins neighbouring spans greedily while both limits hold, in the order given. The spans must be
// sorted, because a joined span simply runs from the first start to the last end. With a limit of
// 10 bytes, three adjacent spans of 4 give one of 8 and one of 4.
std::vector<Span> pack_chunk_spans(std::string_view body, const std::vector<Span>& spans, std::int64_t max_words,
                                   std::int64_t max_chars) {
  const auto words_limit = static_cast<std::size_t>(std::max<std::int64_t>(max_words, 0));
  const auto chars_limit = static_cast<std::size_t>(std::max<std::int64_t>(max_chars, 1));
  std::vector<Span> out;
  std::optional<Span> open;
  std::size_t open_words = 0;
  const auto close = [&] {
    if (open) out.push_back(*open);
    open.reset();
  };
  for (const Span& span : spans) {
    // Only the byte limit breaks up a span; one with too many words but few enough bytes is kept
    // whole as a span of its own.
    if (span.end - span.start > chars_limit) {
      close();
      // An oversized span is packed again line by line. The recursion ends because each line is
      // shorter than a span of several lines, and a single line goes to `cut_line` instead.
      const std::vector<Span> lines = split_lines_with_ends(body, span.start, span.end);
      const std::vector<Span> pieces =
          lines.size() == 1 ? cut_line(body, span, chars_limit) : pack_chunk_spans(body, lines, max_words, max_chars);
      // Nothing is open after this, so the following span starts afresh and is not joined to the
      // last of these pieces.
      out.insert(out.end(), pieces.begin(), pieces.end());
      continue;
    }
    const std::size_t words = count_words(span_text(body, span));
    if (open && open_words + words <= words_limit && span.end - open->start <= chars_limit) {
      open->end = span.end;
      open_words += words;
    } else {
      close();
      open = span;
      open_words = words;
    }
  }
  close();
  return out;
}

}  // namespace vantrel::ingest::vault

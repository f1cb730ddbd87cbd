/*
 * Turns the wiki and Markdown links of a note's text into typed links, attachment references and
 * warnings. Matches are found in `scan`, but their texts are cut from `source` at the same
 * offsets, so the two must agree byte for byte in position. Each match goes to the wiki or the
 * Markdown handler, which splits the target, checks its path if configured and then adds a link,
 * records an attachment or drops it. All results gather in one LinkOutput. The remaining functions
 * apply the same wikilink splitting to single lines and to values.
 */
#include "vault/link_extraction.hpp"

#include <algorithm>
#include <array>

#include "parsers/shared/utf8.hpp"
#include "vault/link_matches.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

// Every non-overlapping match of `pattern` in `text`, leftmost first.
void find_all(const RE2& pattern, std::string_view text, std::vector<LinkMatch>& out) {
  std::size_t at = 0;
  while (auto match = leftmost_pattern_match(pattern, text, at)) {
    // An empty match would be found again at the same place forever, so the search then moves one
    // byte on: an empty match at 4 resumes at 5.
    at = match->end > match->start ? match->end : match->start + 1;
    out.push_back(*match);
  }
}

std::string_view group_text(std::string_view source, const LinkMatchGroup& group) {
  // An absent group and an empty one both come back empty; a caller that must tell them apart
  // looks at `present` itself, as the wiki handler does for the alias.
  return group.present ? source.substr(group.start, group.end - group.start) : std::string_view();
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// With neither character present the search yields npos, which substr takes as the whole text.
std::string_view before_query_or_anchor(std::string_view text) { return text.substr(0, text.find_first_of("?#")); }

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a page's last segment has an extension other than "md" (a file, not a note).
bool has_other_extension(std::string_view page) {
  // Only the last segment counts, so a dot in a folder name does not matter: "v1.2/Plan" has no
  // extension, while "Plan.pdf" has one, and so does "Plan 1.2".
  const std::string_view name = last_segment(page);
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && !iequals_ascii(name.substr(dot + 1), "md");
}

// Removes the suffix repeatedly and only in lower case: "Plan.md.md" becomes "Plan", but "Plan.MD"
// stays.
std::string strip_md_suffixes(std::string_view page) {
  while (page.ends_with(".md")) page.remove_suffix(3);
  return std::string(page);
}

// Builds the properties in a fixed order: section, anchor, label. Empty anchors and labels are
// dropped, so "Page#" yields no anchor property, and a label also needs the structure setting.
// Markdown links pass no label.
std::vector<std::pair<std::string, std::string>> link_properties(const LinkContext& context,
                                                                 const std::optional<std::string>& anchor,
                                                                 const std::optional<std::string>& label) {
  std::vector<std::pair<std::string, std::string>> properties;
  if (!context.config->link_properties) return properties;
  if (context.section) properties.emplace_back("section", *context.section);
  if (anchor && !anchor->empty()) properties.emplace_back("anchor", *anchor);
  if (label && !label->empty() && context.config->structure.has_value()) properties.emplace_back("label", *label);
  return properties;
}

std::string default_type(const LinkContext& context) { return context.rel_type.value_or("LINKS_TO"); }

// A title made of upper-case letters, digits and '_' that starts with a letter names the link's type.
bool is_type_title(std::string_view title) {
  // The empty test must come first, since front() on an empty view is undefined.
  if (title.empty() || title.front() < 'A' || title.front() > 'Z') return false;
  return std::ranges::all_of(title, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

// Resolves a path by keeping a stack of segments: ".." pops one, while "." and empty segments
// vanish. A ".." with nothing left to pop is ignored, so the result never climbs above the root:
// "a/./b/../c" gives "a/c" and "../x" gives "x".
std::string normalise_vault_path(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The bound includes size() so that a last segment is taken even when empty; `start` then
  // becomes size() + 1 and the loop ends.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

namespace {

// Records a target as an attachment only if its last segment has an extension other than "md",
// after the query and anchor are cut: "img/a.png?w=2#x" is stored as "img/a.png". A blank link
// text is left unset rather than stored empty.
void record_attachment(const LinkContext& context, std::string_view target, std::optional<std::string_view> text,
                       LinkOutput& out) {
  if (!context.config->collect_attachments) return;
  const std::size_t colon = target.find(':');
  // A scheme needs at least two characters before the colon, so a single drive letter as in
  // "C:/a.png" is not taken for one. That minimum also guarantees that front() has a character to
  // read.
  if (colon != std::string_view::npos && colon >= 2 && is_ascii_letter(target.front()) &&
      std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
      })) {
    return;  // a URL with a scheme
  }
  const std::string_view path = trim_unicode_space(before_query_or_anchor(target));
  if (path.empty()) return;
  const std::string_view name = last_segment(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || iequals_ascii(name.substr(dot + 1), "md")) return;
  AttachmentRef ref;
  ref.target = std::string(path);
  if (text) {
    const std::string_view trimmed = trim_unicode_space(*text);
    if (!trimmed.empty()) ref.text = std::string(trimmed);
  }
  ref.section = context.section;
  out.attachments.push_back(std::move(ref));
}

// Sorts a Markdown link by its destination: an image becomes an attachment, a web address an
// external link, a ".md" path a link to a note, and anything else is offered as an attachment.
// Images nested in the link text are recorded on the way, whatever the outer link turns out to be.
void handle_markdown(const LinkContext& context, const VaultPatterns& patterns, std::string_view scan,
                     std::string_view source, const LinkMatch& match, LinkOutput& out) {
  const VaultConfig& config = *context.config;
  const std::string_view text = group_text(source, match.groups[1]);
  const std::string destination = percent_decode_link(group_text(source, match.groups[2]));
  // The match begins at the bracket, so an image shows only in the byte before it; the start test
  // keeps that read in range.
  if (match.start > 0 && scan[match.start - 1] == '!') {
    if (config.check_link_paths) check_link_path(out.path_warnings, destination, context.folder);
    record_attachment(context, destination, text, out);
    return;
  }
  // Names the attachment if the outer link leads to a file. When the text is nothing but one
  // image, its alt text takes over: "[![Chart](c.png)](data.csv)" records both files under
  // "Chart".
  std::string display(text);
  {
    std::vector<LinkMatch> images;
    const LinkMatchGroup& text_group = match.groups[1];
    const std::string_view scan_text = scan.substr(text_group.start, text_group.end - text_group.start);
    // Every image opens with "![": a text without one holds none, and the pattern need not look.
    if (scan_text.find("![") != std::string_view::npos) find_all(patterns.markdown_image(), scan_text, images);
    const std::string_view trimmed_text = trim_unicode_space(text);
    for (const LinkMatch& image : images) {
      // The image offsets count from the start of the link text, not of the note, so they are
      // applied to this matching slice of the source.
      const std::string_view inner = source.substr(text_group.start, text_group.end - text_group.start);
      const std::string image_source = percent_decode_link(group_text(inner, image.groups[2]));
      if (config.check_link_paths) check_link_path(out.path_warnings, image_source, context.folder);
      const std::string_view alt = group_text(inner, image.groups[1]);
      record_attachment(context, image_source, alt, out);
      if (inner.substr(image.start, image.end - image.start) == trimmed_text) display = std::string(alt);
    }
  }
  const bool web = destination.starts_with("http://") || destination.starts_with("https://");
  if (!web && config.check_link_paths) check_link_path(out.path_warnings, destination, context.folder);
  const std::string_view title = trim_unicode_space(group_text(source, match.groups[3]));
  // The title slot doubles as the link's type: "DEPENDS_ON" replaces the default type, while "See
  // also" leaves it in place.
  const std::string rel_type = is_type_title(title) ? std::string(title) : default_type(context);
  std::optional<std::string> anchor;
  if (const std::size_t hash = destination.find('#'); hash != std::string::npos) {
    std::string_view after = std::string_view(destination).substr(hash + 1);
    // The anchor ends at a '?' that follows it, so "a.md#top?x=1" gives "top"; in "a.md?x=1#top"
    // the query comes earlier and the anchor is again "top".
    after = after.substr(0, after.find('?'));
    if (!after.empty()) anchor = std::string(after);
  }
  if (web) {
    // A web link keeps its whole destination as the target, query and anchor included, and is not
    // resolved against the folder.
    out.links.add(NoteLink{destination, rel_type, link_properties(context, anchor, std::nullopt), true, false});
    return;
  }
  const std::string_view path = before_query_or_anchor(destination);
  if (path.empty()) return;  // a link within the note
  // The suffix test is case-sensitive and runs on the path without query or anchor, so "a.md#top"
  // still counts as a note.
  if (path.find("://") != std::string_view::npos || destination.starts_with("mailto:") || !path.ends_with(".md")) {
    record_attachment(context, destination, display, out);
    return;
  }
  std::string_view stem = path.substr(0, path.size() - 3);
  std::string candidate;
  // A leading slash means the vault root; any other path starts from the note's folder. In folder
  // "a/b", "../c.md" becomes "a/b/../c" and then "a/c", while "/c.md" becomes "c".
  if (stem.starts_with('/')) {
    candidate = std::string(stem.substr(1));
  } else {
    candidate = context.folder.empty() ? std::string(stem) : context.folder + "/" + std::string(stem);
  }
  std::string target = normalise_vault_path(candidate);
  if (target.empty()) return;
  out.links.add(NoteLink{std::move(target), rel_type, link_properties(context, anchor, std::nullopt), false, false});
}

// Handles a wikilink or embed. Unlike a Markdown path, the page is not joined to the note's
// folder: the target is the page as written, less its ".md" suffixes.
void handle_wiki(const LinkContext& context, std::string_view scan, std::string_view source, const LinkMatch& match,
                 LinkOutput& out) {
  const VaultConfig& config = *context.config;
  const std::optional<std::string_view> alias_text =
      match.groups[2].present ? std::optional(group_text(source, match.groups[2])) : std::nullopt;
  WikiParts parts = split_wikilink(group_text(source, match.groups[1]), alias_text);
  // A link such as "[[#Heading]]" has no page and points within the note, so it adds nothing.
  if (parts.page.empty()) return;
  const bool embed = match.start > 0 && scan[match.start - 1] == '!';
  // A bare page name says nothing about location and is not checked; only embedded files, names
  // with a slash and absolute paths are.
  if (config.check_link_paths && ((embed && has_other_extension(parts.page)) ||
                                  parts.page.find('/') != std::string::npos || is_absolute_link_path(parts.page))) {
    check_link_path(out.path_warnings, parts.page, context.folder);
  }
  std::string target = strip_md_suffixes(parts.page);
  if (embed) {
    // An embedded file becomes an attachment. An embedded note becomes an EMBEDS link if typed
    // embeds are on, and otherwise leaves no trace.
    if (has_other_extension(parts.page)) {
      record_attachment(context, parts.page, parts.alias, out);
      return;
    }
    if (config.typed_embeds) {
      out.links.add(NoteLink{std::move(target), "EMBEDS", link_properties(context, parts.anchor, parts.alias), false, false});
    }
    return;
  }
  std::string rel_type = default_type(context);
  // The brace must touch the closing brackets and end on the same line. It is located in `scan`
  // but read from `source`, like the link's own text.
  if (config.link_attribute_blocks && match.end < scan.size() && scan[match.end] == '{') {
    const std::size_t line_end = std::min(scan.find('\n', match.end), scan.size());
    const std::size_t close = scan.find('}', match.end);
    if (close != std::string_view::npos && close < line_end) {
      const std::string_view brace = source.substr(match.end + 1, close - match.end - 1);
      bool has_space = false;
      for (std::size_t i = 0; i < brace.size();) {
        const CodePoint point = code_point_at(brace, i);
        if (is_white_space(point.value)) has_space = true;
        i += point.length;
      }
      // "{depends-on}" gives the type DEPENDS_ON. "{depends on}" fails for its space and "{2nd}"
      // for its leading digit; both raise a warning, and the link is still added with the default
      // type.
      const std::string name = upper_snake_name(brace);
      if (!has_space && !name.empty() && !(name.front() >= '0' && name.front() <= '9')) {
        rel_type = name;
      } else {
        out.type_warnings.add("`" + std::string(source.substr(match.start, match.end - match.start)) + "{" +
                                        std::string(brace) +
                                        "}`: a link type holds no whitespace and must normalise to a name that does "
                                        "not start with a digit \xE2\x80\x94 the brace is left as prose");
      }
    }
  }
  out.links.add(NoteLink{std::move(target), std::move(rel_type), link_properties(context, parts.anchor, parts.alias), false, false});
}

}  // namespace

void extract_links(const LinkContext& context, const VaultPatterns& patterns, std::string_view scan,
                   std::string_view source, LinkOutput& out) {
  std::vector<LinkMatch> matches;
  find_link_matches(patterns, scan, context.config->body_wikilinks, matches);
  for (const LinkMatch& match : matches) {
    if (match.wiki) {
      handle_wiki(context, scan, source, match, out);
    } else {
      handle_markdown(context, patterns, scan, source, match, out);
    }
  }
}

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded again. An incomplete or
// non-hexadecimal escape stays as written.
std::string percent_decode_link(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      int value = -1;
      // A plus sign followed by one hexadecimal digit also counts as an escape, with the digit as
      // the byte's value.
      if (a == '+' && hex(b) >= 0) {
        value = hex(b);
      } else if (hex(a) >= 0 && hex(b) >= 0) {
        value = hex(a) * 16 + hex(b);
      }
      if (value >= 0) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  // All or nothing: if the decoded bytes are not valid UTF-8, as with a lone "%FF", the text is
  // returned with every escape untouched.
  return is_valid_utf8(out) ? out : std::string(text);
}

WikiParts split_wikilink(std::string_view target, std::optional<std::string_view> alias) {
  // In a table the alias bar is written "\|", which leaves the backslash at the end of the target.
  // It is removed only when there is an alias.
  if (alias && target.ends_with('\\')) target.remove_suffix(1);
  WikiParts parts;
  const std::size_t hash = target.find('#');
  parts.page = std::string(trim_unicode_space(target.substr(0, hash)));
  // The first '#' divides page from anchor, so "Page#A#B" has the anchor "A#B". A trailing '#'
  // gives an anchor that is present but empty.
  if (hash != std::string_view::npos) parts.anchor = std::string(trim_unicode_space(target.substr(hash + 1)));
  if (alias) {
    const std::string_view trimmed = trim_unicode_space(*alias);
    if (!trimmed.empty()) parts.alias = std::string(trimmed);
  }
  return parts;
}

std::string upper_snake_name(std::string_view label) {
  std::string out;
  bool pending_gap = false;
  for (std::size_t i = 0; i < label.size();) {
    const CodePoint point = code_point_at(label, i);
    i += point.length;
    if (is_alphanumeric(point.value)) {
      // A run of other characters becomes one underscore, written only when a further letter or
      // digit follows, so none leads or trails: " part - of! " gives "PART_OF".
      if (pending_gap && !out.empty()) out.push_back('_');
      pending_gap = false;
      append_upper(out, point.value);
    } else {
      pending_gap = true;
    }
  }
  return out;
}

// Recognises drive paths, a leading backslash, the home directory and "file:" in any case. A
// leading '/' is not absolute here, since links use it for the vault root.
bool is_absolute_link_path(std::string_view text) {
  if (text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' && (text[2] == '/' || text[2] == '\\')) return true;
  if (text.starts_with('\\') || text == "~" || text.starts_with("~/")) return true;
  return text.size() >= 5 && iequals_ascii(text.substr(0, 5), "file:");
}

void check_link_path(UniqueTexts& warnings, std::string_view target, std::string_view folder) {
  if (is_absolute_link_path(target)) {
    warnings.add("`" + std::string(target) + "` is an absolute filesystem path");
    return;
  }
  // Counts how many folders deep the path stands, starting from the note's folder, or from 0 for a
  // target that starts at the vault root. From "a/b", "../../x" touches 0 and passes, while
  // "../../../x" reaches -1 and is reported.
  long depth = 0;
  if (!target.starts_with('/')) {
    for (std::size_t start = 0; start < folder.size();) {
      std::size_t slash = folder.find('/', start);
      if (slash == std::string_view::npos) slash = folder.size();
      if (slash > start) ++depth;
      start = slash + 1;
    }
  }
  for (std::size_t start = 0; start <= target.size();) {
    std::size_t cut = target.find_first_of("/\\", start);
    if (cut == std::string_view::npos) cut = target.size();
    const std::string_view segment = target.substr(start, cut - start);
    if (segment == "..") {
      // Tested at every step, not at the end, so "../a" from the root is reported although its
      // final depth is back at 0.
      if (--depth < 0) {
        warnings.add("`" + std::string(target) + "` escapes the vault root");
        return;
      }
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    start = cut + 1;
  }
}

std::optional<WikiParts> parse_wikilink_line(const VaultPatterns& patterns, std::string_view text) {
  re2::StringPiece target, alias;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), patterns.wikilink_line(), &target, &alias)) {
    return std::nullopt;
  }
  // An optional group that took no part in the match has a null data pointer, which separates "no
  // alias" from an empty one.
  return split_wikilink(std::string_view(target.data(), target.size()),
                        alias.data() != nullptr ? std::optional(std::string_view(alias.data(), alias.size()))
                                                : std::nullopt);
}

std::optional<std::string> wikilink_line_target(const VaultPatterns& patterns, std::string_view text) {
  auto parts = parse_wikilink_line(patterns, text);
  if (!parts) return std::nullopt;
  std::string page = strip_md_suffixes(parts->page);
  // A line that names only an anchor has no page and counts as no target.
  if (page.empty()) return std::nullopt;
  return page;
}

// Accepts one string or a non-empty list of strings. A single item that is not a wikilink with a
// page rejects the whole value, so a caller never receives a partial list.
std::optional<std::vector<std::string>> wikilink_targets(const VaultPatterns& patterns, const tessel::datatypes::Value& value) {
  using tessel::datatypes::ValueKind;
  std::vector<std::string> targets;
  if (value.is(ValueKind::String)) {
    auto target = wikilink_line_target(patterns, value.as_string());
    if (!target) return std::nullopt;
    targets.push_back(std::move(*target));
    return targets;
  }
  if (!value.is(ValueKind::List) || value.as_list().empty()) return std::nullopt;
  for (const tessel::datatypes::Value& item : value.as_list()) {
    if (!item.is(ValueKind::String)) return std::nullopt;
    auto target = wikilink_line_target(patterns, item.as_string());
    if (!target) return std::nullopt;
    targets.push_back(std::move(*target));
  }
  return targets;
}

}  // namespace vantrel::ingest::vault

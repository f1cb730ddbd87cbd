/*
 * Finds issue and pull-request references in text and in fetched records, and writes a short list
 * of them back into the record. Three scans (web addresses, owner/repo#N, bare #N) feed one
 * ordered set, so a reference written in several forms is kept once. collect_related_refs gathers
 * the record's texts, runs the scans over each and adds the timeline's cross-references.
 * add_related_refs then removes the item itself, caps the list and stores it.
 */
#include "server/github/cross_refs.hpp"

#include <re2/re2.h>

#include <charconv>

#include "server/github/json_fields.hpp"
#include "server/github/repo_names.hpp"

namespace ferrule::github {
namespace {

constexpr std::size_t kMaxRelatedRefs = 10;

// Compiled once, on first use. scan_pattern binds its two outputs to the first two capture groups,
// so the host part must not add a capture group of its own.
const RE2& xref_url_pattern() {
  static const RE2 pattern("https?://" + web_host_pattern() +
                           "/([a-zA-Z0-9_.\\-]+/[a-zA-Z0-9_.\\-]+)/(?:issues|pull)/(\\d+)");
  return pattern;
}

const RE2& xref_qualified_pattern() {
  static const RE2 pattern("([a-zA-Z0-9_.\\-]+/[a-zA-Z0-9_.\\-]+)#(\\d+)\\b");
  return pattern;
}

// Requires every digit to be consumed and the value to fit 64 bits; a longer run of digits gives
// nullopt, and the callers drop that reference.
std::optional<std::uint64_t> parse_number(std::string_view digits) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// FindAndConsume moves `input` past each match, which is what ends the loop and keeps matches from
// overlapping.
void scan_pattern(std::string_view text, const RE2& pattern, std::set<CrossRef>& found) {
  re2::StringPiece input(text.data(), text.size());
  std::string repo, digits;
  while (RE2::FindAndConsume(&input, pattern, &repo, &digits)) {
    if (const auto number = parse_number(digits)) found.emplace(repo, *number);
  }
}

// A "#" not preceded by a letter, digit or "/", then digits that end at a word boundary.
void scan_bare(std::string_view text, const std::string& default_repo, std::set<CrossRef>& found) {
  std::size_t at = 0;
  while ((at = text.find('#', at)) != std::string_view::npos) {
    const std::size_t start = at + 1;
    // Keeps the "#12" of `o/r#12` from being read again as the default repository's item 12. In
    // "(#12), v#3, #4x" only 12 is taken: "v" precedes the second "#", and "x" follows the third
    // one's digits.
    if (at > 0 && (is_ascii_alnum(text[at - 1]) || text[at - 1] == '/')) {
      at = start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    const bool bounded = end == text.size() || !(is_ascii_alnum(text[end]) || text[end] == '_');
    if (end == start || !bounded) {
      at = start;
      continue;
    }
    if (const auto number = parse_number(text.substr(start, end - start))) found.emplace(default_repo, *number);
    at = end;
  }
}

// The views point into the record's own strings, so the record must stay unchanged until the texts
// have been scanned.
void add_text(const nlohmann::json& value, std::vector<std::string_view>& texts) {
  const auto& body = field(value, "body");
  if (body.is_string() && !body.get_ref<const std::string&>().empty()) texts.push_back(body.get_ref<const std::string&>());
}

}  // namespace

std::vector<CrossRef> extract_cross_refs(std::string_view text, const std::string& default_repo) {
  if (text.empty()) return {};
  std::set<CrossRef> found;
  scan_pattern(text, xref_url_pattern(), found);
  scan_pattern(text, xref_qualified_pattern(), found);
  scan_bare(text, default_repo, found);
  return {found.begin(), found.end()};
}

std::set<CrossRef> collect_related_refs(const nlohmann::json& record, const std::string& repo) {
  std::set<CrossRef> refs;
  if (!record.is_object()) return refs;
  std::vector<std::string_view> texts;
  add_text(record, texts);
  for (const char* list : {"comments", "reviews"}) {
    const auto& items = field(record, list);
    if (!items.is_array()) continue;
    for (const auto& item : items) {
      if (!item.is_object()) continue;
      add_text(item, texts);
      if (const auto& replies = field(item, "replies"); replies.is_array()) {
        for (const auto& reply : replies) add_text(reply, texts);
      }
      if (const auto& inline_comments = field(item, "inline_comments"); inline_comments.is_array()) {
        for (const auto& comment : inline_comments) {
          add_text(comment, texts);
          if (const auto& replies = field(comment, "replies"); replies.is_array()) {
            for (const auto& reply : replies) add_text(reply, texts);
          }
        }
      }
    }
  }
  for (const auto text : texts) {
    for (auto& ref : extract_cross_refs(text, repo)) refs.insert(std::move(ref));
  }
  if (const auto& referenced = field(record, "referenced_by"); referenced.is_array()) {
    for (const auto& entry : referenced) {
      // Timeline entries already carry the number as data, so they are not scanned as text; one
      // without a string source_repo is taken to come from `repo`.
      if (text_field(entry, "event") != "cross-reference") continue;
      const auto number = unsigned_field(entry, "source_number");
      if (!number) continue;
      const auto& source = field(entry, "source_repo");
      refs.emplace(source.is_string() ? source.get<std::string>() : repo, *number);
    }
  }
  return refs;
}

void add_related_refs(nlohmann::json& record, const std::string& repo, std::uint64_t number) {
  auto refs = collect_related_refs(record, repo);
  // Erased before the cap is applied, so the item itself never uses up one of the ten places.
  refs.erase(CrossRef{repo, number});
  if (refs.empty() || !record.is_object()) return;
  nlohmann::json related = nlohmann::json::array();
  for (const auto& [ref_repo, ref_number] : refs) {
    // The set's order decides what survives: with twelve references, the last two by repository
    // name, then number, are left out.
    if (related.size() == kMaxRelatedRefs) break;
    related.push_back({{"number", ref_number}, {"repo", ref_repo}});
  }
  record["related_refs"] = std::move(related);
}

}  // namespace ferrule::github

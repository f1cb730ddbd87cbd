/*
 * Serves issues and pull requests as text and keeps their parts, called elements, in a bounded
 * in-memory cache for later closer looks. element_cache_get_or_fetch answers from the cached ids
 * or fetches, stores the elements and cuts an overlong text. element_cache_drill_down reads only
 * the cache and returns one element whole, summarised, by range or by pattern. Entries are keyed
 * by repository and number; a shared clock records their last use, and byte totals kept in step
 * with the elements drive eviction.
 */
#include "server/github/element_cache.hpp"

#include <re2/re2.h>

#include <charconv>

#include "server/compact/element_store.hpp"
#include "server/compact/json_size.hpp"
#include "server/github/issue_fetch.hpp"
#include "server/github/json_fields.hpp"
#include "server/github/repo_names.hpp"
#include "server/support/json_depth.hpp"
#include "server/support/text_edges.hpp"
#include "server/support/text_lists.hpp"

namespace ferrule::github {
namespace {

// Both text limits are compared with string sizes, so they count bytes, not characters.
constexpr std::size_t kMaxWholeText = 100000;
constexpr std::size_t kOverflowKept = 40000;
// structured_grep and the JSON library's dump recurse once per level, so nesting is bounded before
// anything is stored.
constexpr std::size_t kMaxStoreDepth = 256;
constexpr std::size_t kSnippetCharacters = 80;

// The replace handler matters: by default dump throws on a string that is not valid UTF-8.
std::string pretty(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::uint64_t newline_count(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

nlohmann::json line_grep(const std::vector<std::string_view>& lines, const RE2& pattern, std::uint64_t context) {
  struct Group {
    std::vector<std::uint64_t> numbers;
    std::size_t start, end;
  };
  std::vector<Group> groups;
  const std::size_t n = lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!RE2::PartialMatch(re2::StringPiece(lines[i].data(), lines[i].size()), pattern)) continue;
    const std::size_t start = i >= context ? i - context : 0;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(n, i + 1 + context));
    if (!groups.empty() && start <= groups.back().end) {
      groups.back().numbers.push_back(i + 1);
      groups.back().end = std::max(groups.back().end, end);
    } else {
      groups.push_back({{i + 1}, start, end});
    }
  }
  nlohmann::json matches = nlohmann::json::array();
  for (const auto& group : groups) {
    matches.push_back({{"lines", group.numbers},
                       {"context_start", group.start + 1},
                       {"context_end", group.end},
                       {"content", compact::join_lines(lines, group.start, group.end)}});
  }
  return matches;
}

// Walks the content depth first and runs line_grep on each string, recording where it lies as a
// path such as "[0].replies[1].body". Line numbers therefore count within that one string.
// Numbers, booleans and nulls are not searched.
void structured_grep(const nlohmann::json& value, const RE2& pattern, std::uint64_t context, const std::string& path,
                     nlohmann::json& out) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      structured_grep(member, pattern, context, path.empty() ? name : path + "." + name, out);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      const auto& item = value[i];
      // Matches go into a list per item first, so that the labels below are added to this item's
      // matches and not to those already in `out`.
      nlohmann::json found = nlohmann::json::array();
      structured_grep(item, pattern, context, path + "[" + std::to_string(i) + "]", found);
      if (item.is_object() && item.contains("author") && item.contains("body")) {
        for (auto& match : found) {
          for (const char* name : {"author", "created_at", "author_association"}) {
            if (item.contains(name)) match[name] = item[name];
          }
          if (item.contains("_index")) {
            match["comment_index"] = item["_index"];
            match["element_id"] = "comment_" + std::to_string(unsigned_field(item, "_index").value_or(0));
          }
        }
      }
      for (auto& match : found) out.push_back(std::move(match));
    }
  } else if (value.is_string()) {
    std::string text = value.get<std::string>();
    // Drops the "\r" of each line ending; otherwise a pattern such as "fix$" would miss a line
    // that ends in "fix\r".
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (auto& group : line_grep(compact::split_lines(text), pattern, context)) {
      group["field"] = path;
      out.push_back(std::move(group));
    }
  }
}

// Takes the first 80 printable characters of the body. Control characters, line breaks included,
// are dropped without being counted, so "a\nb" becomes "ab".
std::string snippet_of(const nlohmann::json& item) {
  const std::string body = text_field(item, "body");
  std::string snippet;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < body.size() && characters < kSnippetCharacters;) {
    const auto lead = static_cast<unsigned char>(body[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Clamping to the bytes left keeps a sequence cut off at the end from being read past the
    // body, and makes body[i + 1] below valid whenever the length is 2.
    length = std::min(length, body.size() - i);
    std::uint32_t code = lead;
    // Two-byte sequences are decoded because the control characters 128 to 159 are written that
    // way: bytes C2 85 give (2 << 6) | 5 = 133, which is dropped.
    if (length == 2) code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(body[i + 1]) & 0x3F);
    const bool printable = length > 2 || (code >= 32 && !(code >= 127 && code <= 159));
    if (printable) {
      snippet.append(body, i, length);
      ++characters;
    }
    i += length;
  }
  return snippet;
}

nlohmann::json comment_summaries(const nlohmann::json& items) {
  nlohmann::json summaries = nlohmann::json::array();
  for (const auto& item : items) {
    summaries.push_back({{"_index", copy_field(item, "_index")},
                         {"author", copy_field(item, "author")},
                         {"created_at", copy_field(item, "created_at")},
                         {"author_association", copy_field(item, "author_association")},
                         {"snippet", snippet_of(item)}});
  }
  return summaries;
}

// Gives the element's other members as a base for answers that put their own matches or excerpt in
// place of the content.
nlohmann::json without_content(const nlohmann::json& element) {
  nlohmann::json copy = nlohmann::json::object();
  if (element.is_object()) {
    for (const auto& [name, member] : element.items()) {
      if (name != "content") copy[name] = member;
    }
  }
  return copy;
}

std::optional<std::uint64_t> range_number(const std::string& digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Shared by store, which replaces the entry, and merge, which adds to it. Text that is too deep,
// unparsable or not an object returns before anything is touched, so the old entry survives a bad
// update. Throughout, entry.bytes is the sum of its elements' estimated sizes plus id lengths, and
// total_bytes_ is the sum over the entries.
void ElementCache::insert_members(const Key& key, const std::string& elements_json, bool replace) {
  if (support::json_nesting_depth(elements_json) > kMaxStoreDepth) return;
  const nlohmann::json parsed = nlohmann::json::parse(elements_json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  auto found = entries_.find(key);
  if (found != entries_.end() && replace) {
    // The entry's bytes leave the total before the erase, since afterwards the count is gone.
    total_bytes_ -= found->second.bytes;
    entries_.erase(found);
    found = entries_.end();
  }
  if (found == entries_.end()) found = entries_.emplace(key, Entry{}).first;
  Entry& entry = found->second;
  for (const auto& [id, element] : parsed.items()) {
    // Members whose names start with "_" are not kept as elements, so they can be neither listed
    // nor drilled into.
    if (id.starts_with('_')) continue;
    // A merged element that already exists gives back its old size first: replacing 100 bytes with
    // 60 must lower both counts by 40, not raise them by 60.
    if (const auto old = entry.elements.find(id); old != entry.elements.end()) {
      const auto old_bytes = compact::json_size_estimate(old->second) + id.size();
      entry.bytes -= old_bytes;
      total_bytes_ -= old_bytes;
    }
    const auto bytes = compact::json_size_estimate(element) + id.size();
    entry.elements[id] = element;
    entry.bytes += bytes;
    total_bytes_ += bytes;
  }
  entry.last_use = ++clock_;
  evict_beyond_limits(key);
}

// Removes the entry with the smallest last_use until both limits hold. The entry just written is
// passed as `keep` and is never removed, so a single entry larger than max_bytes stays cached on
// its own. Each removal scans all entries.
void ElementCache::evict_beyond_limits(const Key& keep) {
  while (entries_.size() > 1 && (entries_.size() > limits_.max_entries || total_bytes_ > limits_.max_bytes)) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == entries_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
    }
    if (oldest == entries_.end()) return;
    total_bytes_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

void ElementCache::store(const std::string& repo, std::uint64_t number, const std::string& elements_json) {
  insert_members({repo, number}, elements_json, true);
}

void ElementCache::merge(const std::string& repo, std::uint64_t number, const std::string& elements_json) {
  insert_members({repo, number}, elements_json, false);
}

// Listing does not count as a use; only find and the inserts advance the clock.
std::vector<std::string> ElementCache::list_ids(const std::string& repo, std::uint64_t number) const {
  std::vector<std::string> ids;
  if (const auto found = entries_.find({repo, number}); found != entries_.end()) {
    for (const auto& [id, element] : found->second.elements) ids.push_back(id);
  }
  return ids;
}

// The pointer leads into the cache itself, so a later store or merge may overwrite or free what it
// points to; use it before changing the cache.
const nlohmann::json* ElementCache::find(const std::string& repo, std::uint64_t number, const std::string& id) {
  const auto found = entries_.find({repo, number});
  if (found == entries_.end()) return nullptr;
  const auto element = found->second.elements.find(id);
  if (element == found->second.elements.end()) return nullptr;
  found->second.last_use = ++clock_;
  return &element->second;
}

Answer element_cache_get_or_fetch(ElementCache& cache, const GithubClient& client, const std::string& repo,
                                  std::uint64_t number, const DrillDown& drill, bool refresh) {
  // With an element id the answer comes from the cache alone, and `refresh` has no effect.
  if (drill.element_id) return element_cache_drill_down(cache, repo, number, drill);
  if (auto valid = validate_repo_name(repo); !valid) return std::unexpected(valid.error());
  const std::string item = repo + "#" + std::to_string(number);
  if (!refresh) {
    // An entry without elements is treated like a missing one and leads to a fetch.
    if (const auto ids = cache.list_ids(repo, number); !ids.empty()) {
      return "Cached " + item + " \xE2\x80\x94 " + std::to_string(ids.size()) + " elements available: " + support::joined(ids, ", ") +
             "\nUse element_id='...' to drill down, or refresh=True to re-fetch.";
    }
  }
  auto fetched = fetch_github_issue(client, repo, number);
  if (!fetched) return std::unexpected(fetched.error());
  if (fetched->elements) cache.store(repo, number, *fetched->elements);
  const std::string& text = fetched->text;
  if (text.size() <= kMaxWholeText) return text;
  const std::uint64_t total_lines = newline_count(text) + 1;
  // Must follow the store above, which replaces the whole entry; merging puts "overflow" beside
  // the fresh elements. Its content is a plain string, so drill-down later searches and pages it
  // by line.
  cache.merge(repo, number,
              nlohmann::json{{"overflow",
                              {{"type", "overflow"}, {"total_chars", text.size()}, {"total_lines", total_lines}, {"content", text}}}}
                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::string_view keep = support::cut_at_byte(text, kOverflowKept);
  // Backs up to the last line break inside the kept part, so the shown text does not stop in the
  // middle of a line. A part without one is kept as cut.
  if (const auto last = keep.rfind('\n'); last != std::string_view::npos && last > 0) keep = keep.substr(0, last);
  return std::string(keep) + "\n\n... [" + std::to_string(text.size()) + " chars, " + std::to_string(total_lines) +
         " lines \xE2\x80\x94 truncated]\nUse element_id='overflow' with lines='N-M' or grep='pattern' to explore the "
         "full result.";
}

// Picks one view of a cached element: `grep` wins over `lines`, and without either the element is
// summarised or returned whole. Content is treated as text when it is a string and as structured
// otherwise, which decides how both filters work.
Answer element_cache_drill_down(ElementCache& cache, const std::string& repo, std::uint64_t number,
                                const DrillDown& drill) {
  const std::string id = drill.element_id.value_or("");
  const nlohmann::json* element = cache.find(repo, number, id);
  if (element == nullptr) {
    const auto ids = cache.list_ids(repo, number);
    return std::unexpected("Element '" + id + "' not found for " + repo + "#" + std::to_string(number) + "." +
                           (ids.empty() ? "\nNo cached elements. Call github_issues with this number first."
                                        : "\nAvailable: " + support::joined(ids, ", ")));
  }
  const nlohmann::json& content = field(*element, "content");
  const bool has_content = element->is_object() && element->contains("content");
  const bool structured = has_content && !content.is_string();
  // `lines` holds views into this string, so it must outlive them.
  const std::string text = !has_content ? std::string() : structured ? pretty(content) : content.get<std::string>();
  const auto lines = compact::split_lines(text);
  const std::string type = field(*element, "type").is_string() ? (*element)["type"].get<std::string>() : "unknown";

  if (drill.grep) {
    RE2::Options options;
    // A bad pattern is the caller's input, so it is reported in the answer below rather than in
    // RE2's log.
    options.set_log_errors(false);
    const RE2 pattern(*drill.grep, options);
    if (!pattern.ok()) return std::unexpected("Invalid grep pattern: " + pattern.error());
    if (structured) {
      nlohmann::json matches = nlohmann::json::array();
      structured_grep(content, pattern, drill.context, "", matches);
      return pretty({{"element_id", id}, {"type", type}, {"grep", *drill.grep}, {"matches", std::move(matches)}});
    }
    nlohmann::json result = without_content(*element);
    result["grep"] = *drill.grep;
    result["matches"] = line_grep(lines, pattern, drill.context);
    return pretty(result);
  }
  if (drill.lines) {
    static const RE2 range("^(\\d+)-(\\d+)$");
    std::string first, second;
    if (!RE2::FullMatch(*drill.lines, range, &first, &second)) {
      return std::unexpected("Invalid lines format: '" + *drill.lines + "'. Use 'start-end', e.g. '40-60'.");
    }
    const std::uint64_t start = range_number(first).value_or(1);
    const std::uint64_t end = range_number(second).value_or(UINT64_MAX);
    // Turns the one-based inclusive range into [skip, last): "40-60" gives skip 39 and last 60,
    // which is 21 lines. With only 50 lines, last becomes 50 and lines_shown reads "40-50". An end
    // too large for 64 bits becomes UINT64_MAX and is clamped in the same way.
    const std::uint64_t skip = start == 0 ? 0 : start - 1;
    nlohmann::json result = without_content(*element);
    // Arrays are paged by item, so "8-20" of ten items shows items 8 to 10. A structured object
    // falls through and is paged by the lines of its indented JSON.
    if (structured && content.is_array()) {
      const std::uint64_t total = content.size();
      const std::uint64_t last = std::min(end, total);
      nlohmann::json shown = nlohmann::json::array();
      for (std::uint64_t i = skip; i < last; ++i) shown.push_back(content[i]);
      result["content"] = std::move(shown);
      result["items_shown"] = std::to_string(start) + "-" + std::to_string(last);
      result["total_items"] = total;
      return pretty(result);
    }
    const std::uint64_t last = std::min<std::uint64_t>(end, lines.size());
    // A start past the clamped end shows nothing of the range.
    result["content"] = skip < last ? compact::join_lines(lines, skip, last) : std::string();
    result["lines_shown"] = std::to_string(start) + "-" + std::to_string(last);
    return pretty(result);
  }
  // A segment asked for without a filter answers with one short snippet per comment instead of the
  // full bodies; the hint names the two ways to get more.
  if (type == "comment_segment" && content.is_array()) {
    return pretty({{"element_id", id},
                   {"type", "comment_segment"},
                   {"total_comments", content.size()},
                   {"hint", "Use lines='1-20' to paginate, or grep='pattern' to search."},
                   {"comments", comment_summaries(content)}});
  }
  return pretty(*element);
}

}  // namespace ferrule::github

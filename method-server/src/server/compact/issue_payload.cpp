#include "server/compact/issue_payload.hpp"

#include <algorithm>

#include "server/compact/collapse.hpp"
#include "server/compact/element_store.hpp"
#include "server/compact/item_compactors.hpp"
#include "server/compact/json_size.hpp"
#include "server/support/json_depth.hpp"
#include "server/support/text_edges.hpp"
#include "server/support/text_lists.hpp"

namespace ferrule::compact {
namespace {

constexpr std::size_t kDigestFrom = 51;
constexpr std::size_t kDigestKept = 5;
constexpr std::size_t kMaxHighlights = 15;
constexpr std::size_t kHighlightBytes = 300;
constexpr std::size_t kPreviewLines = 20;
// Deeper payloads are refused before parsing: the fetch never builds one, and the writer recurses.
constexpr std::size_t kMaxPayloadDepth = 256;

std::string date_of(const nlohmann::json& item) {
  if (item.is_object()) {
    const auto created = item.find("created_at");
    if (created != item.end() && created->is_string()) return created->get<std::string>();
  }
  return "?";
}

void hide_bot_comments(nlohmann::json& payload, std::vector<std::string>& notes) {
  const auto comments = payload.find("comments");
  if (comments == payload.end() || !comments->is_array()) return;
  const auto before = comments->size();
  nlohmann::json kept = nlohmann::json::array();
  for (auto& comment : *comments) {
    bool bot = false;
    if (comment.is_object()) {
      const auto author = comment.find("author");
      bot = author != comment.end() && author->is_string() && author->get_ref<const std::string&>().size() >= 5 &&
            author->get_ref<const std::string&>().ends_with("[bot]");
    }
    if (!bot) kept.push_back(std::move(comment));
  }
  const auto hidden = before - kept.size();
  *comments = std::move(kept);
  if (hidden > 0) {
    payload["_bot_comments_hidden"] = hidden;
    notes.push_back(std::to_string(hidden) + " bot comments filtered");
  }
}

void digest_thread(nlohmann::json& payload, nlohmann::json* store, std::vector<std::string>& notes) {
  const auto comments = payload.find("comments");
  if (comments == payload.end() || !comments->is_array() || comments->size() < kDigestFrom) return;
  nlohmann::json& items = *comments;
  const std::size_t length = items.size();
  const std::size_t middle_count = length - 2 * kDigestKept;
  std::size_t maintainers = 0;
  nlohmann::json highlights = nlohmann::json::array();
  for (std::size_t i = kDigestKept; i < length - kDigestKept; ++i) {
    const std::string id = "comment_" + std::to_string(i);
    nlohmann::json& item = items[i];
    if (store != nullptr) {
      nlohmann::json content = item;
      if (content.is_object()) content["_index"] = i;
      (*store)[id] = {{"type", "comment"}, {"content", std::move(content)}};
    }
    if (item.is_object() && is_maintainer_comment(item)) {
      ++maintainers;
      if (highlights.size() < kMaxHighlights) {
        nlohmann::json highlight = item;
        const auto body = highlight.find("body");
        if (body != highlight.end() && body->is_string() && body->get_ref<const std::string&>().size() > kHighlightBytes) {
          *body = std::string(support::cut_at_byte(body->get_ref<const std::string&>(), kHighlightBytes)) + "\u2026";
        }
        highlight["_element_id"] = id;
        highlight["_index"] = i;
        highlights.push_back(std::move(highlight));
      }
    }
  }
  const std::string first_date = date_of(items[kDigestKept]);
  const std::string last_date = date_of(items[length - kDigestKept - 1]);
  nlohmann::json middle = nlohmann::json::array();
  for (std::size_t i = kDigestKept; i < length - kDigestKept; ++i) {
    nlohmann::json item = std::move(items[i]);
    if (item.is_object()) item["_index"] = i;
    middle.push_back(std::move(item));
  }
  nlohmann::json digested = nlohmann::json::array();
  for (std::size_t i = 0; i < kDigestKept; ++i) digested.push_back(std::move(items[i]));
  digested.push_back({{"author", "[system]"},
                      {"body", "--- " + std::to_string(middle_count) + " comments omitted (" +
                                   std::to_string(maintainers) + " from maintainers). Date range: " + first_date +
                                   " to " + last_date +
                                   ". Use element_id='comments_middle' with grep='pattern' to search. ---"}});
  const bool any_highlight = !highlights.empty();
  for (auto& highlight : highlights) digested.push_back(std::move(highlight));
  if (any_highlight) {
    digested.push_back({{"author", "[system]"}, {"body", "--- end maintainer highlights, recent comments follow ---"}});
  }
  for (std::size_t i = length - kDigestKept; i < length; ++i) digested.push_back(std::move(items[i]));
  items = std::move(digested);
  if (store != nullptr) {
    (*store)["comments_middle"] = {{"type", "comment_segment"},
                                   {"label", "middle"},
                                   {"comment_count", middle_count},
                                   {"content", std::move(middle)}};
  }
  const auto count = payload.find("comment_count");
  const std::uint64_t total = count != payload.end() && count->is_number_unsigned() ? count->get<std::uint64_t>() : length;
  notes.push_back("thread digest (" + std::to_string(total) + " total comments, " + std::to_string(2 * kDigestKept) +
                  " shown inline, " + std::to_string(std::min(maintainers, kMaxHighlights)) + " maintainer highlights)");
}

void cut_oversized_items(nlohmann::json& payload, nlohmann::json* store, std::size_t per_item,
                         std::vector<std::string>& notes) {
  if (const auto body = payload.find("body");
      body != payload.end() && body->is_string() && body->get_ref<const std::string&>().size() > per_item) {
    truncate_body_field(payload, per_item, store);
    notes.emplace_back("body truncated (over per-item limit)");
  }
  if (const auto files = payload.find("files"); files != payload.end() && files->is_array()) {
    std::size_t cut = 0;
    for (auto& file : *files) {
      if (!file.is_object()) continue;
      const auto patch_member = file.find("patch");
      if (patch_member == file.end() || !patch_member->is_string() ||
          patch_member->get_ref<const std::string&>().size() <= per_item) {
        continue;
      }
      const std::string patch = patch_member->get<std::string>();
      file.erase("patch");
      const auto lines = split_lines(patch);
      const std::uint64_t total = lines.size();
      const auto number_of = [&file](const char* name) -> std::uint64_t {
        const auto it = file.find(name);
        return it != file.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
      };
      const auto filename = file.find("filename");
      const std::string name = filename != file.end() && filename->is_string() ? filename->get<std::string>() : "";
      const auto id = store_patch_element(file, patch, name, number_of("additions"), number_of("deletions"), total, store);
      const std::size_t shown = std::min<std::size_t>(kPreviewLines, lines.size());
      file["patch_preview"] = join_lines(lines, 0, shown) + "\n\n... [" +
                              std::to_string(total > kPreviewLines ? total - kPreviewLines : 0) + " more lines]";
      if (id) file["patch_id"] = *id;
      ++cut;
    }
    if (cut > 0) notes.push_back(std::to_string(cut) + " large patch(es) collapsed (over per-item limit)");
  }
  if (const auto comments = payload.find("comments"); comments != payload.end() && comments->is_array()) {
    for (auto& comment : *comments) {
      if (!comment.is_object()) continue;
      const auto body = comment.find("body");
      if (body != comment.end() && body->is_string() && body->get_ref<const std::string&>().size() > per_item) {
        truncate_comment(comment, per_item, store);
      }
    }
  }
}

void collapse_comment_bodies(nlohmann::json& payload, nlohmann::json* store) {
  const auto comments = payload.find("comments");
  if (comments == payload.end() || !comments->is_array()) return;
  for (auto& comment : *comments) {
    if (!comment.is_object()) continue;
    const auto body = comment.find("body");
    if (body != comment.end() && body->is_string()) *body = collapse_text(body->get_ref<const std::string&>(), store);
  }
}

}  // namespace

std::vector<std::string> compact_payload(nlohmann::json& payload, nlohmann::json* store, const PayloadLimits& limits) {
  std::vector<std::string> notes;
  if (!payload.is_object()) return notes;
  hide_bot_comments(payload, notes);
  if (const auto body = payload.find("body"); body != payload.end() && body->is_string()) {
    *body = collapse_text(body->get_ref<const std::string&>(), store);
  }
  digest_thread(payload, store, notes);
  cut_oversized_items(payload, store, limits.per_item, notes);

  const auto target = static_cast<std::uint64_t>(static_cast<double>(limits.max_chars) * 0.9);
  if (json_size_estimate(payload) <= target) {
    assign_patch_ids(payload, store);
    if (!notes.empty()) payload["_compaction"] = support::joined(notes, "; ") + ". Use element_id to drill down.";
    return notes;
  }
  using Tier = std::pair<const char*, void (*)(nlohmann::json&, nlohmann::json*)>;
  static constexpr Tier kTiers[] = {
      {"code blocks collapsed", [](nlohmann::json& p, nlohmann::json* s) { collapse_comment_bodies(p, s); }},
      {"non-maintainer comments truncated",
       [](nlohmann::json& p, nlohmann::json* s) { truncate_non_maintainer_comments(p, 500, s); }},
      {"large patches (>80 lines) collapsed", [](nlohmann::json& p, nlohmann::json* s) { collapse_large_patches(p, 80, 20, s); }},
      {"maintainer comments truncated", [](nlohmann::json& p, nlohmann::json* s) { truncate_maintainer_comments(p, 5000, s); }},
      {"medium patches (>30 lines) collapsed",
       [](nlohmann::json& p, nlohmann::json* s) { collapse_large_patches(p, 30, 15, s); }},
      {"PR body truncated", [](nlohmann::json& p, nlohmann::json* s) { truncate_body_field(p, 5000, s); }},
      {"review comments compacted", [](nlohmann::json& p, nlohmann::json* s) { compact_reviews(p, 3, 300, s); }},
      {"all patches removed (use patch_id to drill down)", [](nlohmann::json& p, nlohmann::json* s) { remove_all_patches(p, s); }},
      {"aggressive compaction applied",
       [](nlohmann::json& p, nlohmann::json* s) {
         truncate_body_field(p, 2000, s);
         truncate_non_maintainer_comments(p, 200, s);
         truncate_maintainer_comments(p, 200, s);
         compact_reviews(p, 1, 150, s);
       }},
  };
  std::size_t tier = 0;
  for (const auto& [note, action] : kTiers) {
    if (tier > 0 && json_size_estimate(payload) <= target) break;
    action(payload, store);
    notes.emplace_back(note);
    ++tier;
  }
  assign_patch_ids(payload, store);
  payload["_compaction"] =
      "Budget compaction (tier " + std::to_string(tier) + "). " + support::joined(notes, "; ") + ". Use element_id to drill down.";
  return notes;
}

std::expected<CompactedIssue, std::string> compact_issue_json(const std::string& payload_text,
                                                              const std::optional<std::string>& elements_text,
                                                              const PayloadLimits& limits) {
  if (support::json_nesting_depth(payload_text) > kMaxPayloadDepth) {
    return std::unexpected("Invalid JSON: the payload nests deeper than " + std::to_string(kMaxPayloadDepth) + " levels");
  }
  nlohmann::json payload;
  try {
    payload = nlohmann::json::parse(payload_text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("Invalid JSON: ") + error.what());
  }
  std::optional<nlohmann::json> store;
  if (elements_text && support::json_nesting_depth(*elements_text) <= kMaxPayloadDepth) {
    store = nlohmann::json::parse(*elements_text, nullptr, false);
    if (store->is_discarded()) store.reset();
  }
  compact_payload(payload, store ? &*store : nullptr, limits);
  CompactedIssue result;
  result.text = payload.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (store) result.elements = store->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return result;
}

}  // namespace ferrule::compact

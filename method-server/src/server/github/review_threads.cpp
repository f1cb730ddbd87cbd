#include "server/github/review_threads.hpp"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "server/github/json_fields.hpp"

namespace ferrule::github {
namespace {

using Comments = std::vector<const nlohmann::json*>;

nlohmann::json reply_record(const nlohmann::json& reply) {
  return {{"author", login_of(reply)}, {"created_at", text_field(reply, "created_at")}, {"body", trimmed_body(reply)}};
}

nlohmann::json review_comment_record(const nlohmann::json& comment, const std::map<std::uint64_t, Comments>& replies_by_parent) {
  nlohmann::json replies = nlohmann::json::array();
  if (const auto found = replies_by_parent.find(unsigned_field(comment, "id").value_or(0)); found != replies_by_parent.end()) {
    for (const auto* reply : found->second) replies.push_back(reply_record(*reply));
  }
  nlohmann::json line;
  if (comment.is_object() && comment.contains("line")) line = comment["line"];
  else if (comment.is_object() && comment.contains("original_line")) line = comment["original_line"];
  return {{"author", login_of(comment)},        {"path", text_field(comment, "path")},
          {"line", std::move(line)},             {"diff_hunk", text_field(comment, "diff_hunk")},
          {"body", trimmed_body(comment)},       {"created_at", text_field(comment, "created_at")},
          {"replies", std::move(replies)}};
}

}  // namespace

nlohmann::json build_review_threads(const nlohmann::json& reviews, const nlohmann::json& review_comments) {
  std::map<std::uint64_t, Comments> replies_by_parent;
  std::map<std::optional<std::uint64_t>, Comments> top_level_by_review;
  if (review_comments.is_array()) {
    for (const auto& comment : review_comments) {
      if (const auto parent = unsigned_field(comment, "in_reply_to_id")) {
        replies_by_parent[*parent].push_back(&comment);
      } else {
        top_level_by_review[unsigned_field(comment, "pull_request_review_id")].push_back(&comment);
      }
    }
  }
  nlohmann::json records = nlohmann::json::array();
  std::set<std::uint64_t> seen;
  if (reviews.is_array()) {
    for (const auto& review : reviews) {
      const std::uint64_t id = unsigned_field(review, "id").value_or(0);
      seen.insert(id);
      nlohmann::json body = trimmed_body(review);
      const std::string state = text_field(review, "state");
      const auto comments = top_level_by_review.find(id);
      if (state == "COMMENTED" && body.is_null() && comments == top_level_by_review.end()) continue;
      nlohmann::json inline_comments = nlohmann::json::array();
      if (comments != top_level_by_review.end()) {
        for (const auto* comment : comments->second) inline_comments.push_back(review_comment_record(*comment, replies_by_parent));
      }
      records.push_back({{"author", login_of(review)},
                         {"author_association", text_field(review, "author_association")},
                         {"state", state},
                         {"submitted_at", text_field(review, "submitted_at")},
                         {"body", std::move(body)},
                         {"inline_comments", std::move(inline_comments)}});
    }
  }
  for (const auto& [review_id, comments] : top_level_by_review) {
    if (review_id && seen.contains(*review_id)) continue;
    for (const auto* comment : comments) {
      records.push_back({{"author", login_of(*comment)},
                         {"author_association", text_field(*comment, "author_association")},
                         {"state", "COMMENTED"},
                         {"submitted_at", text_field(*comment, "created_at")},
                         {"body", nullptr},
                         {"inline_comments", nlohmann::json::array({review_comment_record(*comment, replies_by_parent)})}});
    }
  }
  return records;
}

}  // namespace ferrule::github

/*
 * Fetches one GitHub discussion with a single GraphQL query and reshapes the answer into a flat
 * JSON record. The discussion, its comments and their replies all go through person_record, so
 * each level has the same author, date and body members. Those member names, with "comments" and
 * "replies", are the ones collect_related_refs walks. No further pages are requested, so the
 * limits in the query are the limits of the record.
 */
#include "server/github/discussion.hpp"

#include "server/github/json_fields.hpp"

namespace ferrule::github {
namespace {

// The names selected here are the ones the code below reads, so the two must change together. The
// answer's id is requested only so that a present answer can be told from null.
constexpr const char* kDiscussionQuery =
    "query($owner: String!, $repo: String!, $number: Int!) {\n  repository(owner: $owner, name: $repo) {\n    "
    "discussion(number: $number) {\n      number\n      title\n      body\n      author { login }\n      "
    "authorAssociation\n      createdAt\n      updatedAt\n      url\n      closed\n      locked\n      answer { id }\n  "
    "    labels(first: 20) { nodes { name } }\n      category { name }\n      comments(first: 100) {\n        "
    "totalCount\n        nodes {\n          author { login }\n          authorAssociation\n          createdAt\n       "
    "   body\n          isAnswer\n          replies(first: 100) {\n            nodes {\n              author { login "
    "}\n              authorAssociation\n              createdAt\n              body\n            }\n          }\n    "
    "    }\n      }\n    }\n  }\n}";


// GitHub gives a null author once the account is gone, so a placeholder stands in for the login.
std::string author_login(const nlohmann::json& node) {
  const auto& login = field(field(node, "author"), "login");
  return login.is_string() ? login.get<std::string>() : std::string("(deleted)");
}

nlohmann::json person_record(const nlohmann::json& node) {
  return {{"author", author_login(node)},
          {"author_association", text_field(node, "authorAssociation")},
          {"created_at", text_field(node, "createdAt")},
          {"body", trimmed_body(node)}};
}

}  // namespace

std::expected<nlohmann::json, std::string> fetch_discussion(const GithubClient& client, const std::string& repo,
                                                            std::uint64_t number) {
  // GraphQL takes owner and name apart: "octo/app" is sent as owner "octo" and repo "app". Without
  // a slash there is nothing to split, and the call fails before any request is made.
  const auto slash = repo.find('/');
  if (slash == std::string::npos) return std::unexpected(std::string("Invalid repo format for GraphQL"));
  auto data = client.graphql(kDiscussionQuery,
                             {{"owner", repo.substr(0, slash)}, {"repo", repo.substr(slash + 1)}, {"number", number}});
  if (!data) return std::unexpected(data.error());
  const auto& discussion = field(field(*data, "repository"), "discussion");
  // An answer can arrive without error and still hold null in place of the discussion; that
  // becomes a not-found error instead of a record of empty fields.
  if (!discussion.is_object()) {
    return std::unexpected("Discussion #" + std::to_string(number) + " not found in " + repo);
  }
  nlohmann::json record = person_record(discussion);
  record["type"] = "discussion";
  record["number"] = number;
  record["repo"] = repo;
  record["title"] = text_field(discussion, "title");
  record["state"] = field(discussion, "closed") == true ? "closed" : "open";
  record["updated_at"] = text_field(discussion, "updatedAt");
  record["url"] = text_field(discussion, "url");
  nlohmann::json labels = nlohmann::json::array();
  if (const auto& nodes = field(field(discussion, "labels"), "nodes"); nodes.is_array()) {
    for (const auto& label : nodes) {
      // The check must come first: indexing a const JSON object by a name it lacks is undefined
      // behaviour.
      if (field(label, "name").is_string()) labels.push_back(label["name"]);
    }
  }
  record["labels"] = std::move(labels);
  const auto& comments = field(discussion, "comments");
  // Counts the comments on GitHub, not those fetched: a discussion with 250 reports 250 here while
  // "comments" holds 100.
  record["comment_count"] = unsigned_field(comments, "totalCount").value_or(0);
  nlohmann::json comment_records = nlohmann::json::array();
  if (const auto& nodes = field(comments, "nodes"); nodes.is_array()) {
    for (const auto& node : nodes) {
      nlohmann::json comment = person_record(node);
      // Written only when true, like "answered" below, and "replies" only when there are some, so
      // a reader must treat a missing member as no.
      if (field(node, "isAnswer") == true) comment["is_answer"] = true;
      if (const auto& replies = field(field(node, "replies"), "nodes"); replies.is_array() && !replies.empty()) {
        nlohmann::json reply_records = nlohmann::json::array();
        for (const auto& reply : replies) reply_records.push_back(person_record(reply));
        comment["replies"] = std::move(reply_records);
      }
      comment_records.push_back(std::move(comment));
    }
  }
  record["comments"] = std::move(comment_records);
  if (const auto category = text_field(field(discussion, "category"), "name"); !category.empty()) record["category"] = category;
  if (!field(discussion, "answer").is_null()) record["answered"] = true;
  return record;
}

}  // namespace ferrule::github

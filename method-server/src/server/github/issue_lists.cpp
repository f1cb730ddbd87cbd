/*
 * Answers a query for issues, pull requests or discussions with a plain text listing: a heading
 * with counts, then one line per item. A query with search text goes to GitHub's search, and one
 * without lists the repository's items. Issues and pull requests come over REST and discussions
 * over GraphQL, and each item passes through a line builder that tolerates missing fields.
 * Failures travel as the error side of Answer, while an empty result is a success whose text
 * begins with "No". The combined search recognises empty results by that beginning, so the wording
 * is part of the logic.
 */
#include "server/github/issue_lists.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "server/github/json_fields.hpp"
#include "server/github/repo_names.hpp"
#include "server/github/text_marks.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::github {
namespace {

// The selected fields are those discussion_line reads, so a field added there must be requested
// here and in the listing's own query too.
constexpr const char* kDiscussionSearchQuery =
    "query($q: String!, $first: Int!) {\n  search(type: DISCUSSION, query: $q, first: $first) {\n    "
    "discussionCount\n    nodes {\n      ... on Discussion {\n        number\n        title\n        author { login "
    "}\n        createdAt\n        closed\n        comments { totalCount }\n        category { name }\n        "
    "labels(first: 5) { nodes { name } }\n        answer { id }\n      }\n    }\n  }\n}";

// GitHub serves at most 100 items a page and one page is read, so a limit of 250 yields no more
// than 100 items.
std::uint64_t page_size(std::uint64_t limit) { return std::min<std::uint64_t>(limit, 100); }

std::string plural(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Removes the line break that the listing loops leave after the last item.
std::string trimmed_end(std::string text) {
  text.resize(support::trim_trailing_space(text).size());
  return text;
}

// Percent-encoding of a query parameter's value: everything but RFC 3986's unreserved characters.
std::string query_value(const std::string& text) {
  // curl allocates the result, so it must go back through curl_free. A length of 0 makes curl
  // measure the text with strlen, which still finds an empty string empty.
  std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())),
                                                      &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

// Splits at commas, trims each piece and drops empty ones: "bug, help wanted,," gives "bug" and
// "help wanted".
std::vector<std::string> label_names(const std::optional<std::string>& labels) {
  std::vector<std::string> names;
  if (!labels) return names;
  std::string_view rest = *labels;
  while (true) {
    const auto comma = rest.find(',');
    const auto piece = support::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) names.emplace_back(piece);
    // Must come before the prefix is removed: npos + 1 wraps to 0, so the loop would never
    // advance.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

// The first 10 bytes of a timestamp when they end on a character boundary; `exact_ten` also takes a text of
// exactly 10 bytes, `whole_when_short` keeps a shorter text whole.
std::string date_part(const std::string& text, bool whole_when_short) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut in front of one would split
  // it. "2024-05-01T12:00:00Z" has "T" at index 10 and becomes "2024-05-01".
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80) return text.substr(0, 10);
  if (text.size() == 10) return text;
  return whole_when_short ? text : std::string();
}

// Brings its own leading comma, as in ", 3 comments", so that a missing or zero count leaves no
// stray punctuation inside the parentheses.
std::string comments_part(std::optional<std::uint64_t> count) {
  if (!count || *count == 0) return "";
  return ", " + plural(*count, "comment");
}

// Gives " [bug, help wanted]" with its leading space, or nothing at all, so callers can append it
// without checking.
std::string names_in_brackets(const nlohmann::json& list) {
  std::string joined;
  if (list.is_array()) {
    for (const auto& label : list) {
      const auto& name = field(label, "name");
      if (!name.is_string()) continue;
      if (!joined.empty()) joined += ", ";
      joined += name.get<std::string>();
    }
  }
  return joined.empty() ? "" : " [" + joined + "]";
}

// After the dash come author, date and comments, as in "octocat (2024-05-01, 3 comments)".
std::string item_tail(const nlohmann::json& item) {
  return std::string(kDash) + login_of(item) + " (" + date_part(text_field(item, "created_at"), true) +
         comments_part(unsigned_field(item, "comments")) + ")";
}

std::string number_text(const nlohmann::json& item) { return std::to_string(unsigned_field(item, "number").value_or(0)); }

// GitHub's issue endpoints return pull requests as well; the presence of this key tells them
// apart.
bool is_pull_request(const nlohmann::json& item) { return item.is_object() && item.contains("pull_request"); }

std::string pr_list_line(const nlohmann::json& item) {
  std::string line = "  #" + number_text(item) + names_in_brackets(field(item, "labels"));
  // Comparing with true also covers an absent or non-boolean value, which simply compares unequal.
  if (field(item, "draft") == true) line += " [draft]";
  line += " " + text_field(item, "title") + item_tail(item);
  const std::string head = text_field(field(item, "head"), "ref");
  const std::string base = text_field(field(item, "base"), "ref");
  // The branches are shown as a pair or not at all, since an arrow with one end would mislead.
  if (!head.empty() && !base.empty()) line += " " + head + " -> " + base;
  return line;
}

// GitHub gives a null author when the account is gone.
std::string discussion_author(const nlohmann::json& node) {
  const auto& login = field(field(node, "author"), "login");
  return login.is_string() ? login.get<std::string>() : std::string("(deleted)");
}

// The line of a discussion node; the listing shows a closed mark, the search does not.
std::string discussion_line(const nlohmann::json& node, bool listing) {
  std::string line = "  #" + number_text(node);
  if (const auto category = text_field(field(node, "category"), "name"); !category.empty()) line += " [" + category + "]";
  line += names_in_brackets(field(field(node, "labels"), "nodes"));
  // The query asks for the answer's id merely to learn whether there is an answer; null means
  // none.
  if (!field(node, "answer").is_null()) line += " [answered]";
  if (listing && field(node, "closed") == true) line += " [closed]";
  line += " " + text_field(node, "title") + kDash + discussion_author(node) + " (" +
          date_part(text_field(node, "createdAt"), false) +
          comments_part(unsigned_field(field(node, "comments"), "totalCount")) + ")";
  return line;
}

// The specific statuses 403 and 422 are handled before the general status failure, which would
// otherwise swallow them. Past those branches the outcome is a response with a body to parse.
Answer search_issues_rest(const GithubClient& client, const ItemQuery& query, const std::string& kind) {
  // The qualifiers begin with a space, so they join the words directly: "crash" becomes "crash
  // repo:octo/app type:issue state:open".
  const std::string q = query.query.value_or("") + search_qualifiers(query.repo, kind, query.state, query.labels);
  std::string url = client.rest_url("search/issues") + "?q=" + query_value(q) +
                    "&per_page=" + std::to_string(page_size(query.limit));
  if (query.sort) url += "&sort=" + query_value(*query.sort);
  const RequestOutcome outcome = client.get_with_retry(url);
  if (outcome.kind == RequestOutcome::Kind::status_failure && outcome.answer.status == 403) {
    std::string message = forbidden_message(outcome.answer);
    // Matches the opening of forbidden_message's rate-limit text and swaps in a shorter one. Other
    // 403 messages, such as those naming permissions, pass unchanged.
    if (message.starts_with("GitHub API rate limit exceeded.")) {
      message = "GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN for higher limits.";
    }
    return std::unexpected(message);
  }
  if (outcome.kind == RequestOutcome::Kind::status_failure && outcome.answer.status == 422) {
    // GitHub answers 422 to a search it cannot process; its body is passed on because it carries
    // the reason.
    return std::unexpected("GitHub search validation error: " + support::lossy_text(outcome.answer.body));
  }
  if (outcome.kind == RequestOutcome::Kind::transport_failure) {
    return std::unexpected("GitHub search error: " + outcome.description);
  }
  if (outcome.kind == RequestOutcome::Kind::status_failure) {
    return std::unexpected("GitHub search error: " + outcome.url + ": status code " +
                           std::to_string(outcome.answer.status));
  }
  const auto parsed = client.parse_json(outcome.answer.body, "JSON parse error: ");
  if (!parsed) return std::unexpected(parsed.error());
  const auto& items = field(*parsed, "items");
  const std::string quoted_query = "\"" + query.query.value_or("") + "\" in " + query.repo;
  if (!items.is_array() || items.empty()) return "No results for " + quoted_query + ".";
  // The first number counts the items on this page and the second all matches GitHub reports, as
  // in "30 results (of 412)".
  std::string text = plural(items.size(), "result") + " (of " +
                     std::to_string(unsigned_field(*parsed, "total_count").value_or(0)) + ") for " + quoted_query + ":\n";
  for (const auto& item : items) text += issue_line(item) + "\n";
  return trimmed_end(std::move(text));
}

Answer search_discussions(const GithubClient& client, const ItemQuery& query) {
  // The kind "discussion" adds no type qualifier; the GraphQL query itself restricts the search to
  // discussions.
  const std::string q = query.query.value_or("") + search_qualifiers(query.repo, "discussion", query.state, query.labels);
  auto data = client.graphql(kDiscussionSearchQuery, {{"q", q}, {"first", page_size(query.limit)}});
  if (!data) return std::unexpected(data.error());
  const auto& search = field(*data, "search");
  const auto& nodes = field(search, "nodes");
  const std::string quoted_query = "\"" + query.query.value_or("") + "\" in " + query.repo;
  if (!nodes.is_array() || nodes.empty()) return "No discussion results for " + quoted_query + ".";
  std::string text = plural(nodes.size(), "discussion") + " (of " +
                     std::to_string(unsigned_field(search, "discussionCount").value_or(0)) + ") for " + quoted_query + ":\n";
  for (const auto& node : nodes) {
    const auto number = unsigned_field(node, "number");
    // A node that is null, or that did not match the Discussion fragment, carries no number and
    // gets no line.
    if (!node.is_object() || !number || *number == 0) continue;
    text += discussion_line(node, false) + "\n";
  }
  return trimmed_end(std::move(text));
}

Answer list_discussions(const GithubClient& client, const ItemQuery& query, const std::string& sort) {
  const auto slash = query.repo.find('/');
  if (slash == std::string::npos) return std::unexpected("Invalid repo format: " + query.repo);
  // The order is spliced into the query text, so it must be one of these two fixed words. The
  // caller's own values travel as variables and cannot alter the query.
  const std::string order = sort == "updated" ? "UPDATED_AT" : "CREATED_AT";
  // Stays null for any other state, such as "all", and a null variable means no filter by state.
  nlohmann::json states;
  if (query.state == "open") states = nlohmann::json::array({"OPEN"});
  else if (query.state == "closed") states = nlohmann::json::array({"CLOSED"});
  const std::string document =
      "query($owner: String!, $repo: String!, $first: Int!, $states: [DiscussionState!]) {\n"
      "  repository(owner: $owner, name: $repo) {\n"
      "    discussions(first: $first, states: $states, orderBy: {field: " + order + ", direction: DESC}) {\n"
      "      nodes {\n        number\n        title\n        author { login }\n        createdAt\n        closed\n"
      "        comments { totalCount }\n        category { name }\n        labels(first: 5) { nodes { name } }\n"
      "        answer { id }\n      }\n    }\n  }\n}";
  auto data = client.graphql(document, {{"owner", query.repo.substr(0, slash)},
                                        {"repo", query.repo.substr(slash + 1)},
                                        {"first", page_size(query.limit)},
                                        {"states", states}});
  if (!data) return std::unexpected(data.error());
  // An absent repository or list ends as null through the chained lookups and is answered like an
  // empty one.
  const auto& nodes = field(field(field(*data, "repository"), "discussions"), "nodes");
  if (!nodes.is_array() || nodes.empty()) return "No " + query.state + " discussions in " + query.repo + ".";
  std::string text = plural(nodes.size(), "discussion") + " in " + query.repo + " (" + query.state + "):\n";
  for (const auto& node : nodes) text += discussion_line(node, true) + "\n";
  return trimmed_end(std::move(text));
}

}  // namespace

// States other than open and closed add nothing. Labels containing a space are quoted, because a
// space ends a qualifier: "bug, help wanted" gives label:bug label:"help wanted".
std::string search_qualifiers(const std::string& repo, const std::string& kind, const std::string& state,
                              const std::optional<std::string>& labels) {
  std::string text = " repo:" + repo;
  if (kind == "pr") text += " type:pr";
  else if (kind == "issue") text += " type:issue";
  if (state == "open" || state == "closed") text += " state:" + state;
  for (const auto& label : label_names(labels)) {
    text += label.find(' ') == std::string::npos ? " label:" + label : " label:\"" + label + "\"";
  }
  return text;
}

// A pull request among issues is marked, as in "#12 [bug] [PR] Fix crash".
std::string issue_line(const nlohmann::json& item) {
  return "  #" + number_text(item) + names_in_brackets(field(item, "labels")) + (is_pull_request(item) ? " [PR] " : " ") +
         text_field(item, "title") + item_tail(item);
}

// Any kind but the three named ones runs all three searches in turn, each with the full limit, and
// the first failure ends the whole answer.
Answer search_github_items(const GithubClient& client, const ItemQuery& query) {
  if (query.kind == "issue" || query.kind == "pr") return search_issues_rest(client, query, query.kind);
  if (query.kind == "discussion") return search_discussions(client, query);
  const auto issues_answer = search_issues_rest(client, query, "issue");
  if (!issues_answer) return issues_answer;
  const auto pulls_answer = search_issues_rest(client, query, "pr");
  if (!pulls_answer) return pulls_answer;
  const std::string& issues = *issues_answer;
  const std::string& pulls = *pulls_answer;
  // A listing with hits begins with its count, so these words cannot be mistaken for one.
  const bool no_issues = issues.starts_with("No results");
  const bool no_pulls = pulls.starts_with("No results");
  // With both empty, one "No results" text is enough, as the two read the same. With one empty,
  // the other stands alone, so no empty notice appears beside real hits.
  const std::string rest = no_issues && no_pulls ? issues : no_issues ? pulls : no_pulls ? issues : issues + "\n\n" + pulls;
  const auto discussions_answer = search_discussions(client, query);
  if (!discussions_answer) return discussions_answer;
  const std::string& discussions = *discussions_answer;
  if (discussions.starts_with("No discussion")) return rest;
  // Reached when discussions were found, so a notice that nothing matched must give way to them.
  if (rest.starts_with("No results")) return discussions;
  return rest + "\n\n" + discussions;
}

Answer list_github_items(const GithubClient& client, const ItemQuery& query) {
  const std::string sort = query.sort.value_or("created");
  if (query.kind == "discussion") return list_discussions(client, query, sort);
  // The state, sort and labels are the agent's text: encoded, so that none can add parameters of its own.
  const std::string common = "?state=" + query_value(query.state) + "&sort=" + query_value(sort) +
                             "&direction=desc&per_page=" + std::to_string(page_size(query.limit));
  const bool pulls = query.kind == "pr";
  std::string path = "repos/" + query.repo + (pulls ? "/pulls" : "/issues") + common;
  // GitHub's pull request listing has no label filter, so labels are sent for issues alone. The
  // comma-separated list is encoded as a single value.
  if (!pulls && query.labels && !query.labels->empty()) path += "&labels=" + query_value(*query.labels);
  auto listed = client.get(client.rest_url(path));
  if (!listed) return std::unexpected(listed.error());
  if (!listed->is_array()) return std::unexpected("Unexpected response format.");
  std::vector<std::string> lines;
  for (const auto& item : *listed) {
    if (pulls) lines.push_back(pr_list_line(item));
    else if (query.kind == "issue" && is_pull_request(item)) continue;
    else lines.push_back(issue_line(item));
  }
  const std::string noun = pulls ? "pull request" : query.kind == "issue" ? "issue" : "issue or pull request";
  const std::string plural_noun = pulls ? "pull requests" : query.kind == "issue" ? "issues" : "issues or pull requests";
  if (lines.empty()) return "No " + query.state + " " + plural_noun + " in " + query.repo + ".";
  std::string text = std::to_string(lines.size()) + " " + (lines.size() == 1 ? noun : plural_noun) + " in " + query.repo +
                     " (" + query.state + "):\n";
  for (const auto& line : lines) text += line + "\n";
  return trimmed_end(std::move(text));
}

// The name is checked first because the functions below place it unencoded in request paths. A
// query that is present but empty still counts as a search.
Answer dispatch_github_issues(const GithubClient& client, const ItemQuery& query) {
  if (auto valid = validate_repo_name(query.repo); !valid) return std::unexpected(valid.error());
  if (query.query) return search_github_items(client, query);
  return list_github_items(client, query);
}

}  // namespace ferrule::github

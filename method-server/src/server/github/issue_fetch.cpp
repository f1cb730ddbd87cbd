/*
 * Builds one JSON record for a numbered issue, pull request or discussion and hands back its
 * compacted text. The issue endpoint is read first, and its answer decides whether the pull
 * request reads are added. The remaining parts are read in parallel into a vector whose positions
 * identify them, and are merged into the record on the calling thread once all reads have ended. A
 * part that cannot be read leaves an empty list or absent keys instead of failing the whole fetch.
 * Related references and compaction come last, since they work on the finished record.
 */
#include "server/github/issue_fetch.hpp"

#include <re2/re2.h>

#include <functional>
#include <future>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/compact/issue_payload.hpp"
#include "server/github/cross_refs.hpp"
#include "server/github/discussion.hpp"
#include "server/github/json_fields.hpp"
#include "server/github/repo_names.hpp"
#include "server/github/review_threads.hpp"

namespace ferrule::github {
namespace {

using ReadOutcome = std::expected<nlohmann::json, std::string>;

// Captures "owner/repo" from an item's web address: on the web host, a path of /octo/app/issues/7
// yields "octo/app". The repository must stay the first capturing group, because PartialMatch
// fills its arguments in group order. The static is built once, on first use.
const RE2& issue_url_repo_pattern() {
  static const RE2 pattern("^https://" + web_host_pattern() + "/([^/]+/[^/]+)/");
  return pattern;
}

// Runs every read on a thread of its own and joins them all, in order, before returning; a read that could not
// get a thread runs on the caller's.
std::vector<ReadOutcome> run_readers(std::vector<std::function<ReadOutcome()>> readers) {
  std::vector<std::future<ReadOutcome>> running;
  running.reserve(readers.size());
  for (auto& reader : readers) {
    try {
      // The task gets its own copy of the function, but whatever the function captured by
      // reference still belongs to the caller.
      running.push_back(std::async(std::launch::async, reader));
    } catch (const std::system_error&) {
      // The outcome is wrapped in a ready future so that it keeps its place in the vector; callers
      // find results by position.
      std::promise<ReadOutcome> done;
      done.set_value(reader());
      running.push_back(done.get_future());
    }
  }
  std::vector<ReadOutcome> outcomes;
  outcomes.reserve(running.size());
  // get() rethrows what a reader threw. Even then no thread outlives this call, because the
  // destructor of a future from std::async waits for its task.
  for (auto& future : running) outcomes.push_back(future.get());
  return outcomes;
}

// The fields that issues and pull requests share. The comment_count is GitHub's own total, so it
// can exceed the number of comments gathered later when middle pages are skipped.
nlohmann::json base_record(const nlohmann::json& issue, const std::string& repo, std::uint64_t number) {
  nlohmann::json labels = nlohmann::json::array();
  if (const auto& list = field(issue, "labels"); list.is_array()) {
    for (const auto& label : list) {
      // The test comes first because operator[] on a const object needs the key to be present.
      if (field(label, "name").is_string()) labels.push_back(label["name"]);
    }
  }
  return {{"type", issue.is_object() && issue.contains("pull_request") ? "pull_request" : "issue"},
          {"number", number},
          {"repo", repo},
          {"title", text_field(issue, "title")},
          {"state", text_field(issue, "state")},
          {"author", login_of(issue)},
          {"author_association", text_field(issue, "author_association")},
          {"created_at", text_field(issue, "created_at")},
          {"updated_at", text_field(issue, "updated_at")},
          {"url", text_field(issue, "html_url")},
          {"labels", std::move(labels)},
          {"body", trimmed_body(issue)},
          {"comment_count", unsigned_field(issue, "comments").value_or(0)}};
}

// A failed read and an answer that is no array both give an empty list, so the record has a
// comments key either way.
nlohmann::json comment_entries(const ReadOutcome& read) {
  nlohmann::json entries = nlohmann::json::array();
  if (!read || !read->is_array()) return entries;
  for (const auto& comment : *read) {
    // The marker from get_paginated is turned into an entry of its own, at the point of the gap,
    // so a reader can tell that the conversation is not continuous there.
    if (comment.is_object() && comment.contains("_skipped_middle")) {
      entries.push_back({{"author", "[system]"}, {"body", "--- older comments omitted (middle pages skipped) ---"}});
      continue;
    }
    entries.push_back({{"author", login_of(comment)},
                       {"author_association", text_field(comment, "author_association")},
                       {"body", trimmed_body(comment)},
                       {"created_at", text_field(comment, "created_at")}});
  }
  return entries;
}

// Keeps commit references and cross-references and drops other events. The skipped-middle marker
// has no "event" key, so it matches neither branch and leaves no trace here.
nlohmann::json timeline_entries(const ReadOutcome& read, const std::string& repo) {
  nlohmann::json entries = nlohmann::json::array();
  if (!read || !read->is_array()) return entries;
  for (const auto& event : *read) {
    if (!event.is_object()) continue;
    const auto& kind = field(event, "event");
    if (kind == "referenced") {
      std::string sha = text_field(event, "commit_id");
      if (sha.size() > 10) sha.resize(10);
      entries.push_back({{"event", "commit-reference"},
                         {"commit_sha", sha},
                         {"author", login_of(event, "actor")},
                         {"created_at", text_field(event, "created_at")}});
    } else if (kind == "cross-referenced") {
      const auto& source = field(field(event, "source"), "issue");
      const auto source_number = unsigned_field(source, "number");
      // Without a number there is nothing to point at, so the event is dropped.
      if (!source.is_object() || !source_number) continue;
      std::string source_repo;
      // The source may live in another repository, which its address tells. When the address does
      // not match, the repository being read is assumed.
      if (!RE2::PartialMatch(text_field(source, "html_url"), issue_url_repo_pattern(), &source_repo)) source_repo = repo;
      entries.push_back({{"event", "cross-reference"},
                         {"source_type", source.contains("pull_request") ? "pull_request" : "issue"},
                         {"source_number", *source_number},
                         {"source_repo", source_repo},
                         {"source_title", text_field(source, "title")},
                         {"author", login_of(event, "actor")},
                         {"created_at", text_field(event, "created_at")}});
    }
  }
  return entries;
}

nlohmann::json file_entries(const ReadOutcome& read) {
  nlohmann::json entries = nlohmann::json::array();
  if (!read || !read->is_array()) return entries;
  for (const auto& file : *read) {
    entries.push_back({{"additions", unsigned_field(file, "additions").value_or(0)},
                       {"deletions", unsigned_field(file, "deletions").value_or(0)},
                       {"filename", text_field(file, "filename")},
                       {"patch", copy_field(file, "patch")},
                       {"status", text_field(file, "status")}});
  }
  return entries;
}

// Adds what the pull request endpoint alone supplies. The keys merged_by and merged_at are written
// for merged pull requests and otherwise stay absent.
void apply_detail(nlohmann::json& record, const nlohmann::json& detail) {
  const bool merged = field(detail, "merged").is_boolean() && detail["merged"].get<bool>();
  record["merged"] = merged;
  if (merged) {
    record["merged_by"] = copy_field(field(detail, "merged_by"), "login");
    record["merged_at"] = copy_field(detail, "merged_at");
  }
  record["base"] = text_field(field(detail, "base"), "ref");
  record["head"] = text_field(field(detail, "head"), "label");
  for (const char* name : {"additions", "deletions", "changed_files"}) {
    const auto& value = field(detail, name);
    // A missing count becomes 0, while a count that is present but null stays null.
    record[name] = value.is_null() && !(detail.is_object() && detail.contains(name)) ? nlohmann::json(0) : value;
  }
}

// Reads the parts in parallel and adds them to the record, which the readers themselves never
// touch; it therefore needs no lock.
void gather_issue_parts(const GithubClient& client, const std::string& repo, std::uint64_t number, bool pull_request,
                        nlohmann::json& record) {
  const std::string issue_path = "repos/" + repo + "/issues/" + std::to_string(number);
  const std::string pull_path = "repos/" + repo + "/pulls/" + std::to_string(number);
  // The order here fixes the indexes used below: 0 comments, 1 timeline, 2 detail, 3 reviews, 4
  // review comments, 5 files. The lambdas hold references to the local paths, which is sound
  // because run_readers joins every thread before it returns.
  std::vector<std::function<ReadOutcome()>> readers = {
      [&] { return client.get_paginated(issue_path + "/comments", 5, 5); },
      [&] { return client.get_paginated(issue_path + "/timeline", 3, 2); },
  };
  if (pull_request) {
    readers.push_back([&] { return client.get(pull_path); });
    // Zero head pages means every page, so reviews, review comments and files are read whole.
    readers.push_back([&] { return client.get_paginated(pull_path + "/reviews", 0, 0); });
    readers.push_back([&] { return client.get_paginated(pull_path + "/comments", 0, 0); });
    readers.push_back([&] { return client.get_paginated(pull_path + "/files", 0, 0); });
  }
  const auto outcomes = run_readers(std::move(readers));
  record["comments"] = comment_entries(outcomes[0]);
  // Unlike comments, this key is left out when there is nothing to show.
  if (auto referenced = timeline_entries(outcomes[1], repo); !referenced.empty()) record["referenced_by"] = std::move(referenced);
  if (!pull_request) return;
  if (outcomes[2]) apply_detail(record, *outcomes[2]);
  const nlohmann::json empty = nlohmann::json::array();
  // Either half may have failed; an empty list stands in for it so that the other is still used.
  record["reviews"] = build_review_threads(outcomes[3] ? *outcomes[3] : empty, outcomes[4] ? *outcomes[4] : empty);
  record["files"] = file_entries(outcomes[5]);
}

// Related references, then compaction with the default limits and an empty store.
std::expected<FetchedIssue, std::string> finish_record(nlohmann::json& record, const std::string& repo,
                                                       std::uint64_t number) {
  // References must be added before the dump, or the compacted text would lack them.
  add_related_refs(record, repo, number);
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto compacted = compact::compact_issue_json(text, std::string(R"({"_n":0})"));
  if (!compacted) return std::unexpected("Compaction error: " + compacted.error());
  return FetchedIssue{std::move(compacted->text), std::move(compacted->elements)};
}

}  // namespace

std::expected<FetchedIssue, std::string> fetch_github_issue(const GithubClient& client, const std::string& repo,
                                                            std::uint64_t number) {
  // Checked before any request is sent, so a missing token gives this advice and not an error from
  // GitHub.
  if (!github_token_from_env()) {
    return std::unexpected(std::string(
        "No GitHub token found. A token is required for fetching issues/PRs (cross-references, higher rate "
        "limits).\n\nSet the GITHUB_TOKEN or GH_TOKEN environment variable, or use load_env() to load it from a .env "
        "file.\n\nThe token needs no special scopes \xE2\x80\x94 a classic PAT with default (no) permissions works for "
        "public repos."));
  }
  auto issue = client.get("repos/" + repo + "/issues/" + std::to_string(number));
  if (!issue) {
    // The fallback hangs on the opening words of the client's message: if that wording changes,
    // discussions are no longer tried. Other failures, such as a rate limit, are returned
    // unchanged.
    if (!issue.error().starts_with("Not found:")) return std::unexpected(issue.error());
    const std::string not_found =
        "#" + std::to_string(number) + " not found in " + repo + " (checked Issues, PRs, and Discussions).";
    auto discussion = fetch_discussion(client, repo, number);
    // From here on any failure, compaction included, is reported as not found, because the issue
    // read has already given that answer.
    if (!discussion) return std::unexpected(not_found);
    auto finished = finish_record(*discussion, repo, number);
    if (!finished) return std::unexpected(not_found);
    return finished;
  }
  // The same test sets the type in base_record, so the record's type and the parts gathered for it
  // agree.
  const bool pull_request = issue->is_object() && issue->contains("pull_request");
  nlohmann::json record = base_record(*issue, repo, number);
  gather_issue_parts(client, repo, number, pull_request, record);
  return finish_record(record, repo, number);
}

}  // namespace ferrule::github

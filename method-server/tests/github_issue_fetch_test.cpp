// The issue fetch, the lists and the searches of github_issues against a stand-in on the loopback address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "github_stand_in.hpp"
#include "server/github/element_cache.hpp"
#include "server/github/issue_fetch.hpp"
#include "server/github/issue_lists.hpp"

namespace ferrule::github {
namespace {

using nlohmann::json;
using testing::GithubStandIn;
using testing::StandInAnswer;
using testing::StandInRequest;

// The fixture puts this in GITHUB_TOKEN, because fetch_github_issue returns an error before
// sending a request when it finds no token.
constexpr const char* kFetchToken = "ghp_fetch_test_token_abcdef012345";

// A stand-in that answers by the path of the request (the query left out), 404 for anything else; GraphQL
// requests go to `graphql`.
class FetchTest : public ::testing::Test {
 protected:
  // The handler captures `this` and looks up `routes_` and `graphql_` at the time of a request, so
  // a test may add or replace answers after the client is built.
  FetchTest()
      : stand_in_([this](const StandInRequest& request) {
          if (request.target == "/graphql") return graphql_(json::parse(request.body));
          // Without a query find gives npos, and substr then keeps the whole target.
          const std::string path = request.target.substr(0, request.target.find('?'));
          const auto found = routes_.find(path);
          // Tests lean on this default. An issue number with no route leads to the discussion
          // lookup, and an unrouted list of comments, reviews or files ends up as an empty array
          // in the record.
          if (found == routes_.end()) return StandInAnswer{404, {}, R"({"message":"Not Found"})"};
          return found->second(request);
        }) {
    ::setenv("GITHUB_TOKEN", kFetchToken, 1);
    ::unsetenv("GH_TOKEN");
    HttpSettings settings;
    settings.api_base = stand_in_.base();
    // Keeps the first wait before a retry at a millisecond, so a route that answers with an error
    // does not slow the tests down.
    settings.first_retry_wait = std::chrono::milliseconds(1);
    client_ = std::make_unique<GithubClient>(settings);
  }
  // The environment belongs to the whole process, so the token is removed again before the next
  // test runs.
  ~FetchTest() override { ::unsetenv("GITHUB_TOKEN"); }

  // Serialises the body once and answers 200 without a Link header, which makes it a single page.
  // A second call for the same path replaces the earlier answer.
  void route(const std::string& path, json body) {
    routes_[path] = [body = body.dump()](const StandInRequest&) { return StandInAnswer{200, {}, body}; };
  }
  json fetched(std::uint64_t number) {
    auto result = fetch_github_issue(*client_, "o/r", number);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. The streamed error() is evaluated only when the check fails, so
    // it is not read from a result that holds a value.
    EXPECT_TRUE(result.has_value()) << result.error();
    // After a failure the caller gets a null json, and its comparison with the expected record
    // fails too.
    return result ? json::parse(result->text) : json();
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> seen;
    for (const auto& target : stand_in_.targets()) seen.push_back(target.substr(0, target.find('?')));
    return seen;
  }

  std::map<std::string, std::function<StandInAnswer(const StandInRequest&)>> routes_;
  // By default there is no discussion, so a number without an issue route is reported as not
  // found.
  std::function<StandInAnswer(const json&)> graphql_ = [](const json&) {
    return StandInAnswer{200, {}, R"({"data":{"repository":{"discussion":null}}})"};
  };
  GithubStandIn stand_in_;
  std::unique_ptr<GithubClient> client_;
};

TEST_F(FetchTest, AnIssueBecomesItsRecord) {
  // A null user becomes "(deleted)", the label without a name is dropped, and the body loses its
  // surrounding white space. The #8 in it turns up in related_refs under the fetched repository,
  // o/r.
  route("/repos/o/r/issues/7", json::parse(R"({"title": "Crash", "state": "open", "user": null, "comments": 2,
    "html_url": "https://github.com/o/r/issues/7", "labels": [{"name": "bug"}, {"id": 3}], "body": "\n  see #8  \n",
    "author_association": "NONE", "created_at": "c", "updated_at": "u"})"));
  // A body of nothing but spaces is recorded as null, not as an empty string.
  route("/repos/o/r/issues/7/comments", json::parse(R"([{"user": {"login": "m"}, "author_association": "MEMBER",
    "body": "   ", "created_at": "c1"}])"));
  // Of these four events two survive. "labeled" is not a reference, and the last one has a source
  // number that is not a number. The commit id is cut to its first ten characters, and the
  // repository a/b comes from the html_url of the source.
  route("/repos/o/r/issues/7/timeline", json::parse(R"([
    {"event": "labeled"},
    {"event": "referenced", "commit_id": "0123456789abcdef0123456789abcdef01234567", "actor": {"login": "a"}, "created_at": "t1"},
    {"event": "cross-referenced", "actor": null, "created_at": "t2",
     "source": {"issue": {"number": 3, "title": "Other", "html_url": "https://github.com/a/b/issues/3", "pull_request": {}}}},
    {"event": "cross-referenced", "source": {"issue": {"number": "x"}}}])"));
  const json record = fetched(7);
  // The comparison covers the whole object, so a key that is added to the record without being
  // added here fails the test as well.
  EXPECT_EQ(record, json::parse(R"j({
    "author": "(deleted)", "author_association": "NONE", "body": "see #8", "comment_count": 2,
    "comments": [{"author": "m", "author_association": "MEMBER", "body": null, "created_at": "c1"}],
    "created_at": "c", "labels": ["bug"], "number": 7,
    "referenced_by": [
      {"author": "a", "commit_sha": "0123456789", "created_at": "t1", "event": "commit-reference"},
      {"author": "(deleted)", "created_at": "t2", "event": "cross-reference", "source_number": 3, "source_repo": "a/b",
       "source_title": "Other", "source_type": "pull_request"}],
    "related_refs": [{"number": 3, "repo": "a/b"}, {"number": 8, "repo": "o/r"}],
    "repo": "o/r", "state": "open", "title": "Crash", "type": "issue", "updated_at": "u",
    "url": "https://github.com/o/r/issues/7"})j"));
  EXPECT_EQ(paths().size(), 3u);  // the issue, its comments and its timeline: no pull-request reads
}

TEST_F(FetchTest, APullRequestGetsItsDetailReviewsAndFiles) {
  // The pull_request key in the issue answer is what leads to the further reads under /pulls/9.
  route("/repos/o/r/issues/9", json::parse(R"({"title": "Add", "pull_request": {}, "user": {"login": "p"}})"));
  route("/repos/o/r/issues/9/comments", json::array());
  route("/repos/o/r/issues/9/timeline", json::array({{{"event", "closed"}}}));
  // The head takes its label, "p:feature", in preference to the bare ref, while the base has just
  // a ref and uses that. The answer gives no changed_files, which is recorded as 0, and no
  // merged_by, which leaves the key out.
  route("/repos/o/r/pulls/9", json::parse(R"({"merged": false, "head": {"label": "p:feature", "ref": "feature"},
    "base": {"ref": "main"}, "additions": 3, "deletions": 1})"));
  route("/repos/o/r/pulls/9/reviews", json::parse(R"([{"id": 1, "state": "APPROVED", "user": {"login": "r"}}])"));
  route("/repos/o/r/pulls/9/comments", json::array());
  route("/repos/o/r/pulls/9/files", json::parse(R"([{"filename": "a.c", "status": "modified", "additions": 3,
    "deletions": 1, "patch": "@@ -1 +1 @@\n-a\n+b"}])"));
  const json record = fetched(9);
  EXPECT_EQ(record["type"], "pull_request");
  EXPECT_EQ(record["merged"], false);
  EXPECT_FALSE(record.contains("merged_by"));
  EXPECT_EQ(record["head"], "p:feature");
  EXPECT_EQ(record["base"], "main");
  EXPECT_EQ(record["changed_files"], 0);
  // The timeline holds a lone "closed" event, and without a reference the key is left out instead
  // of being an empty list.
  EXPECT_FALSE(record.contains("referenced_by"));
  EXPECT_EQ(record["reviews"][0]["author"], "r");
  EXPECT_EQ(record["files"][0]["patch"], "@@ -1 +1 @@\n-a\n+b");
  // A patch small enough to stay inline still gets an id for drilling down.
  EXPECT_TRUE(record["files"][0].contains("patch_id"));
}

TEST_F(FetchTest, AFailedDetailLeavesReviewsAndFiles) {
  // The key alone marks a pull request, even with a null value: the record still gets its reviews
  // and files lists.
  route("/repos/o/r/issues/9", json::parse(R"({"pull_request": null})"));
  routes_["/repos/o/r/pulls/9"] = [](const StandInRequest&) { return StandInAnswer{500, {}, "down"}; };
  const json record = fetched(9);
  EXPECT_FALSE(record.contains("merged"));
  EXPECT_FALSE(record.contains("base"));
  // These three lists have no route and answer 404. Each becomes an empty array, so a failed part
  // does not fail the fetch.
  EXPECT_EQ(record["reviews"], json::array());
  EXPECT_EQ(record["files"], json::array());
  EXPECT_EQ(record["comments"], json::array());
}

TEST_F(FetchTest, ReadsTheFirstAndLastFiveCommentPages) {
  route("/repos/o/r/issues/5", json::object());
  routes_["/repos/o/r/issues/5/comments"] = [this](const StandInRequest& request) {
    // A target without a page number stands for the first page.
    int page = 1;
    if (const auto at = request.target.find("page="); at != std::string::npos) page = std::stoi(request.target.substr(at + 5));
    const std::string base = stand_in_.base() + "/repos/o/r/issues/5/comments?page=";
    // The last page is named in each answer, the next one just below page 12. Page 3, for example,
    // links to 4 as next and 12 as last.
    std::string link = "<" + base + std::to_string(12) + ">; rel=\"last\"";
    if (page < 12) link = "<" + base + std::to_string(page + 1) + ">; rel=\"next\", " + link;
    return StandInAnswer{200, {{"Link", link}}, json::array({{{"body", "page " + std::to_string(page)}}}).dump()};
  };
  const json record = fetched(5);
  std::vector<std::string> bodies;
  for (const auto& comment : record["comments"]) bodies.push_back(comment["body"]);
  // With 12 pages the first five are 1 to 5 and the last five 8 to 12, so 6 and 7 are skipped. The
  // notice about the gap comes after the comments, not between pages 5 and 8.
  EXPECT_EQ(bodies, (std::vector<std::string>{"page 1", "page 2", "page 3", "page 4", "page 5", "page 8", "page 9",
                                              "page 10", "page 11", "page 12",
                                              "--- older comments omitted (middle pages skipped) ---"}));
}

TEST_F(FetchTest, FallsBackToADiscussion) {
  graphql_ = [](const json& request) {
    // The number must arrive as a JSON number: the string "7" would not compare equal.
    EXPECT_EQ(request["variables"], json::parse(R"({"owner": "o", "repo": "r", "number": 7})"));
    return StandInAnswer{200, {}, R"({"data": {"repository": {"discussion": {
      "title": "Q", "closed": true, "author": {"login": "d"}, "body": " ask ", "answer": {"id": "x"},
      "category": {"name": "Q&A"}, "labels": {"nodes": [{"name": "help"}]},
      "comments": {"totalCount": 1, "nodes": [{"author": null, "body": "yes", "isAnswer": true,
                                              "replies": {"nodes": []}}]}}}}})"};
  };
  const json record = fetched(7);
  // `closed` becomes the state, a non-null answer makes `answered` true, and fields missing from
  // the reply, such as the times and the url, become empty strings. An empty replies list adds no
  // key to the comment.
  EXPECT_EQ(record, json::parse(R"j({"answered": true, "author": "d", "author_association": "", "body": "ask",
    "category": "Q&A", "comment_count": 1, "comments": [{"author": "(deleted)", "author_association": "",
    "body": "yes", "created_at": "", "is_answer": true}], "created_at": "", "labels": ["help"], "number": 7,
    "repo": "o/r", "state": "closed", "title": "Q", "type": "discussion", "updated_at": "", "url": ""})j"));
}

TEST_F(FetchTest, NamesWhatItCheckedWhenNothingIsThere) {
  EXPECT_EQ(fetch_github_issue(*client_, "o/r", 7).error(),
            "#7 not found in o/r (checked Issues, PRs, and Discussions).");
}

TEST_F(FetchTest, ReportsARateLimitWithoutTryingADiscussion) {
  routes_["/repos/o/r/issues/7"] = [](const StandInRequest&) {
    // A 403 can also mean a plain refusal; the remaining count of 0 is what marks this one as a
    // rate limit.
    return StandInAnswer{403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}},
                         R"({"message": "API rate limit exceeded"})"};
  };
  EXPECT_EQ(fetch_github_issue(*client_, "o/r", 7).error(),
            "GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN env var for higher limits.");
  // One path means that the request was not repeated and that neither the comments nor a
  // discussion were asked for.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/repos/o/r/issues/7"}));
}

// The client was built while the token was still set, so this also shows that the check is made at
// the time of the call.
TEST_F(FetchTest, NeedsATokenBeforeAnyRequest) {
  ::unsetenv("GITHUB_TOKEN");
  EXPECT_EQ(fetch_github_issue(*client_, "o/r", 7).error(),
            "No GitHub token found. A token is required for fetching issues/PRs (cross-references, higher rate "
            "limits).\n\nSet the GITHUB_TOKEN or GH_TOKEN environment variable, or use load_env() to load it from a "
            ".env file.\n\nThe token needs no special scopes \xE2\x80\x94 a classic PAT with default (no) permissions "
            "works for public repos.");
  EXPECT_TRUE(stand_in_.requests().empty());
}

TEST_F(FetchTest, TheCacheAnswersASecondCallAndKeepsAnOverflow) {
  // Labels are never compacted, so three thousand of them keep the record over the whole-text limit.
  json labels = json::array();
  // The label texts alone come to nearly 98,000 characters, well above the limit of 40,000 checked
  // below.
  for (int i = 0; i < 3000; ++i) labels.push_back({{"name", "a label long enough to count " + std::to_string(i)}});
  route("/repos/o/r/issues/3", json{{"title", "Long"}, {"labels", labels}});
  ElementCache cache;
  const std::string first = element_cache_get_or_fetch(cache, *client_, "o/r", 3, {}, false).value();
  EXPECT_TRUE(first.find("Use element_id='overflow' with lines='N-M' or grep='pattern' to explore the full result.") !=
              std::string::npos);
  // The extra 200 leaves room for the hint that goes with the shortened text.
  EXPECT_LE(first.size(), 40000u + 200u);
  const auto requests = stand_in_.requests().size();
  const std::string second = element_cache_get_or_fetch(cache, *client_, "o/r", 3, {}, false).value();
  EXPECT_TRUE(second.starts_with("Cached o/r#3 \xE2\x80\x94 ")) << second.substr(0, 200);
  EXPECT_EQ(stand_in_.requests().size(), requests);
  // The full text was kept under the id "overflow" when the answer was cut, so its lines can be
  // read from the cache.
  const json overflow = json::parse(element_cache_drill_down(cache, "o/r", 3, {"overflow", "1-2", {}, 3}).value());
  EXPECT_EQ(overflow["lines_shown"], "1-2");
  EXPECT_EQ(overflow["type"], "overflow");
  // Passing true as the last argument goes past the cached record and sends requests again.
  element_cache_get_or_fetch(cache, *client_, "o/r", 3, {}, true);
  EXPECT_GT(stand_in_.requests().size(), requests);
}

struct QualifierCase {
  const char* name;
  std::string kind, state;
  std::optional<std::string> labels;
  std::string expected;
};
// Found through the namespace of its argument, so it has to stay beside the type. Without it
// googletest prints the raw bytes of the struct when a case fails.
void PrintTo(const QualifierCase& c, std::ostream* os) { *os << c.name; }

class QualifierTest : public ::testing::TestWithParam<QualifierCase> {};

TEST_P(QualifierTest, NarrowsTheQuery) {
  EXPECT_EQ(search_qualifiers("o/r", GetParam().kind, GetParam().state, GetParam().labels), GetParam().expected);
}

// Labels are split at commas and trimmed, empty ones are dropped and one with a space is quoted,
// so " docs , needs review," gives two qualifiers. A kind or state that is not recognised, "PR"
// and "Open" included, adds nothing. The leading space lets the result follow the search text
// directly. The names given by the lambda must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Qualifiers, QualifierTest,
    ::testing::Values(
        QualifierCase{"issue_open_labels", "issue", "open", " docs , needs review,",
                      " repo:o/r type:issue state:open label:docs label:\"needs review\""},
        QualifierCase{"all_kinds_all_states", "all", "all", std::nullopt, " repo:o/r"},
        QualifierCase{"pr_closed", "pr", "closed", std::nullopt, " repo:o/r type:pr state:closed"},
        QualifierCase{"case_matters", "PR", "Open", std::nullopt, " repo:o/r"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::string item;
  std::string expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class IssueLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(IssueLineTest, RendersOneLine) { EXPECT_EQ(issue_line(json::parse(GetParam().item)), GetParam().expected); }

// A timestamp is cut to its date, while the short "x" is kept whole and a missing one leaves empty
// brackets. A count of 0 is not shown, and 1 takes the singular. A missing user reads the same as
// a null one.
INSTANTIATE_TEST_SUITE_P(
    Lines, IssueLineTest,
    ::testing::Values(
        LineCase{"full", R"({"number": 4, "title": "T", "user": {"login": "a"}, "created_at": "2024-05-01T10:00:00Z",
                   "comments": 2, "labels": [{"name": "docs"}, {"name": "help wanted"}, {"x": 1}]})",
                 "  #4 [docs, help wanted] T \xE2\x80\x94 a (2024-05-01, 2 comments)"},
        LineCase{"one_comment_deleted_user", R"({"number": 4, "title": "T", "user": null, "created_at": "x", "comments": 1})",
                 "  #4 T \xE2\x80\x94 (deleted) (x, 1 comment)"},
        LineCase{"pull_request", R"({"number": 5, "title": "P", "pull_request": {}, "comments": 0})",
                 "  #5 [PR] P \xE2\x80\x94 (deleted) ()"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, ListsIssuesWithoutPullRequests) {
  // GitHub's issues endpoint returns pull requests too, marked by the pull_request key, so the
  // kind "issue" has to be filtered after the answer arrives.
  route("/repos/o/r/issues", json::parse(R"([{"number": 1, "title": "I", "user": {"login": "a"}},
    {"number": 2, "title": "P", "pull_request": {}}])"));
  ItemQuery query;
  query.repo = "o/r";
  query.kind = "issue";
  // More than a page may hold: the request below asks for 100.
  query.limit = 250;
  query.labels = "bug&state=closed";
  EXPECT_EQ(dispatch_github_issues(*client_, query), "1 issue in o/r (open):\n  #1 I \xE2\x80\x94 a ()");
  // The agent's label text is one parameter value: it cannot add a parameter of its own.
  EXPECT_EQ(stand_in_.targets().back(),
            "/repos/o/r/issues?state=open&sort=created&direction=desc&per_page=100&labels=bug%26state%3Dclosed");
  query.kind = "all";
  query.labels.reset();
  EXPECT_EQ(dispatch_github_issues(*client_, query),
            "2 issues or pull requests in o/r (open):\n  #1 I \xE2\x80\x94 a ()\n  #2 [PR] P \xE2\x80\x94 (deleted) ()");
}

TEST_F(FetchTest, ListsPullRequestsWithDraftAndBranches) {
  // The branches are shown when head and base are both there. Number 4 has no base, so its line
  // ends after the date.
  route("/repos/o/r/pulls", json::parse(R"([{"number": 3, "title": "D", "draft": true, "user": {"login": "a"},
    "created_at": "2024-01-02T00:00:00Z", "head": {"ref": "feature"}, "base": {"ref": "main"}},
    {"number": 4, "title": "E", "head": {"ref": "x"}}])"));
  ItemQuery query;
  query.repo = "o/r";
  query.kind = "pr";
  query.state = "closed";
  EXPECT_EQ(dispatch_github_issues(*client_, query),
            "2 pull requests in o/r (closed):\n  #3 [draft] D \xE2\x80\x94 a (2024-01-02) feature -> main\n"
            "  #4 E \xE2\x80\x94 (deleted) ()");
  route("/repos/o/r/pulls", json::array());
  EXPECT_EQ(dispatch_github_issues(*client_, query), "No closed pull requests in o/r.");
}

TEST_F(FetchTest, SearchesEveryKindAndJoinsWhatWasFound) {
  routes_["/search/issues"] = [](const StandInRequest& request) {
    // The colon of "type:pr" arrives percent-encoded. This tells the pull request search from the
    // issue search, which goes to the same path.
    if (request.target.find("type%3Apr") != std::string::npos) {
      return StandInAnswer{200, {}, R"({"total_count": 7, "items": [{"number": 2, "title": "P", "pull_request": {}}]})"};
    }
    return StandInAnswer{200, {}, R"({"total_count": 0, "items": []})"};
  };
  graphql_ = [](const json&) {
    return StandInAnswer{200, {}, R"({"data": {"search": {"discussionCount": 1, "nodes": [{"number": 12,
      "title": "T", "author": {"login": "a"}, "createdAt": "2024-05-01T10:00:00Z", "comments": {"totalCount": 3},
      "category": {"name": "Q&A"}, "labels": {"nodes": [{"name": "docs"}, {"name": "ui"}]}, "answer": {"id": "x"}},
      {"title": "not a discussion"}]}}})"};
  };
  ItemQuery query;
  query.repo = "o/r";
  query.query = "crash";
  // With no kind set, issues, pull requests and discussions are searched separately. The empty
  // issue search adds no section, and the other two are joined by a blank line.
  EXPECT_EQ(dispatch_github_issues(*client_, query),
            "1 result (of 7) for \"crash\" in o/r:\n  #2 [PR] P \xE2\x80\x94 (deleted) ()\n\n"
            "2 discussions (of 1) for \"crash\" in o/r:\n"
            "  #12 [Q&A] [docs, ui] [answered] T \xE2\x80\x94 a (2024-05-01, 3 comments)");
  const auto targets = stand_in_.targets();
  // The qualifiers are appended to the search text before encoding, so spaces, colons and the
  // slash are all escaped within the one q parameter. State open and 20 results are the defaults
  // of ItemQuery.
  EXPECT_EQ(targets[0], "/search/issues?q=crash%20repo%3Ao%2Fr%20type%3Aissue%20state%3Aopen&per_page=20");
}

TEST_F(FetchTest, ReportsASearchTheApiRejects) {
  routes_["/search/issues"] = [](const StandInRequest&) { return StandInAnswer{422, {}, R"({"message":"Validation Failed"})"}; };
  ItemQuery query;
  query.repo = "o/r";
  query.query = "label:";
  query.kind = "issue";
  EXPECT_EQ(dispatch_github_issues(*client_, query).error(), R"(GitHub search validation error: {"message":"Validation Failed"})");
  // A 422 is not retried, and its body is passed on in the error unchanged.
  EXPECT_EQ(stand_in_.requests().size(), 1u);
}

}  // namespace
}  // namespace ferrule::github

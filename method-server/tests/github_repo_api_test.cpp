// Repository names, the remote of a working tree made at test time, and the github_api body: its addresses,
// its truncation and its refusals, against a stand-in on the loopback address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "github_stand_in.hpp"
#include "server/github/github_api.hpp"
#include "server/github/repo_names.hpp"
#include "server/support/child_process.hpp"
#include "test_support.hpp"

namespace ferrule::github {
namespace {

using testing::GithubStandIn;
using testing::StandInAnswer;
using testing::StandInRequest;

// Compared word for word with what the code under test answers. It is the refusal for names that
// do not split into exactly two non-empty parts, such as 'a', 'a/', '/b' or 'a/b/c'.
const std::string kFormat = "Invalid repo name. Use 'org/repo' format, e.g. 'numpy/numpy'.";
// The refusal for names that have two non-empty parts but hold something forbidden in one of them,
// such as 'a b/c' or './b'.
const std::string kCharacters =
    "Invalid repo name. The owner and the repository of 'org/repo' hold only ASCII letters, digits, '-', '_' and '.', "
    "do not begin with '-', and are not '.' or '..'.";

struct NameCase {
  const char* name;
  std::string repo;
  // No value means that the name must be accepted; otherwise the exact text of the refusal.
  std::optional<std::string> refusal;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name on a
// failure instead of the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class RepoNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RepoNameTest, AcceptsOnlyTwoSafeParts) {
  const auto checked = validate_repo_name(GetParam().repo);
  if (!GetParam().refusal) {
    // The streamed part is evaluated only when the expectation fails, so error() is read only when
    // there is an error to show.
    EXPECT_TRUE(checked.has_value()) << checked.error();
  } else {
    // ASSERT leaves the test here if the name was accepted, before the next line reads an error
    // that would not exist.
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), *GetParam().refusal);
  }
}

// GoogleTest takes only letters, digits and underscores in these case names and wants each to be
// unique, since they become part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Names, RepoNameTest,
    ::testing::Values(NameCase{"plain", "a/b", std::nullopt}, NameCase{"dotted", "my-org/repo.js_2", std::nullopt},
                      NameCase{"dot_start", "a/.github", std::nullopt}, NameCase{"one_part", "a", kFormat},
                      NameCase{"empty_second", "a/", kFormat}, NameCase{"empty_first", "/b", kFormat},
                      NameCase{"three_parts", "a/b/c", kFormat}, NameCase{"empty", "", kFormat},
                      NameCase{"space", "a b/c", kCharacters}, NameCase{"dot", "./b", kCharacters},
                      NameCase{"dot_dot", "a/..", kCharacters}, NameCase{"option", "-u/b", kCharacters},
                      NameCase{"backslash", "a/b\\c", kCharacters}, NameCase{"query", "a/b?x=1", kCharacters},
                      NameCase{"fragment", "a/b#1", kCharacters}, NameCase{"percent", "a/%2e%2e", kCharacters},
                      NameCase{"line_feed", "a/b\n", kCharacters}, NameCase{"non_ascii", "a/b\xC3\xA9", kCharacters}),
    [](const auto& info) { return std::string(info.param.name); });

// A git working tree whose `origin` is `remote` (none when empty).
std::filesystem::path git_tree(const testing::TempDir& dir, const std::string& remote) {
  const auto tree = dir.path() / "tree";
  std::filesystem::create_directories(tree);
  EXPECT_EQ(support::run_program({"git", "init", "-q", tree.string()})->exit_status, 0);
  // Leaving the tree without any origin is what the "no_origin" case relies on.
  if (!remote.empty()) {
    EXPECT_EQ(support::run_program({"git", "-C", tree.string(), "remote", "add", "origin", remote})->exit_status, 0);
  }
  return tree;
}

struct RemoteCase {
  const char* name;
  std::string remote;
  // No value means that the remote must not be taken for a GitHub repository.
  std::optional<std::string> expected;
};
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class GitRemoteTest : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(GitRemoteTest, NamesTheRepositoryOfGithubRemotesOnly) {
  // Each case gets a directory of its own, since git refuses to add an origin to a tree that
  // already has one.
  testing::TempDir dir;
  EXPECT_EQ(git_remote_repo(git_tree(dir, GetParam().remote).string()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Remotes, GitRemoteTest,
    ::testing::Values(RemoteCase{"ssh", "git@github.com:Org/Repo.git", "Org/Repo"},
                      RemoteCase{"https", "https://github.com/Org/Repo", "Org/Repo"},
                      RemoteCase{"https_git", "https://github.com/o/r.git", "o/r"},
                      RemoteCase{"ssh_scheme", "ssh://git@github.com/o/r.git", std::nullopt},
                      RemoteCase{"other_host", "https://example.org/o/r", std::nullopt},
                      RemoteCase{"trailing_slash", "https://github.com/o/r/", std::nullopt},
                      RemoteCase{"no_origin", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GitRemote, OutsideAWorkTreeNamesNothing) {
  // Git also looks for a repository in parent directories, so this case expects the temporary
  // directory not to lie inside a working tree.
  testing::TempDir dir;
  EXPECT_EQ(git_remote_repo(dir.path().string()), std::nullopt);
}

TEST(ResolveRepoName, PrefersTheArgumentThenTheProvider) {
  const DefaultRepoProvider provider = [] { return std::optional<std::string>("d/e"); };
  EXPECT_EQ(resolve_repo_name(std::string("a/b"), &provider), "a/b");
  // An argument that is given but invalid is refused; the provider's valid 'd/e' does not take its
  // place.
  EXPECT_EQ(resolve_repo_name(std::string("a"), &provider).error(), kFormat);
  EXPECT_EQ(resolve_repo_name(std::nullopt, &provider), "d/e");
  // A name from the provider is checked like an argument. '../x' has two non-empty parts, so it
  // passes the check of its shape and is refused for its '..' part.
  const DefaultRepoProvider bad = [] { return std::optional<std::string>("../x"); };
  EXPECT_EQ(resolve_repo_name(std::nullopt, &bad).error(), kCharacters);
}

struct UrlCase {
  const char* name;
  std::string path;
  std::string expected;  // after the API base
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class GithubApiUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(GithubApiUrlTest, PlacesThePath) {
  HttpSettings settings;
  // Nothing has to listen on this port, because the test only builds addresses.
  settings.api_base = "http://127.0.0.1:9";
  GithubClient client(settings);
  EXPECT_EQ(github_api_url(client, "a/b", GetParam().path), "http://127.0.0.1:9" + GetParam().expected);
}

// Paths under repos, search and rate_limit go straight below the base, the others below
// /repos/a/b/. One leading slash is dropped at most, so '//x' becomes '/repos/a/b/' followed by
// '/x'. Spaces, control characters, quotes, angle brackets and non-ASCII bytes are percent-encoded
// byte by byte (the two bytes of one accented letter give %C3%A9), so a line break in a path
// cannot end the request line.
INSTANTIATE_TEST_SUITE_P(
    Paths, GithubApiUrlTest,
    ::testing::Values(UrlCase{"repos_slash", "/repos/o/r", "/repos/o/r"}, UrlCase{"repos", "repos/o/r", "/repos/o/r"},
                      UrlCase{"relative_query", "pulls?state=open", "/repos/a/b/pulls?state=open"},
                      UrlCase{"rate_limit", "rate_limit", "/rate_limit"},
                      UrlCase{"search", "search/issues?q=x", "/search/issues?q=x"},
                      UrlCase{"user_singular", "user/repos", "/repos/a/b/user/repos"},
                      UrlCase{"empty", "", "/repos/a/b/"}, UrlCase{"two_slashes", "//x", "/repos/a/b//x"},
                      UrlCase{"compare", "compare/main...x", "/repos/a/b/compare/main...x"},
                      UrlCase{"absolute_is_a_path", "https://elsewhere.example/x",
                              "/repos/a/b/https://elsewhere.example/x"},
                      UrlCase{"spaces_and_controls", "search/issues?q=a b\r\nX-Evil: 1",
                              "/search/issues?q=a%20b%0D%0AX-Evil:%201"},
                      UrlCase{"quotes_and_non_ascii", "issues?q=\"\xC3\xA9\"<>", "/repos/a/b/issues?q=%22%C3%A9%22%3C%3E"}),
    [](const auto& info) { return std::string(info.param.name); });

class GithubApiGetTest : public ::testing::Test {
 protected:
  // The handler holds the fixture's address and reads body_ anew at each request, so a test sets
  // body_ before it makes the call.
  GithubApiGetTest()
      : stand_in_([this](const StandInRequest& request) {
          if (request.target == "/repos/a/b/missing") return StandInAnswer{404, {}, "{}"};
          return StandInAnswer{200, {}, body_};
        }) {
    HttpSettings settings;
    settings.api_base = stand_in_.base();
    settings.first_retry_wait = std::chrono::milliseconds(1);
    client_ = std::make_unique<GithubClient>(settings);
  }

  // Declared before stand_in_ so that it is destroyed after it: the server's thread, which reads
  // this string, has been joined by then.
  std::string body_ = "{}";
  GithubStandIn stand_in_;
  std::unique_ptr<GithubClient> client_;
};

TEST_F(GithubApiGetTest, WritesIndentedJsonWithSortedMembers) {
  body_ = R"({"b":[],"a":{"z":1,"y":[true,null]},"c":{}})";
  // Indentation is two spaces, members come out in sorted order whatever their order in the
  // answer, and empty containers stay on one line.
  EXPECT_EQ(github_api_get(*client_, "a/b", "issues/1", 80000),
            "{\n  \"a\": {\n    \"y\": [\n      true,\n      null\n    ],\n    \"z\": 1\n  },\n  \"b\": [],\n  \"c\": {}\n}");
  EXPECT_EQ(stand_in_.targets(), (std::vector<std::string>{"/repos/a/b/issues/1"}));
}

TEST_F(GithubApiGetTest, CutsAtTheLimitOnACharacterBoundary) {
  // A string whose pretty text is exactly `size` bytes: two quotes around the filler.
  const auto answer_of = [](std::size_t size, const std::string& filler) {
    // For size 80000 and filler "a" this stops at 79,998 letters, which the two quotes bring to
    // 80,000 bytes.
    std::string text;
    while (text.size() + filler.size() <= size - 2) text += filler;
    // A lone JSON string reads the same in compact and indented form, so the body served is also
    // the text expected back.
    return nlohmann::json(text).dump();
  };
  const std::string note = "\n\n... (truncated, refine your query)";
  // Text of exactly the limit comes back whole and without the note.
  body_ = answer_of(80000, "a");
  EXPECT_EQ(github_api_get(*client_, "a/b", "x", 80000), body_);
  // The limit counts only the JSON text kept: the note is added after 80,000 bytes, so the result
  // is longer than the limit.
  body_ = answer_of(100000, "a");
  EXPECT_EQ(github_api_get(*client_, "a/b", "x", 80000), body_.substr(0, 80000) + note);
  body_ = nlohmann::json(std::string(79998, 'a') + "\xC3\xA9" + std::string(100, 'z')).dump();
  // The quote and 79,998 letters leave one byte before the limit: the two-byte character is not split.
  EXPECT_EQ(github_api_get(*client_, "a/b", "x", 80000), body_.substr(0, 79999) + note);
  // With a limit of zero no text is kept and the note stands alone.
  EXPECT_EQ(github_api_get(*client_, "a/b", "x", 0), note);
}

TEST_F(GithubApiGetTest, ANotFoundNamesTheWholeAddress) {
  EXPECT_EQ(github_api_get(*client_, "a/b", "missing", 80000).error(), "Not found: " + stand_in_.base() + "/repos/a/b/missing");
}

TEST_F(GithubApiGetTest, AnInvalidRepositorySendsNoRequest) {
  // This name splits into four parts, so it gets the refusal for its shape although '..' is
  // forbidden as well. The next one has the right shape and fails on its leading '-'.
  EXPECT_EQ(github_api_get(*client_, "a/../../x", "issues", 80000).error(), kFormat);
  EXPECT_EQ(github_api_get(*client_, "-a/b", "issues", 80000).error(), kCharacters);
  EXPECT_TRUE(stand_in_.requests().empty());
}

}  // namespace
}  // namespace ferrule::github

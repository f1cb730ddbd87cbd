// The GitHub client against a stand-in on the loopback address: messages of every failure, the retry policy,
// pagination with head and tail pages, the token's reach, redirects and the body ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "github_stand_in.hpp"
#include "server/compact/json_size.hpp"
#include "server/github/http_client.hpp"

namespace ferrule::github {
namespace {

using testing::GithubStandIn;
using testing::StandInAnswer;
using testing::StandInRequest;

// Tests set this value through TokenScope and then look for it behind "Bearer " in the recorded
// headers, so both sides have to use the same constant.
constexpr const char* kToken = "ghp_standin_secret_token_0123456789";

// Each test owns the token variables for its length.
class TokenScope {
 public:
  // Both variables are written every time, so a token from the shell that runs the tests cannot
  // change a result. The tests create the scope before the client, and it is therefore destroyed
  // after it.
  explicit TokenScope(const char* github_token, const char* gh_token = nullptr) {
    set("GITHUB_TOKEN", github_token);
    set("GH_TOKEN", gh_token);
  }
  // Removes both variables whichever were set, so the next test starts without a token.
  ~TokenScope() {
    ::unsetenv("GITHUB_TOKEN");
    ::unsetenv("GH_TOKEN");
  }

 private:
  // Null removes the variable while "" sets it to empty text. The lookup treats these two
  // differently, so they must not be merged.
  static void set(const char* name, const char* value) {
    if (value == nullptr) ::unsetenv(name);
    else ::setenv(name, value, 1);
  }
};

// Points the client at the local server and cuts the waits, leaving the other settings at their
// defaults.
HttpSettings fast_settings(const GithubStandIn& stand_in) {
  HttpSettings settings;
  settings.api_base = stand_in.base();
  // The cases that use up all retries would otherwise spend their time waiting between requests.
  settings.first_retry_wait = std::chrono::milliseconds(1);
  settings.request_timeout = std::chrono::seconds(20);
  return settings;
}

struct TokenCase {
  const char* name;
  const char* github_token;
  const char* gh_token;
  std::optional<std::string> expected;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenLookupTest : public ::testing::TestWithParam<TokenCase> {};

// Reads the environment directly, without a client or a server.
TEST_P(TokenLookupTest, FollowsTheVariableOrder) {
  TokenScope scope(GetParam().github_token, GetParam().gh_token);
  EXPECT_EQ(github_token_from_env(), GetParam().expected);
}

// Presence decides, not content: an empty GITHUB_TOKEN stops the search and yields no token even
// though GH_TOKEN holds "b". GH_TOKEN counts only when the first variable is absent.
INSTANTIATE_TEST_SUITE_P(Variables, TokenLookupTest,
                         ::testing::Values(TokenCase{"both", "a", "b", "a"}, TokenCase{"only_gh", nullptr, "b", "b"},
                                           TokenCase{"empty_hides_gh", "", "b", std::nullopt},
                                           TokenCase{"none", nullptr, nullptr, std::nullopt},
                                           TokenCase{"empty_gh", nullptr, "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The request count is part of the expectation, since a wrong retry decision would still end in
// the same message.
struct FailureCase {
  const char* name;
  StandInAnswer answer;
  std::string expected;
  std::size_t requests;  // how many the retry policy sends
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GetFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetFailureTest, AnswersTheFixedMessage) {
  TokenScope scope(kToken);
  // The answer is the same for every request, so a retried failure keeps failing until the policy
  // gives up.
  GithubStandIn stand_in([](const StandInRequest&) { return GetParam().answer; });
  GithubClient client(fast_settings(stand_in));
  const auto value = client.get("repos/a/b/issues/7");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), GetParam().expected);
  EXPECT_EQ(stand_in.requests().size(), GetParam().requests);
}

// A count of 4 is the first request and three retries, seen for 503 and 429; 401, 403 and 404 end
// at once. Both the rate limit and a plain refusal arrive as 403 and are told apart by the rest of
// the answer. The permissions header is trimmed before it is quoted. The last case nests 300
// arrays, above the limit of 256, in a body that is otherwise valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Statuses, GetFailureTest,
    ::testing::Values(
        FailureCase{"not_found", {404, {}, "{}"}, "Not found: repos/a/b/issues/7", 1},
        FailureCase{"unauthorized", {401, {}, R"({"message":"Bad credentials"})"},
                    R"(GitHub API error (401): {"message":"Bad credentials"})", 1},
        FailureCase{"rate_limited",
                    {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}},
                     R"({"message":"API Rate Limit exceeded for 127.0.0.1"})"},
                    "GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN env var for higher limits.", 1},
        FailureCase{"forbidden", {403, {}, "nope"}, "GitHub API forbidden: nope", 1},
        FailureCase{"forbidden_permissions",
                    {403, {{"X-Accepted-GitHub-Permissions", "  issues=read  "}}, "nope"},
                    "GitHub API forbidden: nope (GitHub reports this endpoint requires x-accepted-github-permissions: "
                    "issues=read \xE2\x80\x94 a fine-grained PAT must grant exactly those permissions, a classic "
                    "token the matching scope)",
                    1},
        FailureCase{"server_error_retried", {503, {}, "down"}, "GitHub API error (503): down", 4},
        FailureCase{"too_many_requests_retried", {429, {}, "slow"}, "GitHub API error (429): slow", 4},
        FailureCase{"too_deep", {200, {}, std::string(300, '[') + std::string(300, ']')},
                    "JSON parse error: the document nests deeper than 256 levels", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected text is taken from the JSON library at run time, so the test does not depend on the
// wording of one library version.
TEST(GithubGet, AnswersTheParserMessageForMalformedJson) {
  TokenScope scope(kToken);
  // Declared before the server, whose handler refers to it and may be called as long as the server
  // lives.
  const std::string body = "{\"a\": ";
  GithubStandIn stand_in([&body](const StandInRequest&) { return StandInAnswer{200, {}, body}; });
  GithubClient client(fast_settings(stand_in));
  std::string reader_message;
  try {
    const nlohmann::json parsed = nlohmann::json::parse(body);
    reader_message = parsed.dump();  // not reached: the text does not parse
  } catch (const nlohmann::json::exception& error) {
    reader_message = error.what();
  }
  // Shows that the parse did throw; with an empty message the comparison below would expect the
  // wrong text.
  ASSERT_FALSE(reader_message.empty());
  EXPECT_EQ(client.get("repos/a/b").error(), "JSON parse error: " + reader_message);
  // The answer had status 200, and asking again for a body that does not parse is not part of the
  // retry policy.
  EXPECT_EQ(stand_in.requests().size(), 1u);
}

TEST(GithubGet, RetriesAServerErrorOnceAndReturnsTheSecondBody) {
  TokenScope scope(kToken);
  int calls = 0;
  GithubStandIn stand_in([&calls](const StandInRequest&) {
    // The first call raises the counter to 1 and gets the 502; the second gets the good body. A
    // third request would succeed as well, which is why the number of requests is checked at the
    // end.
    return ++calls == 1 ? StandInAnswer{502, {}, "bad gateway"} : StandInAnswer{200, {}, R"({"ok":1})"};
  });
  GithubClient client(fast_settings(stand_in));
  const auto value = client.get("repos/a/b");
  ASSERT_TRUE(value.has_value()) << value.error();
  // The library reads a braced list of pairs that start with a string as an object, so this is
  // {"ok":1} and not an array.
  EXPECT_EQ(*value, nlohmann::json({{"ok", 1}}));
  EXPECT_EQ(stand_in.requests().size(), 2u);
}

TEST(GithubGet, SendsTheRestHeadersAndTheTokenToTheApi) {
  TokenScope scope(kToken);
  GithubStandIn stand_in([](const StandInRequest&) { return StandInAnswer{200, {}, "[]"}; });
  GithubClient client(fast_settings(stand_in));
  ASSERT_TRUE(client.get("repos/a/b").has_value());
  // A missing entry makes at() throw, which fails the test, so no separate check for presence is
  // needed.
  const auto request = stand_in.requests().at(0);
  // The path was passed without a leading slash; joining it to the base has to add exactly one.
  EXPECT_EQ(request.target, "/repos/a/b");
  EXPECT_EQ(request.headers.at("accept"), "application/vnd.github+json");
  EXPECT_EQ(request.headers.at("user-agent"), "ferrule");
  EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + kToken);
}

TEST(GithubGet, SendsNoAuthorizationWithoutAToken) {
  // Null removes both variables, since the second argument defaults to null as well.
  TokenScope scope(nullptr);
  GithubStandIn stand_in([](const StandInRequest&) { return StandInAnswer{200, {}, "{}"}; });
  GithubClient client(fast_settings(stand_in));
  ASSERT_TRUE(client.get("rate_limit").has_value());
  EXPECT_FALSE(stand_in.requests().at(0).headers.contains("authorization"));
}

// The token reaches the configured API origin only: not an absolute address elsewhere, not the target of a
// redirect to another port, scheme or host; a redirect within the API keeps it.
TEST(GithubGet, KeepsTheTokenToTheApiOrigin) {
  TokenScope scope(kToken);
  // A second server has its own port, and a different port is enough to make it another origin
  // even though the host is the same.
  GithubStandIn elsewhere([](const StandInRequest&) { return StandInAnswer{200, {}, R"({"where":"elsewhere"})"}; });
  std::string api_base;
  GithubStandIn api([&](const StandInRequest& request) {
    if (request.target == "/away") return StandInAnswer{302, {{"Location", elsewhere.base() + "/landed"}}, ""};
    // A Location without scheme and host is resolved against the API itself, so the client comes
    // back to this handler and gets the last answer.
    if (request.target == "/moved") return StandInAnswer{301, {{"Location", "/repos/a/b"}}, ""};
    // The scheme is one the client must not follow; the test expects an error that names the
    // address, not the content of a file.
    if (request.target == "/to-file") return StandInAnswer{302, {{"Location", "file:///etc/passwd"}}, ""};
    return StandInAnswer{200, {}, R"({"where":"api"})"};
  });
  GithubClient client(fast_settings(api));

  // An absolute address is passed straight to get(), so the token must be withheld without any
  // redirect being involved.
  const auto direct = client.get(elsewhere.base() + "/direct");
  ASSERT_TRUE(direct.has_value()) << direct.error();
  const auto redirected = client.get("away");
  ASSERT_TRUE(redirected.has_value()) << redirected.error();
  EXPECT_EQ((*redirected)["where"], "elsewhere");
  const auto moved = client.get("moved");
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ((*moved)["where"], "api");
  const auto to_file = client.get("to-file");
  ASSERT_FALSE(to_file.has_value());
  EXPECT_TRUE(to_file.error().starts_with("GitHub API error: file:///etc/passwd: ")) << to_file.error();
  const auto api_targets = api.targets();
  EXPECT_EQ(std::count(api_targets.begin(), api_targets.end(), "/to-file"), 1);  // refused once, not retried

  // Covers both ways of getting here, the direct address and the redirect.
  for (const auto& request : elsewhere.requests()) {
    EXPECT_FALSE(request.headers.contains("authorization")) << request.target;
  }
  // Without this check the loop above would also pass if no request had arrived at all.
  ASSERT_EQ(elsewhere.targets(), (std::vector<std::string>{"/direct", "/landed"}));
  // Includes the requests that were answered with a redirect and the one that followed /moved
  // inside the API.
  for (const auto& request : api.requests()) {
    EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + kToken) << request.target;
  }
}

TEST(GithubGet, RefusesALoopOfRedirects) {
  TokenScope scope(kToken);
  // Every target is sent to /again, so only the client's own limit ends the chain.
  GithubStandIn api([](const StandInRequest&) { return StandInAnswer{302, {{"Location", "/again"}}, ""}; });
  GithubClient client(fast_settings(api));
  const auto value = client.get("again");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "GitHub API error: " + api.base() + "/again: more than 5 redirects");
  // The first request and five followed redirects make six; the sixth redirect answer is the one
  // refused.
  EXPECT_EQ(api.requests().size(), 6u);  // a final failure: not retried
}

struct OversizeCase {
  const char* name;
  // With a declared length the client can know the size from the headers; without it the excess
  // shows only while the body is being read. Both ways must end in the same error.
  bool declare_length;
};
void PrintTo(const OversizeCase& c, std::ostream* os) { *os << c.name; }

class OversizeBodyTest : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeBodyTest, EndsTheRequestOnceWithTheCeilingNamed) {
  TokenScope scope(kToken);
  GithubStandIn api([](const StandInRequest&) {
    StandInAnswer answer;
    // 4 MiB are offered against a ceiling of 1 MiB, which is the 1048576 in the expected message.
    answer.stream_bytes = std::size_t{4} << 20;
    answer.declare_length = GetParam().declare_length;
    return answer;
  });
  HttpSettings settings = fast_settings(api);
  settings.max_body_bytes = std::size_t{1} << 20;
  GithubClient client(settings);
  const auto value = client.get("big");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "GitHub API error: " + api.base() +
                               "/big: the response body exceeds 1048576 bytes (set FERRULE_GITHUB_MAX_BODY_BYTES to "
                               "allow more)");
  // A second attempt would meet the same body, so this failure is final.
  EXPECT_EQ(api.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OversizeBodyTest,
                         ::testing::Values(OversizeCase{"declared", true}, OversizeCase{"streamed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GithubSettings, TakeTheBodyCeilingFromTheEnvironment) {
  ::setenv("FERRULE_GITHUB_MAX_BODY_BYTES", "1234", 1);
  // The variable is read during this call, so changing it between the two calls is enough.
  EXPECT_EQ(settings_from_environment({}).max_body_bytes, 1234u);
  ::setenv("FERRULE_GITHUB_MAX_BODY_BYTES", "12x", 1);
  // A value with trailing text is refused as a whole, not read as 12, and the built-in default
  // stays in force.
  EXPECT_EQ(settings_from_environment({}).max_body_bytes, HttpSettings{}.max_body_bytes);
  ::unsetenv("FERRULE_GITHUB_MAX_BODY_BYTES");
}

// A list of `pages` pages of two numbers each, linked by `next` and `last` as GitHub links them; `broken` pages
// answer 500 and `object_pages` answer an object instead of an array.
struct PagedList {
  // Also the number of the last page, which each Link header repeats; the pages count from 1.
  int pages;
  // Given by page number, so {9} makes only the ninth page fail.
  std::set<int> broken = {};
  std::set<int> object_pages = {};

  // The base is passed in with each call because the server's address is known only once the
  // server exists, after the case was written.
  StandInAnswer operator()(const StandInRequest& request, const std::string& base) const {
    int page = 1;
    // A target without a page number counts as page 1. The number ends at the first character that
    // is not a digit, so parameters after it do not disturb it.
    if (const auto at = request.target.find("page="); at != std::string::npos) page = std::stoi(request.target.substr(at + 5));
    if (broken.contains(page)) return {500, {}, "broken"};
    // When there is no question mark, find returns npos and substr keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::string link;
    // The last page gets no "next", which is what ends a walk from page to page. Page 3 of 12
    // names page 4 as next and page 12 as last.
    if (page < pages) link = "<" + base + path + "?page=" + std::to_string(page + 1) + ">; rel=\"next\", ";
    link += "<" + base + path + "?page=" + std::to_string(pages) + ">; rel=\"last\"";
    // The numbers tell the page they came from: page 3 holds 31 and 32, so a missing, repeated or
    // misplaced page is visible in the result.
    const std::string body = object_pages.contains(page)
                                 ? R"({"not":"a list"})"
                                 : nlohmann::json::array({page * 10 + 1, page * 10 + 2}).dump();
    // A list of one page comes without a Link header, and the client must take that as the end of
    // the list.
    if (pages == 1) return {200, {}, body};
    return {200, {{"Link", link}}, body};
  }
};

// Uses the same formula as PagedList, so the two must change together. The pages are flattened
// into one array in the order given.
nlohmann::json elements_of_pages(std::initializer_list<int> pages) {
  nlohmann::json elements = nlohmann::json::array();
  for (const int page : pages) {
    elements.push_back(page * 10 + 1);
    elements.push_back(page * 10 + 2);
  }
  return elements;
}

struct PagingCase {
  const char* name;
  PagedList list;
  // How many pages to read from the front and from the end; 0 and 0 ask for the whole list, as the
  // all_pages case shows.
  std::uint64_t max_pages, tail_pages;
  nlohmann::json expected;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class PaginationTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(PaginationTest, ReadsHeadAndTailPages) {
  TokenScope scope(kToken);
  std::string base;
  // The handler holds base by reference, so it sees the address assigned on the next line. That
  // assignment has to come before the first request, or the links would lack their host.
  GithubStandIn api([&base](const StandInRequest& request) { return GetParam().list(request, base); });
  base = api.base();
  GithubClient client(fast_settings(api));
  const auto pages = client.get_paginated("repos/o/r/issues/1/comments", GetParam().max_pages, GetParam().tail_pages);
  ASSERT_TRUE(pages.has_value()) << pages.error();
  EXPECT_EQ(*pages, GetParam().expected);
}

// The marker goes after the last element and not to the place of the gap. The argument is a copy,
// so the caller's array is not changed.
nlohmann::json with_gap(nlohmann::json elements) {
  elements.push_back({{"_skipped_middle", true}});
  return elements;
}

// With 12 pages and 5 at each end, the tail starts at 12 - 5 + 1 = 8, so pages 6 and 7 are left
// out and the marker is added. With 10 the tail starts at 6 and joins the head, so there is no
// marker. A page that holds an object adds nothing, and the walk goes on. A failing tail page is
// dropped while the rest is kept.
INSTANTIATE_TEST_SUITE_P(
    Lists, PaginationTest,
    ::testing::Values(
        PagingCase{"twelve_pages", {12}, 5, 5, with_gap(elements_of_pages({1, 2, 3, 4, 5, 8, 9, 10, 11, 12}))},
        PagingCase{"ten_pages", {10}, 5, 5, elements_of_pages({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        PagingCase{"four_pages", {4}, 5, 5, elements_of_pages({1, 2, 3, 4})},
        PagingCase{"one_page", {1}, 5, 5, elements_of_pages({1})},
        PagingCase{"all_pages", {7}, 0, 0, elements_of_pages({1, 2, 3, 4, 5, 6, 7})},
        PagingCase{"object_page", {3, {}, {2}}, 0, 0, elements_of_pages({1, 3})},
        PagingCase{"failing_tail_page", {12, {9}}, 5, 5, with_gap(elements_of_pages({1, 2, 3, 4, 5, 8, 10, 11, 12}))}),
    [](const auto& info) { return std::string(info.param.name); });

// The first page has to succeed, unlike a page of the tail. The message carries the full address,
// where get() would say "Not found" and the path.
TEST(GithubPagination, AHeadFailureNamesTheAddressAndStatus) {
  TokenScope scope(kToken);
  GithubStandIn api([](const StandInRequest&) { return StandInAnswer{404, {}, "{}"}; });
  GithubClient client(fast_settings(api));
  const auto pages = client.get_paginated("repos/a/b/issues/7/comments", 5, 5);
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error(), "GitHub API error: " + api.base() + "/repos/a/b/issues/7/comments: status code 404");
}

struct GraphqlCase {
  const char* name;
  StandInAnswer answer;
  // Holds either the content of "data" or the error text, so one comparison covers both outcomes.
  std::expected<nlohmann::json, std::string> expected;
};
void PrintTo(const GraphqlCase& c, std::ostream* os) { *os << c.name; }

class GraphqlTest : public ::testing::TestWithParam<GraphqlCase> {};

TEST_P(GraphqlTest, AnswersDataOrTheFixedMessage) {
  TokenScope scope(kToken);
  GithubStandIn api([](const StandInRequest&) { return GetParam().answer; });
  GithubClient client(fast_settings(api));
  EXPECT_EQ(client.graphql("query { viewer { login } }", {{"n", 1}}), GetParam().expected);
  const auto request = api.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/graphql");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  // The body is parsed before comparing, so the order of keys and the spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"query", "query { viewer { login } }"}, {"variables", {{"n", 1}}}}));
}

// A non-empty "errors" wins over data that came with it, while an empty one is ignored. A null
// "data" is still an answer; only a missing key is an error. The entry 3 is not an object and has
// no message, so the fixed text takes its place.
INSTANTIATE_TEST_SUITE_P(
    Answers, GraphqlTest,
    ::testing::Values(
        GraphqlCase{"data", {200, {}, R"({"data":{"x":1}})"}, nlohmann::json({{"x", 1}})},
        GraphqlCase{"empty_errors", {200, {}, R"({"data":{"x":1},"errors":[]})"}, nlohmann::json({{"x", 1}})},
        GraphqlCase{"null_data", {200, {}, R"({"data":null})"}, nlohmann::json(nullptr)},
        GraphqlCase{"errors_with_data", {200, {}, R"({"data":{"x":1},"errors":[{"message":"boom"}]})"},
                    std::unexpected(std::string("GitHub GraphQL error: boom"))},
        GraphqlCase{"error_without_message", {200, {}, R"({"errors":[3]})"},
                    std::unexpected(std::string("GitHub GraphQL error: Unknown GraphQL error"))},
        GraphqlCase{"no_data", {200, {}, R"({"x":1})"}, std::unexpected(std::string("GitHub GraphQL: no 'data' in response"))},
        GraphqlCase{"unauthorized", {401, {}, "no"},
                    std::unexpected(std::string("GitHub token is invalid or expired. Check GITHUB_TOKEN / GH_TOKEN."))},
        GraphqlCase{"server_error", {500, {}, "down"}, std::unexpected(std::string("GitHub GraphQL error (500): down"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The server would answer with valid data, so the error can come only from the check for a token,
// and the empty request list shows that it is made before sending.
TEST(GithubGraphql, NeedsATokenBeforeAnyRequest) {
  TokenScope scope(nullptr);
  GithubStandIn api([](const StandInRequest&) { return StandInAnswer{200, {}, R"({"data":{}})"}; });
  GithubClient client(fast_settings(api));
  EXPECT_EQ(client.graphql("{}", nlohmann::json::object()).error(),
            "GitHub token required for Discussions (GraphQL API). Set GITHUB_TOKEN or GH_TOKEN.");
  EXPECT_TRUE(api.requests().empty());
}

// The header text, the relation asked for and the address to be found; an empty expected means no
// part matches.
struct LinkCase {
  const char* name;
  std::string header;
  std::string rel;
  std::optional<std::string> expected;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkHeaderTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkHeaderTest, TakesTheFirstMatchingPart) {
  EXPECT_EQ(parse_link_header(GetParam().header, GetParam().rel), GetParam().expected);
}

// The same two-part header is asked for both relations, so the choice must follow rel and not
// position. A part counts only with its address in angle brackets and its relation in quotes.
INSTANTIATE_TEST_SUITE_P(
    Headers, LinkHeaderTest,
    ::testing::Values(LinkCase{"next", R"(<https://x/a?page=2>; rel="next", <https://x/a?page=9>; rel="last")", "next",
                               "https://x/a?page=2"},
                      LinkCase{"last", R"(<https://x/a?page=2>; rel="next", <https://x/a?page=9>; rel="last")", "last",
                               "https://x/a?page=9"},
                      LinkCase{"absent", R"(<https://x/a?page=1>; rel="prev")", "next", std::nullopt},
                      LinkCase{"no_brackets", R"(https://x/a; rel="next")", "next", std::nullopt},
                      LinkCase{"unquoted_rel", R"(<https://x/a>; rel=next)", "next", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonSizeEstimate, CountsOneSeparatorPerItem) {
  using compact::json_size_estimate;
  // Two characters and two quotes.
  EXPECT_EQ(json_size_estimate("ab"), 4u);
  EXPECT_EQ(json_size_estimate(nlohmann::json::array()), 2u);
  // Two brackets, two digits and one separator for each of the two items give 6, one more than the
  // text [1,2] has. The estimate therefore lies slightly above the written size for a list that is
  // not empty.
  EXPECT_EQ(json_size_estimate(nlohmann::json::array({1, 2})), 6u);
  // Two braces, three characters each for the quoted key and value, a colon and one separator give
  // 10; the text itself has 9.
  EXPECT_EQ(json_size_estimate(nlohmann::json({{"a", "b"}})), 10u);
  EXPECT_EQ(json_size_estimate(false), 5u);
  EXPECT_EQ(json_size_estimate(nullptr), 4u);
  // Numbers count by their written form, here five characters with the sign and the point.
  EXPECT_EQ(json_size_estimate(-12.5), 5u);
}

}  // namespace
}  // namespace ferrule::github

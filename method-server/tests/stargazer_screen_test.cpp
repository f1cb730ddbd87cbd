// The parts of a stargazer screen that need no network: repository records, segments, keyword hits, ranks,
// quality, focused views, the report's cut-offs, manifest lines and the bounded screen cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/github/stargazer_records.hpp"
#include "server/github/stargazer_report.hpp"
#include "server/github/stargazer_run.hpp"
#include "server/github/stargazer_selection.hpp"

namespace ferrule::github {
namespace {

using nlohmann::json;

// Sets just the fields the rules under test read most; the rest keep their defaults, so fork stays
// false and a test adds only what it is about. Dates are plain YYYY-MM-DD text.
ScreenedRepo own_repo(std::string name, std::uint64_t stars, std::string pushed_at) {
  ScreenedRepo repo;
  repo.name = std::move(name);
  repo.stargazers_count = stars;
  repo.pushed_at = std::move(pushed_at);
  return repo;
}

// Starless and recently pushed, so that where a fork changes a result, neither its stars nor an
// old date is the reason.
ScreenedRepo forked(std::string name) {
  ScreenedRepo repo = own_repo(std::move(name), 0, "2025-01-01");
  repo.fork = true;
  return repo;
}

// A bad field costs only itself, never the whole record. The negative and the fractional count
// become 0, the text "yes" is not taken for true, and the number among the topics is skipped. An
// empty language is kept as a present value, whereas a blank description counts as absent. The
// timestamp is cut to its date.
TEST(ScreenedRepoRecord, MissingAndMistypedFieldsTakeTheirDefaults) {
  const auto parsed = parse_screened_repo(json::parse(R"({"name": "x", "pushed_at": "2025-03-04T10:00:00Z",
      "topics": ["a", 3, "b"], "language": "", "description": "   ", "stargazers_count": -1, "forks_count": 3.5,
      "size": 12, "fork": "yes", "archived": true})"));
  EXPECT_EQ(parsed.pushed_at, "2025-03-04");
  EXPECT_EQ(parsed.topics, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parsed.language, std::optional<std::string>(""));
  EXPECT_FALSE(parsed.description);
  EXPECT_EQ(parsed.stargazers_count, 0u);
  EXPECT_EQ(parsed.forks_count, 0u);
  EXPECT_EQ(parsed.size, 12u);
  EXPECT_FALSE(parsed.fork);
  EXPECT_TRUE(parsed.archived);
  // Even a value that is no object yields a record of defaults instead of an exception.
  const auto empty = parse_screened_repo(json::array({1}));
  EXPECT_EQ(empty.name, "");
  EXPECT_FALSE(empty.language);
}

// The repositories of one person and the single segment they must lead to.
struct SegmentCase {
  const char* name;
  std::vector<ScreenedRepo> repos;
  Segment expected;
};
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SegmentTest : public ::testing::TestWithParam<SegmentCase> {};

// Several rules can hold for the same person, so their order is part of the result; changing it
// can move people between segments without changing any threshold.
TEST_P(SegmentTest, FirstRuleThatHoldsWins) {
  EXPECT_EQ(build_screened_user("u", GetParam().repos, false, ScreenConfig{}).segment, GetParam().expected);
}

// Repositories without stars that share one push date, which leaves their number and that date to
// decide the segment.
std::vector<ScreenedRepo> quiet(std::size_t count, const char* pushed_at) {
  std::vector<ScreenedRepo> repos;
  for (std::size_t i = 0; i < count; ++i) repos.push_back(own_repo("r" + std::to_string(i), 0, pushed_at));
  return repos;
}

// The cases sit on both sides of the bounds. One repository with 30 stars stands out and one with
// 24 does not; 100 against a runner-up of 40 is 2.5 times and too close, 120 is three times and
// enough. Established is decided before dormant, as 600 stars last pushed in 2019 show. Dormant
// ends with 2023-12-31, and the next day already counts as active. With three forks against two
// own repositories, 4 stars make a consumer and 5 do not.
INSTANTIATE_TEST_SUITE_P(
    People, SegmentTest,
    ::testing::Values(
        SegmentCase{"nothing", {}, Segment::consumers},
        SegmentCase{"only_forks", {forked("a")}, Segment::consumers},
        SegmentCase{"standout_alone", {own_repo("a", 30, "2025-01-01")}, Segment::single},
        SegmentCase{"below_standout", {own_repo("a", 24, "2025-01-01")}, Segment::casual},
        SegmentCase{"runner_up_too_close", {own_repo("a", 100, "2025-01-01"), own_repo("b", 40, "2025-01-01")},
                    Segment::casual},
        SegmentCase{"three_times_runner_up", {own_repo("a", 120, "2025-01-01"), own_repo("b", 40, "2025-01-01")},
                    Segment::single},
        SegmentCase{"established_though_old", {own_repo("a", 600, "2019-05-01")}, Segment::established},
        SegmentCase{"two_of_fifty", {own_repo("a", 50, "2019-05-01"), own_repo("b", 50, "2019-05-01")},
                    Segment::established},
        SegmentCase{"dormant", quiet(2, "2023-12-31"), Segment::dormant},
        SegmentCase{"just_active", quiet(2, "2024-01-01"), Segment::casual},
        SegmentCase{"prolific", quiet(6, "2025-01-01"), Segment::prolific},
        SegmentCase{"mostly_forks",
                    {own_repo("a", 4, "2025-01-01"), own_repo("b", 0, "2025-01-01"), forked("c"), forked("d"), forked("e")},
                    Segment::consumers},
        SegmentCase{"forks_with_five_stars",
                    {own_repo("a", 5, "2025-01-01"), own_repo("b", 0, "2025-01-01"), forked("c"), forked("d"), forked("e")},
                    Segment::casual}),
    [](const auto& info) { return std::string(info.param.name); });

// A score of 0 means that no hit at all is expected, not a hit worth nothing.
struct KeywordCase {
  const char* name;
  std::vector<std::string> keywords;
  std::uint32_t score;
  std::vector<std::string> hit;
};
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class KeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordTest, WeighsNameTopicDescriptionAndLanguage) {
  // Carries the word in each of the four places, in differing case and partly in the plural, so
  // the score tells which places were counted.
  ScreenedRepo repo = own_repo("graphs-lab", 0, "");
  repo.topics = {"graph"};
  repo.language = "Graph";
  repo.description = "Tools for Ünïcode GRAPHS";
  const auto hit = match_repo_keywords(repo, GetParam().keywords);
  if (GetParam().score == 0) {
    EXPECT_FALSE(hit);
    return;
  }
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->score, GetParam().score);
  EXPECT_EQ(hit->keywords, GetParam().hit);
}

// A name or topic match is worth 3, a description match 2 and a language match 1, so "graph" earns
// 9. It also matches the plural "graphs", but not the other way round: "graphs" misses the topic
// and the language and earns 3 + 2 = 5. Case is ignored beyond ASCII too, as "ünïcode" finds
// "Ünïcode".
INSTANTIATE_TEST_SUITE_P(Keywords, KeywordTest,
                         ::testing::Values(KeywordCase{"every_place", {"graph"}, 3 + 3 + 2 + 1, {"graph"}},
                                           KeywordCase{"plural_keyword_is_no_singular", {"graphs"}, 3 + 2, {"graphs"}},
                                           KeywordCase{"longer_keyword", {"graphql"}, 0, {}},
                                           KeywordCase{"unicode_word", {"ünïcode", "lab"}, 2 + 3, {"ünïcode", "lab"}},
                                           KeywordCase{"none", {}, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Languages are compared without regard to case, so a repository in "go" satisfies a stack that
// says "Go".
TEST(ScreenedPerson, StackNeedsEveryLanguageAndForksNeverHit) {
  ScreenConfig config;
  config.stack = {"Go", "TypeScript"};
  config.keywords = {"graph", "engine"};
  ScreenedRepo go = own_repo("graph-engine", 3, "2025-02-02");
  go.language = "go";
  ScreenedRepo ts = own_repo("ui", 1, "2025-01-01");
  ts.language = "TypeScript";
  ScreenedRepo fork = forked("graph-engine-fork");
  fork.pushed_at = "2026-01-01";
  // The fork comes first and its name holds both keywords, so it would be the first on-domain
  // repository if forks counted.
  const auto both = build_screened_user("u", {fork, go, ts}, false, config);
  EXPECT_TRUE(both.in_stack);
  EXPECT_TRUE(both.relevant);
  // One entry, although the repository matches two keywords.
  EXPECT_EQ(both.on_domain_repos.size(), 1u);
  EXPECT_EQ(both.last_push, "2026-01-01") << "forks count for the last push";
  // The spelling of the repository is kept, not that of the stack. Neither input order nor stars
  // explains the sequence: go comes first in the input and has more stars.
  EXPECT_EQ(both.top_languages, (std::vector<std::string>{"TypeScript", "go"}));
  EXPECT_FALSE(build_screened_user("u", {go}, false, config).in_stack);
  // An empty stack matches nobody, rather than everybody.
  EXPECT_FALSE(build_screened_user("u", {go, ts}, false, ScreenConfig{}).in_stack);
}

// Values and their ranks, position by position; the input need not be sorted.
struct RankCase {
  const char* name;
  std::vector<double> values;
  std::vector<double> expected;
};
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

class RankTest : public ::testing::TestWithParam<RankCase> {};

// Exact comparison of doubles works here because the expected ranks are fractions that binary
// holds exactly.
TEST_P(RankTest, EqualValuesShareTheirMeanPlace) { EXPECT_EQ(percentile_ranks(GetParam().values), GetParam().expected); }

// A rank is the place counted from 0, divided by the count less one. In {1, 2, 2} the two equal
// values hold places 1 and 2, share 1.5, and get 1.5 / 2 = 0.75. A lone value would divide by
// zero, so it is given 1.
INSTANTIATE_TEST_SUITE_P(Values, RankTest,
                         ::testing::Values(RankCase{"one", {7}, {1}}, RankCase{"two_equal", {3, 3}, {0.5, 0.5}},
                                           RankCase{"one_two_two", {1, 2, 2}, {0, 0.75, 0.75}},
                                           RankCase{"descending", {9, 4, 1}, {1, 0.5, 0}}, RankCase{"empty", {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The axes are relative to the group and written into the users in place. In a group of one, even
// a person without repositories therefore gets the top score.
TEST(ScreenAxes, OnePersonScoresOneOnEveryAxis) {
  std::vector<ScreenedUser> users{build_screened_user("solo", {}, false, ScreenConfig{})};
  compute_axes(users);
  EXPECT_EQ(users[0].scores, (std::array<double, 4>{1, 1, 1, 1}));
}

// The flags say whether a description and a topic are set at all; their text plays no part in the
// expected sums.
struct QualityCase {
  const char* name;
  std::uint64_t stars;
  bool described;
  bool topics;
  const char* pushed_at;
  bool archived;
  double expected;
};
void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class QualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityTest, SumsReachTagsRecencyAndArchive) {
  const auto& c = GetParam();
  ScreenedRepo repo = own_repo("r", c.stars, c.pushed_at);
  if (c.described) repo.description = "d";
  if (c.topics) repo.topics = {"t"};
  repo.archived = c.archived;
  EXPECT_DOUBLE_EQ(repo_quality(repo), c.expected);
}

// The case without a date and the one on the first day of 2025 differ in nothing else, and score
// -2 and 1: the push date alone accounts for three points. A missing date is not neutral but
// lowers the sum. The first two cases combine the weak and the strong values of every field.
INSTANTIATE_TEST_SUITE_P(Repos, QualityTest,
                         ::testing::Values(QualityCase{"worst", 0, false, false, "2022-12-01", true, -4},
                                           QualityCase{"best", 1000, true, true, "2026-01-05", false, 7},
                                           QualityCase{"first_day_of_2025", 0, false, false, "2025-01-01", false, 1},
                                           QualityCase{"no_date", 0, false, false, "", false, -2},
                                           QualityCase{"2023", 0, true, false, "2023-01-01", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same repository is judged twice with only the fork flag changed, so the flag alone explains
// the different answers.
TEST(QualityCohort, ForksAndNegativeScoresDoNotQualify) {
  ScreenedRepo good = own_repo("good", 1000, "2026-02-01");
  good.description = "d";
  good.fork = true;
  EXPECT_FALSE(has_quality_repo(build_screened_user("u", {good}, false, ScreenConfig{})));
  good.fork = false;
  EXPECT_TRUE(has_quality_repo(build_screened_user("u", {good}, false, ScreenConfig{})));
  // The result has a floor of 0.0: an old repository without stars does not pull its owner below
  // zero.
  EXPECT_EQ(best_own_quality(build_screened_user("u", {own_repo("old", 0, "2001-01-01")}, false, ScreenConfig{})), 0.0);
}

// The limit is a number of characters and includes the ellipsis that marks a cut.
struct TruncateCase {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string expected;
};
void PrintTo(const TruncateCase& c, std::ostream* os) { *os << c.name; }

class TruncateTest : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateTest, CountsCharactersNotBytes) {
  EXPECT_EQ(truncate_chars(GetParam().text, GetParam().limit), GetParam().expected);
}

// Six characters cut to 5 leave four and the ellipsis. Each "é" takes two bytes in UTF-8, so five
// of them are ten bytes and would be cut if bytes were counted.
INSTANTIATE_TEST_SUITE_P(Texts, TruncateTest,
                         ::testing::Values(TruncateCase{"six_to_five", "abcdef", 5, "abcd…"},
                                           TruncateCase{"five_kept", "abcde", 5, "abcde"},
                                           TruncateCase{"wide_characters_kept", "ééééé", 5, "ééééé"},
                                           TruncateCase{"wide_characters_cut", "éééééé", 5, "éééé…"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only case is forgiven in a preset's name; a trailing blank makes it unknown. The caller's number
// is passed on as the selection's top.
TEST(Presets, MatchInAnyCaseButNotWithABlank) {
  const auto peers = resolve_preset("PeErS", 3);
  ASSERT_TRUE(peers);
  EXPECT_EQ(peers->label, "PEERS (build in your stack, by effort)");
  EXPECT_EQ(peers->rank_by, ScoreAxis::effort);
  EXPECT_TRUE(peers->stack_only);
  EXPECT_EQ(peers->top, 3u);
  EXPECT_FALSE(resolve_preset("peers ", 3));
}

// Fills only the first of the four scores, which is the one a default ScreenSelection ranks by in
// the test below.
ScreenedUser pushed(std::string login, std::string last_push, double relatedness) {
  ScreenedUser user;
  user.login = std::move(login);
  user.last_push = std::move(last_push);
  user.scores[0] = relatedness;
  return user;
}

TEST(Selection, FiltersByDateAndKeepsInputOrderAmongEqualScores) {
  // "late" misses the date by one day. "none" has the highest score but no push date, so it is
  // filtered out before ranking and must not come first.
  const std::vector<ScreenedUser> users{pushed("late", "2024-12-31", 0.5), pushed("none", "", 0.9),
                                        pushed("first", "2025-01-01", 0.5), pushed("second", "2025-06-01", 0.5),
                                        pushed("best", "2025-02-01", 0.7)};
  ScreenSelection selection;
  // The bound itself is included, which keeps "first".
  selection.active_since = "2025-01-01";
  selection.top = 5;
  std::vector<std::string> chosen;
  for (const auto* user : select_ranked(users, selection)) chosen.push_back(user->login);
  EXPECT_EQ(chosen, (std::vector<std::string>{"best", "first", "second"}));
  // A top of 0 is raised to one when people are chosen, but the heading still prints the number as
  // given. The label is empty, hence the two blanks before "(top 0)".
  selection.top = 0;
  ASSERT_EQ(select_ranked(users, selection).size(), 1u) << "a top of 0 shows one person";
  EXPECT_TRUE(render_selection(users, selection).starts_with("\n▶  (top 0) —"));
}

TEST(Legend, AnyOfThreeConditions) {
  ScreenedUser user;
  EXPECT_FALSE(is_legend(user));
  user.total_stars = 2500;
  EXPECT_TRUE(is_legend(user)) << "without a follower count, by stars alone";
  // Stars go back to zero so that the follower count has to carry the result by itself.
  user.total_stars = 0;
  user.followers = 1000;
  EXPECT_TRUE(is_legend(user));
}

// A report over `count` copies of one person, with their logins numbered.
std::string report_of(std::vector<ScreenedUser> users, const ScreenConfig& config) {
  ScreenSummary summary;
  summary.noun = "users";
  return render_screen_report("k", users, summary, config, std::nullopt);
}

// Logins run from p0, so the tenth person is p9; the tests use them to see who was listed and who
// was cut off.
std::vector<ScreenedUser> numbered(std::size_t count, const ScreenedUser& model) {
  std::vector<ScreenedUser> users(count, model);
  for (std::size_t i = 0; i < count; ++i) users[i].login = "p" + std::to_string(i);
  return users;
}

// A group size and the scale word the report's header must carry for it.
struct ScaleCase {
  std::size_t people;
  const char* scale;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.people; }

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The blank after the scale word is part of the search text, so a longer word that merely begins
// the same does not pass.
TEST_P(ScaleTest, SwitchesAtItsBounds) {
  const auto report = report_of(numbered(GetParam().people, ScreenedUser{}), ScreenConfig{});
  EXPECT_NE(report.find(std::string("[scale: ") + GetParam().scale + " "), std::string::npos) << report.substr(0, 120);
}

// Each pair straddles a bound, and the upper size still belongs to the smaller scale: 40 is Small
// and 41 Medium, 150 Medium and 151 Large, 1000 Large and 1001 Extreme.
INSTANTIATE_TEST_SUITE_P(Bounds, ScaleTest,
                         ::testing::Values(ScaleCase{40, "Small"}, ScaleCase{41, "Medium"}, ScaleCase{150, "Medium"},
                                           ScaleCase{151, "Large"}, ScaleCase{1000, "Large"}, ScaleCase{1001, "Extreme"}),
                         [](const auto& info) { return std::to_string(info.param.people); });

TEST(Report, WeakMatchFootnoteMarksMoreThanTen) {
  // Weak means a keyword hit on a repository while the relevant flag keeps its default.
  ScreenedUser weak;
  weak.on_domain_repos.push_back(own_repo("r", 0, ""));
  weak.matched_keywords = {"k"};
  ScreenConfig config;
  config.keywords = {"k"};
  // With ten people the list ends in a newline right after p9; with eleven the same place
  // continues with a comma and an ellipsis, and p10 is not named.
  EXPECT_NE(report_of(numbered(10, weak), config).find("p9/r(k)\n"), std::string::npos);
  EXPECT_NE(report_of(numbered(11, weak), config).find("p9/r(k), …\n"), std::string::npos);
  EXPECT_EQ(report_of(numbered(11, weak), ScreenConfig{}).find("weak"), std::string::npos)
      << "no keywords, no footnote";
}

TEST(Report, NotableNeedsFiftyStarsOrTwoHundredFollowers) {
  ScreenedUser user;
  // One below the star bound, so the first report has no such section. The stars then stay at 49,
  // which shows that 200 followers suffice alone.
  user.max_stars = 49;
  EXPECT_EQ(report_of({user}, ScreenConfig{}).find("NOTABLE"), std::string::npos);
  user.followers = 200;
  EXPECT_NE(report_of({user}, ScreenConfig{}).find("NOTABLE"), std::string::npos);
}

TEST(Report, CohortTailCountsLeadsShownAbove) {
  // Fifty people put the report in the Medium scale, whose bounds are 41 and 150.
  auto users = numbered(50, ScreenedUser{});
  for (std::size_t i = 0; i < 10; ++i) {
    users[i].segment = Segment::established;
    // Makes p0 and p1 leads, so they appear higher up. The cohort's heading still counts all ten,
    // and its tail says that two of them were shown already.
    users[i].in_stack = i < 2;
  }
  const auto report = report_of(users, ScreenConfig{});
  EXPECT_NE(report.find("\n▍Established authors (10):\n"), std::string::npos);
  EXPECT_NE(report.find("  …2 shown as leads above — drill 'cohort:established'\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("▍Consumers"), std::string::npos) << "no consumers block at any scale";
}

// Twenty-one equal leads in the stack: p0 to p19 are listed as leads, which leaves only p20 for
// the stack block and its count at 1.
TEST(Report, StackMatchLeavesOutTheFirstTwentyLeads) {
  ScreenedUser lead;
  lead.relevant = true;
  lead.in_stack = true;
  lead.matched_keywords = {"a", "b"};
  lead.on_domain_repos.push_back(own_repo("r", 0, ""));
  lead.stack_hits = {{"Go", 1}};
  ScreenConfig config;
  config.stack = {"Go"};
  const auto report = report_of(numbered(21, lead), config);
  // "0 repos" follows from the model, whose repository total is never set; only its hits are.
  EXPECT_NE(report.find("(1 devs):\n  • p20 — 1 Go (1 in-stack of 0 repos)\n"), std::string::npos) << report;
}

// A manifest's text and the line expected from it; no value means that the text does not declare
// the package.
struct ManifestCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};
void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

// The package is asked for as "Pkg" while the texts write it in other cases, so the search ignores
// case but returns the line as it was written.
TEST_P(ManifestTest, OnlyAStandaloneFirstOccurrenceDeclares) {
  EXPECT_EQ(declaring_line(GetParam().text, "Pkg"), GetParam().expected);
}

// A neighbouring letter or hyphen makes it another package's name, and the letter may be outside
// ASCII. Quotes and version signs may touch it. Only the first occurrence is judged: in "pkg-extra
// = 1, pkg = 2" the second would qualify but is not reached. The line is returned without
// surrounding blanks or the carriage return, and cut at 80 characters: "pkg = " takes 6, leaving
// 74.
INSTANTIATE_TEST_SUITE_P(
    Lines, ManifestTest,
    ::testing::Values(ManifestCase{"suffixed", "pkg-extra = 1", std::nullopt},
                      ManifestCase{"prefixed", "mypkg = 1", std::nullopt},
                      ManifestCase{"unicode_letter_before", "épkg = 1", std::nullopt},
                      ManifestCase{"plain", "x = 0\n  pkg = 1  \r\n", "pkg = 1"},
                      ManifestCase{"version", "PKG>=0.2", "PKG>=0.2"},
                      ManifestCase{"quoted", "\"pkg\": \"^1\"", "\"pkg\": \"^1\""},
                      ManifestCase{"first_occurrence_only", "pkg-extra = 1, pkg = 2", std::nullopt},
                      ManifestCase{"long_line_cut", "pkg = " + std::string(100, 'x'), "pkg = " + std::string(74, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenKeys, ListsSortWithoutFoldingAndSplitTrimmed) {
  // Trimming covers the wide ideographic space U+3000 as well, and pieces that are empty after
  // trimming are dropped.
  EXPECT_EQ(split_comma_list(" b , ,a,\u3000c\u3000,"), (std::vector<std::string>{"b", "a", "c"}));
  // Sorting makes the key independent of the order of the logins. Case and duplicates are kept,
  // and capitals sort first. The "users:" prefix keeps a list apart from a repository seed, whose
  // key is its bare name.
  EXPECT_EQ(screen_cache_key(ScreenSeed{std::vector<std::string>{"b", "a", "B", "a"}}), "users:B,a,a,b");
  EXPECT_EQ(screen_cache_key(ScreenSeed{std::vector<std::string>{}}), "users:");
  EXPECT_EQ(screen_cache_key(ScreenSeed{std::string("O/R")}), "O/R");
}

// The 200-character repository name gives each person a noticeable size, so the byte estimates
// depend clearly on the number of people.
ScreenResult people_screen(std::size_t count) {
  ScreenResult result;
  for (std::size_t i = 0; i < count; ++i) {
    result.users.push_back(build_screened_user("p" + std::to_string(i), {own_repo(std::string(200, 'r'), 1, "")}, false,
                                               ScreenConfig{}));
  }
  return result;
}

TEST(ScreenCacheBounds, EvictsTheLeastRecentlyUsedAndNeverTheNewest) {
  const std::uint64_t one = estimated_bytes(people_screen(1));
  ASSERT_GT(estimated_bytes(people_screen(2)), one + 200) << "the texts of each person count";
  // The byte bound is derived from the measured size of a one-person screen, so the test does not
  // depend on how large the structs are on a given platform.
  ScreenCache cache(ScreenCache::Limits{.max_entries = 2, .max_bytes = 3 * one});
  // Returns the number of people as text, or no value when the key is gone. A read also counts as
  // use and so changes which entry goes next.
  const auto read = [&](const std::string& key) {
    return cache.with_entry(key, [](const ScreenResult& result) { return std::to_string(result.users.size()); });
  };
  cache.store("a", people_screen(2));
  cache.store("b", people_screen(0));
  ASSERT_EQ(read("a"), std::optional<std::string>("2"));  // "b" is now the least recently used
  // A third entry exceeds the limit of two, so "b" has to go; without the read above it would have
  // been "a".
  cache.store("c", people_screen(0));
  EXPECT_FALSE(read("b"));
  EXPECT_EQ(cache.entry_count(), 2u);
  // Five people are more than the byte bound allows even alone. The other entries are evicted, but
  // the new one stays, so a screen just stored can be read back.
  cache.store("d", people_screen(5));
  EXPECT_EQ(read("d"), std::optional<std::string>("5")) << "the newest entry stays even over the byte bound";
  EXPECT_EQ(cache.entry_count(), 1u);
  // Shrinks "d" from five people to one. If its old size were still counted, storing "e" would
  // exceed the byte bound and push "d" out.
  cache.store("d", people_screen(1));
  cache.store("e", people_screen(1));
  EXPECT_EQ(cache.entry_count(), 2u) << "a replaced entry gives its bytes back";
}

}  // namespace
}  // namespace ferrule::github

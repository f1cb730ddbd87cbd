#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ferrule::github {

// The effective parameters of one screen of people around a repository.
struct ScreenConfig {
  std::optional<std::uint64_t> max_stargazers;  // none: everyone listed is screened
  std::vector<std::string> keywords;            // lower case
  std::vector<std::string> stack;               // language names as GitHub writes them; compared ASCII-case-blind
  std::size_t repo_cap = 100;
};

// What one gathering found out about itself, for the report's header.
struct ScreenSummary {
  std::string noun;  // "stargazers" or "users"
  std::optional<std::vector<std::string>> auto_keywords;
  std::optional<std::vector<std::string>> auto_stack;
  std::optional<std::string> partial_note;
  std::uint64_t total = 0;
  std::uint64_t screened = 0;
  std::uint64_t requests = 0;
  bool partial = false;
};

// One repository of a screened person; dates keep only their "YYYY-MM-DD" part, and every comparison of dates in
// a screen is a comparison of these texts.
struct ScreenedRepo {
  std::string name;
  std::string pushed_at;
  std::string created_at;
  std::vector<std::string> topics;
  std::optional<std::string> language;  // an empty text is a language too
  std::optional<std::string> description;  // trimmed, never empty
  std::uint64_t stargazers_count = 0;
  std::uint64_t forks_count = 0;
  std::uint64_t size = 0;
  bool fork = false;
  bool archived = false;
};

enum class Segment : std::uint8_t { established = 0, single = 1, prolific = 2, casual = 3, consumers = 4, dormant = 5 };

// The score axes, in the order `ScreenedUser::scores` holds them.
enum class ScoreAxis : std::uint8_t { relatedness = 0, popularity = 1, effort = 2, recency = 3 };

struct ScreenedUser {
  std::string login;
  std::optional<std::uint64_t> followers;
  std::optional<std::uint64_t> colocated_repos;
  std::vector<std::string> top_languages;
  std::string last_push;
  std::vector<ScreenedRepo> on_domain_repos;
  std::vector<std::string> matched_keywords;
  std::vector<std::pair<std::string, std::uint64_t>> stack_hits;
  std::vector<std::string> contributions;
  std::vector<ScreenedRepo> repos;
  std::optional<ScreenedRepo> top_repo;
  std::optional<std::string> adoption_evidence;
  std::uint64_t repo_count = 0;
  std::uint64_t own_repos = 0;
  std::uint64_t fork_repos = 0;
  std::uint64_t max_stars = 0;
  std::uint64_t total_stars = 0;
  std::array<double, 4> scores{};  // percentile ranks within the screen, by ScoreAxis
  std::uint32_t keyword_score = 0;
  bool repos_capped = false;
  bool relevant = false;
  bool in_stack = false;
  bool adopter = false;
  Segment segment = Segment::consumers;

  double score(ScoreAxis axis) const { return scores[static_cast<std::size_t>(axis)]; }
  // The own repositories in the stack's languages, all languages together.
  std::uint64_t stack_depth() const;
};

struct ScreenResult {
  std::vector<ScreenedUser> users;  // in screening order
  ScreenSummary summary;
  ScreenConfig config;  // derived keywords and stack already in place
};

// One own repository that hits keywords: the keywords in the config's order and the weighted score (above 0).
struct KeywordHit {
  ScreenedRepo repo;
  std::vector<std::string> keywords;
  std::uint32_t score = 0;
};

// Full Unicode lower-casing of UTF-8 text; invalid bytes pass through as U+FFFD.
std::string lower_text(std::string_view text);
// The ASCII letters folded, every other byte kept.
std::string lower_ascii_text(std::string_view text);
bool equal_ascii_case_blind(std::string_view a, std::string_view b);
// The first `count` characters of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);
// An ASCII letter or digit, or a character Unicode classes as alphabetic or numeric.
bool is_word_character(char32_t c);

ScreenedRepo parse_screened_repo(const nlohmann::json& value);
// The distinct maximal runs of letters and digits (Unicode alphabetic or numeric) of the lower-cased text.
std::set<std::string> word_set(std::string_view text);
std::optional<KeywordHit> match_repo_keywords(const ScreenedRepo& repo, const std::vector<std::string>& keywords);
// `repos` are the kept repositories in listing order, already cut to the config's cap; the enrichment fields
// start empty and the scores at 0.
ScreenedUser build_screened_user(std::string login, std::vector<ScreenedRepo> repos, bool repos_capped,
                                 const ScreenConfig& config);
// Fills every user's four scores with its percentile ranks within the list.
void compute_axes(std::vector<ScreenedUser>& users);
std::vector<double> percentile_ranks(const std::vector<double>& values);

}  // namespace ferrule::github

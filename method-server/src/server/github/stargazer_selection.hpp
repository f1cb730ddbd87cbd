#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/github/stargazer_records.hpp"

namespace ferrule::github {

// The fixed texts of one segment: the key of its cohort id, its label and its description.
struct SegmentText {
  Segment segment;
  std::string_view key;
  std::string_view label;
  std::string_view description;
};

const SegmentText& segment_text(Segment segment);
// The six segments in the order the report groups them: established, single, prolific, casual, dormant,
// consumers.
const std::array<Segment, 6>& report_order();

// A focused view of a screen: a filter, a ranking axis and how many to show.
struct ScreenSelection {
  std::optional<std::uint64_t> min_keywords;
  std::optional<std::uint64_t> min_stars;
  std::optional<double> min_relatedness;
  std::optional<double> min_effort;
  std::optional<std::string> active_since;
  bool adopters_only = false;
  bool stack_only = false;
  std::string label;
  std::uint64_t top = 10;
  ScoreAxis rank_by = ScoreAxis::relatedness;
};

// The named views; a name outside the table (after lower-casing) is none.
std::optional<ScreenSelection> resolve_preset(std::string_view name, std::uint64_t top);
bool passes_selection(const ScreenedUser& user, const ScreenSelection& selection);
// The passing people ranked on the selection's axis (stable), at most max(top, 1) of them.
std::vector<const ScreenedUser*> select_ranked(const std::vector<ScreenedUser>& users, const ScreenSelection& selection);
std::string render_selection(const std::vector<ScreenedUser>& users, const ScreenSelection& selection);

double repo_quality(const ScreenedRepo& repo);
// The best quality among the person's own repositories, 0 when none is better.
double best_own_quality(const ScreenedUser& user);
bool has_quality_repo(const ScreenedUser& user);
// Followers from 1000, a repository of 1000 stars or 2500 stars in all.
bool is_legend(const ScreenedUser& user);
// The own repository with most stars, the last of equal maxima; none without own repositories.
const ScreenedRepo* most_starred_own(const ScreenedUser& user);

// At most `limit` characters: a longer text keeps limit - 1 of them and ends with "…".
std::string truncate_chars(std::string_view text, std::size_t limit);
// The description cut to `limit` characters in double quotes; just the quotes without one.
std::string quoted_description(const ScreenedRepo& repo, std::size_t limit);
std::string repo_summary_line(const ScreenedRepo& repo);
std::string user_summary_line(const ScreenedUser& user);
// " · {n} followers" when the count is known.
std::string followers_part(const ScreenedUser& user);

}  // namespace ferrule::github

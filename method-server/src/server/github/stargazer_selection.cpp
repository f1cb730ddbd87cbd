/*
 * Filters, ranks and renders the people of a gathered screen, and holds the texts and repository
 * measures those renderings draw on. A preset name becomes a ScreenSelection, passes_selection
 * tests one person against it, select_ranked orders and cuts those who pass, and render_selection
 * turns them into text. The quality, legend and summary helpers read only the record they are
 * given. Nothing here changes a record or keeps state between calls, but several functions return
 * pointers into the caller's records, which must outlive them.
 */
#include "server/github/stargazer_selection.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "server/support/text_lists.hpp"

namespace ferrule::github {
namespace {

// The row's position must equal the enumerator's numeric value, because segment_text indexes by
// it. The order in which segments are reported is set apart, in report_order.
constexpr std::array<SegmentText, 6> kSegments{{
    {Segment::established, "established", "Established authors", "high-traction repos"},
    {Segment::single, "single", "Single-project devs", "one standout repo"},
    {Segment::prolific, "prolific", "Prolific builders", "many repos, low traction"},
    {Segment::casual, "casual", "Casual devs", "a few modest repos"},
    {Segment::consumers, "consumers", "Consumers / lurkers", "mostly forks / no original work"},
    {Segment::dormant, "dormant", "Dormant", "no recent public pushes"},
}};

// An empty optional leaves that filter off.
struct Preset {
  std::string_view name;
  std::optional<std::uint64_t> min_keywords;
  std::optional<std::string_view> active_since;
  bool adopters_only;
  bool stack_only;
  ScoreAxis rank_by;
  std::string_view label;
};

// Names must stay lower case: resolve_preset lowers only the name it is asked for.
constexpr std::array<Preset, 5> kPresets{{
    {"outreach", 2, "2025-01-01", false, false, ScoreAxis::popularity, "OUTREACH (relevant + active, by reach)"},
    {"peers", std::nullopt, "2025-01-01", false, true, ScoreAxis::effort, "PEERS (build in your stack, by effort)"},
    {"legends", std::nullopt, std::nullopt, false, false, ScoreAxis::popularity, "LEGENDS (biggest reach, any domain)"},
    {"intel", 1, std::nullopt, false, false, ScoreAxis::popularity, "INTEL (on-domain, by popularity)"},
    {"adopters", std::nullopt, std::nullopt, true, false, ScoreAxis::popularity, "ADOPTERS (actual users)"},
}};

// A score as a whole percentage.
std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", fraction * 100.0);
  return text;
}

// The repository a selection line shows: the best on-domain one, else the top one, else the most-starred own one.
const ScreenedRepo* representative_repo(const ScreenedUser& user) {
  // The result points into the user, and is null when there are no on-domain repositories, no top
  // one and nothing but forks.
  if (!user.on_domain_repos.empty()) return &user.on_domain_repos.front();
  if (user.top_repo) return &*user.top_repo;
  return most_starred_own(user);
}

}  // namespace

// The modulo keeps a value outside the enumeration within the table, so 6 would read row 0.
const SegmentText& segment_text(Segment segment) { return kSegments[static_cast<std::size_t>(segment) % kSegments.size()]; }

const std::array<Segment, 6>& report_order() {
  static constexpr std::array<Segment, 6> kOrder{Segment::established, Segment::single,  Segment::prolific,
                                                 Segment::casual,      Segment::dormant, Segment::consumers};
  return kOrder;
}

// Matches in any letter case; an unknown name gives none. A top of 0 is passed on unchanged and
// counts as 1 in select_ranked.
std::optional<ScreenSelection> resolve_preset(std::string_view name, std::uint64_t top) {
  const std::string lowered = lower_text(name);
  for (const auto& preset : kPresets) {
    if (preset.name != lowered) continue;
    ScreenSelection selection;
    selection.min_keywords = preset.min_keywords;
    if (preset.active_since) selection.active_since = std::string(*preset.active_since);
    selection.adopters_only = preset.adopters_only;
    selection.stack_only = preset.stack_only;
    selection.label = std::string(preset.label);
    selection.top = top;
    selection.rank_by = preset.rank_by;
    return selection;
  }
  return std::nullopt;
}

// Every condition that is set must hold, and thresholds are inclusive: min_stars 10 keeps a person
// whose max_stars is 10.
bool passes_selection(const ScreenedUser& user, const ScreenSelection& selection) {
  if (selection.min_keywords && user.matched_keywords.size() < *selection.min_keywords) return false;
  if (selection.min_stars && user.max_stars < *selection.min_stars) return false;
  // Written as a negated >= so that a NaN score fails the filter; a plain < would let it through.
  if (selection.min_relatedness && !(user.score(ScoreAxis::relatedness) >= *selection.min_relatedness)) return false;
  if (selection.min_effort && !(user.score(ScoreAxis::effort) >= *selection.min_effort)) return false;
  // Compared as text, which follows time order for year-first dates: "2025-01-01" itself passes,
  // "2024-12-31" does not, and an empty last_push fails any non-empty bound.
  if (selection.active_since && user.last_push < *selection.active_since) return false;
  if (selection.adopters_only && !user.adopter) return false;
  if (selection.stack_only && !user.in_stack) return false;
  return true;
}

std::vector<const ScreenedUser*> select_ranked(const std::vector<ScreenedUser>& users, const ScreenSelection& selection) {
  std::vector<const ScreenedUser*> chosen;
  for (const auto& user : users) {
    if (passes_selection(user, selection)) chosen.push_back(&user);
  }
  // Highest score first, with ties kept in input order. strong_order ranks even NaN consistently,
  // which the sort needs; a bare > on doubles would not guarantee it.
  std::stable_sort(chosen.begin(), chosen.end(), [&](const ScreenedUser* a, const ScreenedUser* b) {
    return std::strong_order(a->score(selection.rank_by), b->score(selection.rank_by)) > 0;
  });
  // The inner max keeps at least one person when top is 0; the outer min stops resize from padding
  // the list with null pointers, so top 10 with 4 passing keeps 4.
  chosen.resize(std::min<std::size_t>(chosen.size(), std::max<std::uint64_t>(selection.top, 1)));
  return chosen;
}

std::string render_selection(const std::vector<ScreenedUser>& users, const ScreenSelection& selection) {
  const auto chosen = select_ranked(users, selection);
  if (chosen.empty()) {
    const auto passing = std::count_if(users.begin(), users.end(),
                                       [&](const ScreenedUser& user) { return passes_selection(user, selection); });
    return "\n\xE2\x96\xB6 " + selection.label + " \xE2\x80\x94 0 of " + std::to_string(users.size()) +
           " people passed the filter. Loosen it (lower min_keywords, earlier active_since, drop "
           "adopters_only/stack_only).\n  (matched filter: " +
           std::to_string(passing) + ")\n";
  }
  // The literal is split before "100" because a hex escape takes in every hex digit that follows
  // it.
  std::string text = "\n\xE2\x96\xB6 " + selection.label + " (top " + std::to_string(selection.top) +
                     ") \xE2\x80\x94 scores are 0\xE2\x80\x93" "100 percentile ranks *within this set*, so they're "
                     "relative, not comparable across calls:\n";
  for (const auto* user : chosen) {
    text += "  \xE2\x80\xA2 " + user->login + " [rel " + percent(user->score(ScoreAxis::relatedness)) + " pop " +
            percent(user->score(ScoreAxis::popularity)) + " eff " + percent(user->score(ScoreAxis::effort)) + " rec " +
            percent(user->score(ScoreAxis::recency)) + "]" + followers_part(*user);
    // Split for the same reason: the "a" of "adopter" is a hex digit. The "l" and "s" in the next
    // two marks are not.
    if (user->adopter) text += " \xE2\x9C\x85" "adopter";
    if (is_legend(*user)) text += " \xF0\x9F\x8F\x86legend";
    if (user->in_stack) text += " \xE2\x9A\x99stack";
    text += " \xC2\xB7 ";
    if (const auto* repo = representative_repo(*user)) {
      text += repo->name + " " + std::to_string(repo->stargazers_count) + "\xE2\x98\x85 " + quoted_description(*repo, 50);
    }
    text += "\n";
  }
  return text;
}

// Ranges from -4 to 7. The natural logarithm reaches its cap of 3 at 20 stars. With a description,
// topics and a push in 2025-06, such a repository scores 3 + 1 + 1 + 1 = 6. Pushes from 2023-01
// through 2024-12 neither add nor subtract.
double repo_quality(const ScreenedRepo& repo) {
  double quality = std::min(std::log(static_cast<double>(repo.stargazers_count) + 1.0), 3.0);
  if (repo.description) quality += 1.0;
  if (!repo.topics.empty()) quality += 1.0;
  if (repo.pushed_at >= "2026-01") {
    quality += 2.0;
  } else if (repo.pushed_at >= "2025-01") {
    quality += 1.0;
  } else if (repo.pushed_at < "2023-01") {
    quality -= 2.0;
  }
  if (repo.archived) quality -= 2.0;
  return quality;
}

// Forks are skipped. Starting at 0 means a person with no own repository, or only negative ones,
// gets 0.
double best_own_quality(const ScreenedUser& user) {
  double best = 0.0;
  for (const auto& repo : user.repos) {
    if (!repo.fork) best = std::max(best, repo_quality(repo));
  }
  return best;
}

// A starless repository with description and topics has 2, so a 2025 push (3) falls short and a
// 2026 push (4) passes.
bool has_quality_repo(const ScreenedUser& user) { return best_own_quality(user) >= 3.5; }

// One measure is enough, and an unknown follower count leaves the star counts to decide.
bool is_legend(const ScreenedUser& user) {
  return (user.followers && *user.followers >= 1000) || user.max_stars >= 1000 || user.total_stars >= 2500;
}

const ScreenedRepo* most_starred_own(const ScreenedUser& user) {
  const ScreenedRepo* best = nullptr;
  for (const auto& repo : user.repos) {
    // The >= lets the later repository win a tie. The result stays null if all are forks.
    if (!repo.fork && (best == nullptr || repo.stargazers_count >= best->stargazers_count)) best = &repo;
  }
  return best;
}

// Counts code points, not bytes, so a cut never splits a character; an ill-formed sequence counts
// too. The ellipsis takes the last place: "abcdef" with limit 4 becomes "abc" and the ellipsis.
std::string truncate_chars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  std::size_t keep_end = 0;  // the byte after the first limit - 1 characters
  for (std::size_t at = 0; at < text.size();) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, text.size(), c);
    ++count;
    // The check on limit comes first because limit - 1 would wrap around at 0.
    if (limit > 0 && count == limit - 1) keep_end = at;
  }
  if (count <= limit) return std::string(text);
  return std::string(text.substr(0, keep_end)) + "\xE2\x80\xA6";
}

// A missing description still yields an empty pair of quotes.
std::string quoted_description(const ScreenedRepo& repo, std::size_t limit) {
  return "\"" + (repo.description ? truncate_chars(*repo.description, limit) : std::string()) + "\"";
}

std::string repo_summary_line(const ScreenedRepo& repo) {
  std::string line = repo.name + " " + std::to_string(repo.stargazers_count) + "\xE2\x98\x85 (" +
                     repo.language.value_or("\xE2\x80\x94") + ") " + quoted_description(repo, 70);
  if (!repo.topics.empty()) {
    // Copies at most four topics; the min keeps the end iterator inside shorter lists.
    const std::vector<std::string> first(repo.topics.begin(),
                                         repo.topics.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(repo.topics.size(), 4)));
    line += " [" + support::joined(first, ",") + "]";
  }
  return line;
}

// Established and single people are described by their top repository, the rest by totals over
// their work. A "+" after the count marks a capped repository list, as in "100+ repos".
std::string user_summary_line(const ScreenedUser& user) {
  if (user.segment == Segment::established || user.segment == Segment::single) {
    return user.login + " \xE2\x80\x94 " + (user.top_repo ? repo_summary_line(*user.top_repo) : "\xE2\x80\x94");
  }
  const std::string languages = user.top_languages.empty() ? "\xE2\x80\x94" : support::joined(user.top_languages, "/");
  return user.login + " \xE2\x80\x94 " + std::to_string(user.own_repos) + (user.repos_capped ? "+" : "") +
         " repos \xC2\xB7 " + languages + " \xC2\xB7 active " + user.last_push + " \xC2\xB7 " +
         std::to_string(user.max_stars) + "\xE2\x98\x85 max";
}

// An unknown count adds nothing, while a known 0 is printed. The leading separator lets callers
// append the result directly.
std::string followers_part(const ScreenedUser& user) {
  return user.followers ? " \xC2\xB7 " + std::to_string(*user.followers) + " followers" : std::string();
}

}  // namespace ferrule::github

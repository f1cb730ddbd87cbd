/*
 * Turns a finished screen into one plain-text report, built by functions that append their section
 * to the same string in a fixed order. The header and the adopters come first, then either the
 * view of the given selection or the browse sections, and last the cohorts and the drill hint. The
 * number of people picks one Scale, which limits the relevance lines and the cohort samples; the
 * other browse sections have fixed limits of their own. Sections filter and sort pointers into the
 * caller's user list, so that list has to stay alive and unmoved while the text is built.
 */
#include "server/github/stargazer_report.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <unordered_set>

#include "server/github/text_marks.hpp"
#include "server/support/text_lists.hpp"

namespace ferrule::github {
namespace {

// The marks are spelled as UTF-8 byte escapes, so the output does not depend on how this source
// file is encoded.
constexpr const char* kDot = " \xC2\xB7 ";
constexpr const char* kBullet = "  \xE2\x80\xA2 ";
constexpr const char* kStar = "\xE2\x98\x85";
constexpr const char* kNone = "\xE2\x80\x94";
// As a block size this sets no limit, because the sample taken is the smaller of it and the
// cohort's size.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// How much a screen of n people prints inline.
struct Scale {
  const char* name;
  const char* label;
  std::size_t relevant_lines;
  // The most people sampled per cohort. A 0 drops the sample block, while the cohort keeps its
  // line in the inventory.
  std::array<std::size_t, 6> block_sizes;  // by segment value
};

// The upper bounds are inclusive: 40 people are Small, 41 are Medium, 150 still Medium, 1000 still
// Large. The returned reference stays valid because the table is static.
const Scale& scale_for(std::size_t n) {
  // The six block sizes follow the Segment values, not the order of printing: Small samples every
  // established and single person, 6 prolific and 3 casual ones, and no consumers or dormant
  // people.
  static constexpr std::array<Scale, 4> kScales{{
      {"Small", "full detail", 12, {kAll, kAll, 6, 3, 0, 0}},
      {"Medium", "standouts inline, rest sampled", 12, {8, 8, 4, 0, 0, 0}},
      {"Large", "standouts only, rest by count", 8, {5, 5, 0, 0, 0, 0}},
      {"Extreme", "statistics \xE2\x80\x94 drill cohorts", 5, {0, 0, 0, 0, 0, 0}},
  }};
  if (n <= 40) return kScales[0];
  if (n <= 150) return kScales[1];
  if (n <= 1000) return kScales[2];
  return kScales[3];
}

std::vector<std::string> first_of(const std::vector<std::string>& items, std::size_t count) {
  // The count is clamped to the list's size, so a shorter list is copied whole and the end
  // iterator stays in range.
  return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}

// Blanks after the text up to `width` bytes; the texts padded here are ASCII.
std::string padded(std::string text, std::size_t width) {
  // A text already at or over the width is kept whole, so a long label shifts its line instead of
  // losing letters.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The dash stands in only for an absent language; a language that is an empty text prints as
// empty.
std::string language_of(const ScreenedRepo& repo) { return repo.language.value_or(kNone); }

using People = std::vector<const ScreenedUser*>;

// Keeps the list's order, which the stable sorts below rely on to break ties. The pointers dangle
// if the vector is a temporary or grows afterwards.
People people_where(const std::vector<ScreenedUser>& users, const auto& keep) {
  People chosen;
  for (const auto& user : users) {
    if (keep(user)) chosen.push_back(&user);
  }
  return chosen;
}

void write_header(std::string& text, const std::string& seed, std::size_t n, const ScreenSummary& summary) {
  const Scale& scale = scale_for(n);
  const std::string noun = summary.noun.empty() ? "people" : summary.noun;
  // A partial screen of 80 out of 200 reads "80 of 200 stargazers". With a total of 0 there is
  // nothing to compare with, so the plain count is printed.
  const std::string count = summary.partial && summary.total != 0
                                ? std::to_string(n) + " of " + std::to_string(summary.total) + " " + noun
                                : std::to_string(n) + " " + noun;
  text += seed + kDash + count + kDot + std::to_string(summary.requests) + " REST requests" + kDot +
          "0 READMEs  [scale: " + scale.name + " \xE2\x86\x92 " + scale.label + "]\n";
  text += "(Leads are description+language signals \xE2\x80\x94 descriptions often overstate; drill to confirm.)\n";
  if (summary.auto_keywords) text += "(auto-keywords from repo: " + support::joined(*summary.auto_keywords, ",") + ")\n";
  if (summary.auto_stack) text += "(auto-stack from repo: " + support::joined(*summary.auto_stack, "+") + ")\n";
  if (summary.partial_note) text += "(partial: " + *summary.partial_note + ")\n";
}

void write_adopters(std::string& text, const std::vector<ScreenedUser>& users, const ScreenSummary& summary) {
  const People adopters = people_where(users, [](const ScreenedUser& user) { return user.adopter; });
  if (adopters.empty()) {
    // For a screen seeded with logins the noun is "users" and no package was searched for, so
    // "none found" would report a check that never ran.
    if (summary.noun != "users") {
      text += "\n\xE2\x9C\x85 ADOPTERS: none found \xE2\x80\x94 no screened stargazer's repo declares the package as a "
              "dependency.\n";
    }
    return;
  }
  text += "\n\xE2\x9C\x85 ADOPTERS \xE2\x80\x94 already depend on you (" + std::to_string(adopters.size()) + "):\n";
  for (const auto* user : adopters) {
    text += kBullet + user->login + followers_part(*user) + kDash +
            user->adoption_evidence.value_or("(dependency declared)") + "\n";
  }
}

// The relevant people, best lead first.
People relevant_order(const std::vector<ScreenedUser>& users) {
  People relevant = people_where(users, [](const ScreenedUser& user) { return user.relevant; });
  // The first on-domain repository speaks for the person. The empty case counts as 0 stars, which
  // keeps the comparison from reading the front of an empty vector.
  const auto first_stars = [](const ScreenedUser* user) {
    return user->on_domain_repos.empty() ? std::uint64_t{0} : user->on_domain_repos.front().stargazers_count;
  };
  // The number of matched keywords outranks stars: 3 keywords with 10 stars come before 2 keywords
  // with 900. The weighted keyword score decides only when both are equal, and full ties keep
  // screening order.
  std::stable_sort(relevant.begin(), relevant.end(), [&](const ScreenedUser* a, const ScreenedUser* b) {
    if (a->matched_keywords.size() != b->matched_keywords.size()) {
      return a->matched_keywords.size() > b->matched_keywords.size();
    }
    if (first_stars(a) != first_stars(b)) return first_stars(a) > first_stars(b);
    return a->keyword_score > b->keyword_score;
  });
  return relevant;
}

void write_most_relevant(std::string& text, const std::vector<ScreenedUser>& users, const People& relevant,
                         const ScreenConfig& config, const Scale& scale) {
  // The literal is split before the 2 because a hex escape swallows every hex digit after it;
  // joined, the last byte and the 2 would be read as one escape too large for a char. The title is
  // printed even for 0 devs.
  text += "\n\xE2\x98\x85 MOST RELEVANT \xE2\x80\x94 on-domain repo per dev (\xE2\x89\xA5" "2 keyword hits), ranked by "
          "`Nkw` then traction \xC2\xB7 keys=[" +
          support::joined(config.keywords, ",") + "] (" + std::to_string(relevant.size()) + " devs):\n";
  for (std::size_t i = 0; i < relevant.size() && i < scale.relevant_lines; ++i) {
    const ScreenedUser& user = *relevant[i];
    // Requires that a relevant person has at least one on-domain repository, since front() on an
    // empty vector is undefined.
    const ScreenedRepo& repo = user.on_domain_repos.front();
    std::string description = "(no description)";
    if (repo.description) {
      description = quoted_description(repo, 85);
    } else if (!repo.topics.empty()) {
      description = "topics:[" + support::joined(first_of(repo.topics, 5), ",") + "]";
    }
    text += kBullet + std::to_string(user.matched_keywords.size()) + "kw  " + user.login + "/" + repo.name + " " +
            std::to_string(repo.stargazers_count) + kStar + " [" + language_of(repo) + "] active " + repo.pushed_at +
            kDash + description + kDot + "matched: " + support::joined(user.matched_keywords, ",") +
            followers_part(user) + contributes_suffix(user.contributions) + "\n";
  }
  // With 12 lines allowed and 15 relevant people this prints "+3 more".
  if (relevant.size() > scale.relevant_lines) {
    text += "  \xE2\x80\xA6+" + std::to_string(relevant.size() - scale.relevant_lines) + " more\n";
  }
  // These people hit the domain without being marked relevant. At most ten are named, but the
  // number in brackets counts them all, and the ellipsis marks the cut.
  const People weak = people_where(
      users, [](const ScreenedUser& user) { return !user.relevant && !user.on_domain_repos.empty(); });
  if (weak.empty()) return;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < weak.size() && i < 10; ++i) {
    items.push_back(weak[i]->login + "/" + weak[i]->on_domain_repos.front().name + "(" +
                    support::joined(weak[i]->matched_keywords, "/") + ")");
  }
  text += "  ~ weak 1-keyword matches (" + std::to_string(weak.size()) + "): " + support::joined(items, ", ") +
          (weak.size() > 10 ? ", \xE2\x80\xA6" : "") + "\n";
}

void write_notable(std::string& text, const std::vector<ScreenedUser>& users) {
  People notable = people_where(users, [](const ScreenedUser& user) {
    // Either bar is enough. A follower count that was never looked up fails its half of the test,
    // so such a person can qualify only by stars.
    return user.max_stars >= 50 || (user.followers && *user.followers >= 200);
  });
  if (notable.empty()) return;
  std::stable_sort(notable.begin(), notable.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
    // An unknown follower count sorts like 0, below people whose count is known and positive.
    const auto fa = a->followers.value_or(0), fb = b->followers.value_or(0);
    if (fa != fb) return fa > fb;
    if (a->max_stars != b->max_stars) return a->max_stars > b->max_stars;
    return a->total_stars > b->total_stars;
  });
  text += "\n\xF0\x9F\x8F\x86 NOTABLE \xE2\x80\x94 biggest reach/traction (popularity lens):\n";
  for (std::size_t i = 0; i < notable.size() && i < 6; ++i) {
    const ScreenedUser& user = *notable[i];
    // This can be null, for instance when someone qualifies by followers without a repository to
    // show; the text after "top: " then stays empty.
    const ScreenedRepo* top = most_starred_own(user);
    text += kBullet + user.login + followers_part(user) + kDash + std::to_string(user.total_stars) + kStar +
            " total" + kDot + "top: " + (top ? top->name + " " + std::to_string(top->stargazers_count) + kStar : "") +
            (is_legend(user) ? " \xE2\x9F\xB5 LEGEND" : "") + "\n";
  }
}

void write_quality(std::string& text, const std::vector<ScreenedUser>& users) {
  People quality = people_where(users, [](const ScreenedUser& user) { return has_quality_repo(user); });
  if (quality.empty()) return;
  std::stable_sort(quality.begin(), quality.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
    return best_own_quality(*a) > best_own_quality(*b);
  });
  text += "\n\xE2\x9C\xA6 QUALITY \xE2\x80\x94 best-kept projects (maintained + topic-tagged + active):\n";
  for (std::size_t i = 0; i < quality.size() && i < 5; ++i) {
    const ScreenedUser& user = *quality[i];
    // Forks are passed over, and on equal quality the later repository wins. The lines after the
    // loop dereference this pointer, so has_quality_repo must accept only people with at least one
    // repository that is not a fork.
    const ScreenedRepo* best = nullptr;
    for (const auto& repo : user.repos) {
      if (!repo.fork && (best == nullptr || repo_quality(repo) >= repo_quality(*best))) best = &repo;
    }
    const std::string topics =
        best->topics.empty() ? std::string() : " [" + support::joined(first_of(best->topics, 3), ",") + "]";
    text += kBullet + user.login + kDash + best->name + " " + std::to_string(best->stargazers_count) + kStar + " (" +
            language_of(*best) + ") active " + best->pushed_at + topics + "\n";
  }
}

void write_stack(std::string& text, const std::vector<ScreenedUser>& users, const People& relevant,
                 const ScreenConfig& config) {
  // Keeps the leading relevant people from being listed again here. The cut at 20 is fixed and
  // does not follow the scale's relevant_lines, so changing one does not move the other.
  std::unordered_set<std::string> shown;
  for (std::size_t i = 0; i < relevant.size() && i < 20; ++i) shown.insert(relevant[i]->login);
  People stack = people_where(
      users, [&](const ScreenedUser& user) { return user.in_stack && !shown.contains(user.login); });
  if (stack.empty()) return;
  // Depth adds up the stack's languages, so 3 repositories in one and 2 in another rank as 5,
  // ahead of someone with 4 in a single language. Total stars break ties.
  std::stable_sort(stack.begin(), stack.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
    if (a->stack_depth() != b->stack_depth()) return a->stack_depth() > b->stack_depth();
    return a->total_stars > b->total_stars;
  });
  text += "\n\xE2\x9A\x99 STACK MATCH \xE2\x80\x94 builds in your stack (" + support::joined(config.stack, "+") +
          "), ranked by depth \xC2\xB7 drill to confirm (" + std::to_string(stack.size()) + " devs):\n";
  for (std::size_t i = 0; i < stack.size() && i < 8; ++i) {
    const ScreenedUser& user = *stack[i];
    std::vector<std::string> hits;
    for (const auto& [language, count] : user.stack_hits) hits.push_back(std::to_string(count) + " " + language);
    std::string combine;
    // An absent value means the check did not run for this person, so nothing is claimed; 0 comes
    // from a check that ran and is said out loud.
    if (user.colocated_repos) {
      combine = *user.colocated_repos == 0
                    ? std::string(" \xC2\xB7 none combine both")
                    : " \xC2\xB7 " + std::to_string(*user.colocated_repos) + " combine both (native-extension shape)";
    }
    text += kBullet + user.login + kDash + support::joined(hits, " + ") + " (" + std::to_string(user.stack_depth()) +
            " in-stack of " + std::to_string(user.own_repos) + " repos)" + combine + followers_part(user) +
            contributes_suffix(user.contributions) + "\n";
  }
  if (stack.size() > 8) text += "  \xE2\x80\xA6+" + std::to_string(stack.size() - 8) + " more\n";
}

void write_cohorts(std::string& text, const std::vector<ScreenedUser>& users, const Scale& scale) {
  std::array<People, 6> cohorts;
  // The modulo keeps the index inside the six slots whatever byte the segment holds.
  for (const auto& user : users) cohorts[static_cast<std::size_t>(user.segment) % 6].push_back(&user);
  for (auto& members : cohorts) {
    std::stable_sort(members.begin(), members.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
      if (a->max_stars != b->max_stars) return a->max_stars > b->max_stars;
      return a->total_stars > b->total_stars;
    });
  }
  // Leads are taken out of the samples but not out of the counts, so a block's title still gives
  // the cohort's full size.
  std::unordered_set<std::string> leads;
  for (const auto& user : users) {
    if (user.relevant || user.in_stack) leads.insert(user.login);
  }
  text += "\nCOHORTS (drill 'cohort:<key>' for the full list):\n";
  for (const Segment segment : report_order()) {
    const auto& members = cohorts[static_cast<std::size_t>(segment)];
    if (members.empty()) continue;
    const SegmentText& names = segment_text(segment);
    const std::string count = std::to_string(members.size());
    const std::string id = "cohort:" + std::string(names.key);
    // Right-aligns the count in three columns: 7 gets two blanks, 42 gets one. The size test is
    // needed because 3 minus a longer length would wrap around in unsigned arithmetic and ask for
    // a huge string.
    text += "  " + padded(std::string(names.label), 20) + " " + std::string(count.size() < 3 ? 3 - count.size() : 0, ' ') +
            count + "  " + padded(id, 18) + " " + std::string(names.description) + "\n";
  }
  for (const Segment segment : report_order()) {
    const auto& members = cohorts[static_cast<std::size_t>(segment)];
    // The limit is taken from the whole cohort, before leads are removed. It is 0 for an empty
    // cohort or a scale that samples none of it, and the block is then skipped.
    const std::size_t k = std::min(members.size(), scale.block_sizes[static_cast<std::size_t>(segment)]);
    if (k == 0) continue;
    People others;
    for (const auto* member : members) {
      if (!leads.contains(member->login)) others.push_back(member);
    }
    if (others.empty()) continue;
    const SegmentText& names = segment_text(segment);
    text += "\n\xE2\x96\x8D" + std::string(names.label) + " (" + std::to_string(members.size()) + "):\n";
    for (std::size_t i = 0; i < others.size() && i < k; ++i) text += kBullet + user_summary_line(*others[i]) + "\n";
    std::vector<std::string> tail;
    // With 20 members, 6 of them leads, and a limit of 8, there are 14 others: 8 are printed and
    // the tail reads "+6 more, 6 shown as leads above".
    if (others.size() > k) tail.push_back("+" + std::to_string(others.size() - k) + " more");
    if (members.size() > others.size()) {
      tail.push_back(std::to_string(members.size() - others.size()) + " shown as leads above");
    }
    if (!tail.empty()) {
      text += "  \xE2\x80\xA6" + support::joined(tail, ", ") + " \xE2\x80\x94 drill 'cohort:" + std::string(names.key) +
              "'\n";
    }
  }
}

}  // namespace

std::string contributes_suffix(const std::vector<std::string>& contributions) {
  if (contributions.empty()) return {};
  return " \xC2\xB7 contributes: " + support::joined(first_of(contributions, 3), ", ");
}

std::string render_screen_report(const std::string& seed, const std::vector<ScreenedUser>& users,
                                 const ScreenSummary& summary, const ScreenConfig& config,
                                 const std::optional<ScreenSelection>& selection) {
  // The scale follows the people actually held, not the summary's total, so a partial screen of 30
  // out of 5000 still gets full detail.
  const Scale& scale = scale_for(users.size());
  std::string text;
  write_header(text, seed, users.size(), summary);
  write_adopters(text, users, summary);
  if (selection) {
    text += render_selection(users, *selection);
  } else {
    // Computed even when there are no keywords, because the stack section needs it to leave out
    // people already ranked as relevant.
    const People relevant = relevant_order(users);
    if (!config.keywords.empty()) write_most_relevant(text, users, relevant, config, scale);
    write_notable(text, users);
    write_quality(text, users);
    if (!config.stack.empty()) write_stack(text, users, relevant, config);
  }
  write_cohorts(text, users, scale);
  text += "\nDRILL: 'user:<login>' \xE2\x86\x92 portfolio \xC2\xB7 'user:<login>/repo:<name>' \xE2\x86\x92 repo \xC2\xB7 "
          "'\xE2\x80\xA6/readme' \xE2\x86\x92 README gist \xC2\xB7 'cohort:<name>' \xE2\x86\x92 full list\n";
  return text;
}

}  // namespace ferrule::github

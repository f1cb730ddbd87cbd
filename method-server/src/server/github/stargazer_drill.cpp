#include "server/github/stargazer_drill.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/github/json_fields.hpp"
#include "server/github/stargazer_selection.hpp"
#include "server/github/url_component.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::github {
namespace {

constexpr std::string_view kRepoSeparator = "/repo:";
constexpr std::string_view kReadmeSuffix = "/readme";
constexpr std::size_t kGistMaxBytes = 1200;
constexpr std::size_t kGistMaxLines = 25;
constexpr std::size_t kPortfolioLines = 30;

// Lines that carry no prose: HTML, images and badges.
bool is_decoration(std::string_view trimmed) {
  return trimmed.empty() || trimmed.starts_with("<") || trimmed.starts_with("![") ||
         trimmed.find("shields.io") != std::string_view::npos || trimmed.find("badge") != std::string_view::npos;
}

std::string gist_of(std::string_view body) {
  std::vector<std::string> kept;
  std::size_t total = 0;
  bool cut = false;
  while (!body.empty() && !cut) {
    const auto end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const auto trimmed = support::trim_white_space(line);
    if (is_decoration(trimmed)) continue;
    kept.emplace_back(line);
    total += line.size();
    cut = total > kGistMaxBytes || kept.size() >= kGistMaxLines;
  }
  if (cut) kept.emplace_back("\xE2\x80\xA6 (README truncated)");
  return support::joined(kept, "\n");
}

}  // namespace

std::string render_segment_cohort(Segment segment, const std::vector<ScreenedUser>& users) {
  std::vector<const ScreenedUser*> members;
  for (const auto& user : users) {
    if (user.segment == segment) members.push_back(&user);
  }
  std::stable_sort(members.begin(), members.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
    if (a->max_stars != b->max_stars) return a->max_stars > b->max_stars;
    return a->total_stars > b->total_stars;
  });
  const SegmentText& names = segment_text(segment);
  std::string text = std::string(names.label) + " (" + std::to_string(members.size()) + ") \xE2\x80\x94 " +
                     std::string(names.description) + "\n\n";
  for (const auto* member : members) text += "  \xE2\x80\xA2 " + user_summary_line(*member) + "\n";
  return text;
}

std::string render_user_portfolio(const ScreenedUser& user) {
  const std::string languages = user.top_languages.empty() ? "\xE2\x80\x94" : support::joined(user.top_languages, ", ");
  std::string text = user.login + " \xE2\x80\x94 " + std::string(segment_text(user.segment).label) + " \xC2\xB7 " +
                     std::to_string(user.own_repos) + " original repos (" + std::to_string(user.fork_repos) +
                     " forks) \xC2\xB7 " + std::to_string(user.total_stars) + "\xE2\x98\x85 total \xC2\xB7 active " +
                     user.last_push + "\n  languages: " + languages + "\n\n";
  std::vector<const ScreenedRepo*> own;
  for (const auto& repo : user.repos) {
    if (!repo.fork) own.push_back(&repo);
  }
  std::stable_sort(own.begin(), own.end(), [](const ScreenedRepo* a, const ScreenedRepo* b) {
    if (a->stargazers_count != b->stargazers_count) return a->stargazers_count > b->stargazers_count;
    return a->pushed_at > b->pushed_at;
  });
  for (std::size_t i = 0; i < own.size() && i < kPortfolioLines; ++i) {
    text += "  \xE2\x80\xA2 " + repo_summary_line(*own[i]) + (own[i]->archived ? " [archived]" : "") + "  (pushed " +
            own[i]->pushed_at + ")\n";
  }
  if (own.size() > kPortfolioLines) {
    text += "  \xE2\x80\xA6+" + std::to_string(own.size() - kPortfolioLines) + " more original repos\n";
  }
  return text;
}

std::string render_repo_profile(std::string_view login, const ScreenedRepo& repo) {
  return std::string(login) + "/" + repo.name + "\n  " + std::to_string(repo.stargazers_count) + "\xE2\x98\x85 \xC2\xB7 " +
         std::to_string(repo.forks_count) + " forks \xC2\xB7 " + repo.language.value_or("\xE2\x80\x94") +
         " \xC2\xB7 pushed " + repo.pushed_at + " \xC2\xB7 created " + repo.created_at +
         (repo.archived ? " \xC2\xB7 ARCHIVED" : "") + "\n  topics: " +
         (repo.topics.empty() ? std::string("\xE2\x80\x94") : support::joined(repo.topics, ", ")) + "\n  " +
         repo.description.value_or("(no description)") + "\n\n  (drill '\xE2\x80\xA6/repo:" + repo.name +
         "/readme' for the README headline \xE2\x80\x94 1 REST request)\n";
}

std::expected<std::string, std::string> fetch_readme_gist(const GithubClient& client, std::string_view owner,
                                                          std::string_view repo) {
  auto answer = client.get("repos/" + encode_component(owner) + "/" + encode_component(repo) + "/readme");
  if (!answer) return std::unexpected(answer.error());
  const auto& url = field(*answer, "download_url");
  if (!url.is_string()) return std::unexpected("no README found");
  const RequestOutcome outcome = client.get_without_token(url.get<std::string>());
  if (outcome.kind == RequestOutcome::Kind::transport_failure) {
    return std::unexpected("README fetch error: " + outcome.description);
  }
  if (outcome.kind == RequestOutcome::Kind::status_failure) {
    return std::unexpected("README fetch error: " + support::lossy_text(outcome.url) + ": HTTP status " +
                           std::to_string(outcome.answer.status));
  }
  if (!support::is_valid_utf8(outcome.answer.body)) {
    return std::unexpected("README decode error: the body is not valid UTF-8");
  }
  return gist_of(outcome.answer.body);
}

std::string render_drill(const GithubClient& client, const std::vector<ScreenedUser>& users, std::string_view id) {
  if (id.starts_with("cohort:")) {
    const std::string_view key = id.substr(7);
    for (const Segment segment : report_order()) {
      if (segment_text(segment).key == key) return render_segment_cohort(segment, users);
    }
    return "unknown cohort '" + std::string(key) + "'. Try: established, single, prolific, casual, dormant, consumers";
  }
  if (id.starts_with("user:")) id.remove_prefix(5);
  const auto separator = id.find(kRepoSeparator);
  const std::string_view login = id.substr(0, separator);
  const auto user = std::find_if(users.begin(), users.end(),
                                 [&](const ScreenedUser& each) { return equal_ascii_case_blind(each.login, login); });
  if (user == users.end()) return "no such stargazer in this screen: '" + std::string(login) + "'";
  if (separator == std::string_view::npos) return render_user_portfolio(*user);
  std::string_view repo_part = id.substr(separator + kRepoSeparator.size());
  const bool readme = repo_part.ends_with(kReadmeSuffix);
  if (readme) repo_part.remove_suffix(kReadmeSuffix.size());
  const auto repo = std::find_if(user->repos.begin(), user->repos.end(),
                                 [&](const ScreenedRepo& each) { return equal_ascii_case_blind(each.name, repo_part); });
  if (repo == user->repos.end()) {
    return std::string(login) + " has no repo '" + std::string(repo_part) + "' in this screen";
  }
  if (readme) {
    auto gist = fetch_readme_gist(client, login, repo_part);
    if (!gist) return gist.error();
    return "README \xE2\x80\x94 " + std::string(login) + "/" + std::string(repo_part) + "\n\n" + *gist;
  }
  return render_repo_profile(login, *repo);
}

}  // namespace ferrule::github

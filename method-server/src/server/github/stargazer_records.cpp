#include "server/github/stargazer_records.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

#include <nlohmann/json.hpp>

#include "server/github/json_fields.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::github {
namespace {

// The date part of a GitHub timestamp: its first 10 characters.
std::string date_of(const nlohmann::json& value, const char* name) { return first_chars(text_field(value, name), 10); }

// A word hits a keyword when it is the keyword or the keyword with one "s" after it.
bool word_hits(const std::set<std::string>& words, const std::string& keyword) {
  return words.contains(keyword) || words.contains(keyword + "s");
}

std::uint64_t count_in_stack(const std::vector<const ScreenedRepo*>& own, std::string_view language) {
  return static_cast<std::uint64_t>(std::count_if(own.begin(), own.end(), [&](const ScreenedRepo* repo) {
    return repo->language && equal_ascii_case_blind(*repo->language, language);
  }));
}

// "YYYY-MM-DD" as one growing number; a part that does not parse counts 0.
double recency_value(const std::string& last_push) {
  if (last_push.empty()) return 0.0;
  const auto number = [](std::string_view part) -> std::uint64_t {
    if (part.empty() || part.size() > 19) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
  };
  const std::string_view text = last_push;
  const auto first = text.find('-');
  if (first == std::string_view::npos) return static_cast<double>(number(text)) * 372.0;
  const auto second = text.find('-', first + 1);
  const std::uint64_t year = number(text.substr(0, first));
  const std::uint64_t month = number(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                            : second - first - 1));
  std::uint64_t day = 0;
  if (second != std::string_view::npos) {
    const auto rest = text.substr(second + 1);
    day = number(rest.substr(0, rest.find('-')));
  }
  return static_cast<double>(year) * 372.0 + static_cast<double>(month) * 31.0 + static_cast<double>(day);
}

}  // namespace

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, text.size(), c);
  }
  return std::string(text.substr(0, at));
}

bool is_word_character(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<unsigned char>(c)) != 0;
  const auto point = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(point, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(point);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string lower_text(std::string_view text) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower()
      .toUTF8String(lowered);
  return lowered;
}

std::string lower_ascii_text(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

bool equal_ascii_case_blind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii_text(a) == lower_ascii_text(b);
}

ScreenedRepo parse_screened_repo(const nlohmann::json& value) {
  ScreenedRepo repo;
  if (!value.is_object()) return repo;
  repo.name = text_field(value, "name");
  repo.pushed_at = date_of(value, "pushed_at");
  repo.created_at = date_of(value, "created_at");
  if (const auto& topics = field(value, "topics"); topics.is_array()) {
    for (const auto& topic : topics) {
      if (topic.is_string()) repo.topics.push_back(topic.get<std::string>());
    }
  }
  if (const auto& language = field(value, "language"); language.is_string()) repo.language = language.get<std::string>();
  if (const auto description = trimmed_body(value, "description"); description.is_string()) {
    repo.description = description.get<std::string>();
  }
  repo.stargazers_count = unsigned_field(value, "stargazers_count").value_or(0);
  repo.forks_count = unsigned_field(value, "forks_count").value_or(0);
  repo.size = unsigned_field(value, "size").value_or(0);
  if (const auto& fork = field(value, "fork"); fork.is_boolean()) repo.fork = fork.get<bool>();
  if (const auto& archived = field(value, "archived"); archived.is_boolean()) repo.archived = archived.get<bool>();
  return repo;
}

std::set<std::string> word_set(std::string_view text) {
  const std::string lowered = lower_text(text);
  std::set<std::string> words;
  std::size_t start = 0;
  std::size_t at = 0;
  bool in_word = false;
  while (at < lowered.size()) {
    const std::size_t here = at;
    UChar32 c = 0;
    U8_NEXT(lowered.data(), at, lowered.size(), c);
    const bool word = c >= 0 && is_word_character(static_cast<char32_t>(c));
    if (word && !in_word) start = here;
    if (!word && in_word) words.insert(lowered.substr(start, here - start));
    in_word = word;
  }
  if (in_word) words.insert(lowered.substr(start));
  return words;
}

std::optional<KeywordHit> match_repo_keywords(const ScreenedRepo& repo, const std::vector<std::string>& keywords) {
  if (repo.fork || keywords.empty()) return std::nullopt;
  const auto name_words = word_set(repo.name);
  const auto description_words = word_set(repo.description.value_or(std::string()));
  std::set<std::string> topic_words;
  for (const auto& topic : repo.topics) topic_words.merge(word_set(topic));
  const std::string language = repo.language ? lower_text(*repo.language) : std::string();
  KeywordHit hit;
  for (const auto& keyword : keywords) {
    std::uint32_t score = 0;
    if (word_hits(name_words, keyword)) score += 3;
    if (word_hits(topic_words, keyword)) score += 3;
    if (word_hits(description_words, keyword)) score += 2;
    if (language == keyword) score += 1;
    if (score == 0) continue;
    hit.keywords.push_back(keyword);
    hit.score += score;
  }
  if (hit.score == 0) return std::nullopt;
  hit.repo = repo;
  return hit;
}

ScreenedUser build_screened_user(std::string login, std::vector<ScreenedRepo> repos, bool repos_capped,
                                 const ScreenConfig& config) {
  ScreenedUser user;
  user.login = std::move(login);
  user.repos = std::move(repos);
  user.repos_capped = repos_capped;
  std::vector<const ScreenedRepo*> own;
  for (const auto& repo : user.repos) {
    if (!repo.fork) own.push_back(&repo);
    if (repo.pushed_at > user.last_push) user.last_push = repo.pushed_at;
  }
  user.repo_count = user.repos.size();
  user.own_repos = own.size();
  user.fork_repos = user.repo_count - user.own_repos;
  std::map<std::string, std::uint64_t> per_language;
  for (const auto* repo : own) {
    user.max_stars = std::max(user.max_stars, repo->stargazers_count);
    user.total_stars += repo->stargazers_count;
    if (repo->language) ++per_language[*repo->language];
  }
  std::vector<std::pair<std::string, std::uint64_t>> languages(per_language.begin(), per_language.end());
  std::stable_sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < languages.size() && i < 3; ++i) user.top_languages.push_back(languages[i].first);

  std::vector<const ScreenedRepo*> by_stars = own;
  std::stable_sort(by_stars.begin(), by_stars.end(),
                   [](const auto* a, const auto* b) { return a->stargazers_count > b->stargazers_count; });
  bool standout = false;
  if (!by_stars.empty()) {
    const std::uint64_t best = by_stars[0]->stargazers_count;
    const std::uint64_t runner_up = by_stars.size() > 1 ? by_stars[1]->stargazers_count : 0;
    if (best >= 10) user.top_repo = *by_stars[0];
    standout = best >= 25 && best / 3 >= runner_up;  // best >= 3 * runner_up, without overflow
  }

  std::vector<KeywordHit> hits;
  for (const auto* repo : own) {
    if (auto hit = match_repo_keywords(*repo, config.keywords)) hits.push_back(std::move(*hit));
  }
  std::stable_sort(hits.begin(), hits.end(), [](const KeywordHit& a, const KeywordHit& b) {
    if (a.keywords.size() != b.keywords.size()) return a.keywords.size() > b.keywords.size();
    if (a.score != b.score) return a.score > b.score;
    return a.repo.stargazers_count > b.repo.stargazers_count;
  });
  if (!hits.empty()) {
    user.keyword_score = hits.front().score;
    user.matched_keywords = hits.front().keywords;
    user.relevant = user.matched_keywords.size() >= 2;
  }
  for (auto& hit : hits) user.on_domain_repos.push_back(std::move(hit.repo));

  bool every_hit = !config.stack.empty();
  for (const auto& language : config.stack) {
    const std::uint64_t count = count_in_stack(own, language);
    user.stack_hits.emplace_back(language, count);
    if (count == 0) every_hit = false;
  }
  user.in_stack = every_hit;

  const auto strong = std::count_if(own.begin(), own.end(), [](const auto* repo) { return repo->stargazers_count >= 50; });
  if (own.empty()) {
    user.segment = Segment::consumers;
  } else if (user.max_stars >= 500 || strong >= 2) {
    user.segment = Segment::established;
  } else if (standout) {
    user.segment = Segment::single;
  } else if (!user.last_push.empty() && user.last_push.substr(0, 10) < "2024-01-01") {
    user.segment = Segment::dormant;
  } else if (user.own_repos > 5) {
    user.segment = Segment::prolific;
  } else if (user.fork_repos > user.own_repos && user.max_stars < 5) {
    user.segment = Segment::consumers;
  } else {
    user.segment = Segment::casual;
  }
  return user;
}

std::uint64_t ScreenedUser::stack_depth() const {
  std::uint64_t depth = 0;
  for (const auto& hit : stack_hits) depth += hit.second;
  return depth;
}

std::vector<double> percentile_ranks(const std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<double> ranks(n, 0.0);
  if (n == 1) ranks[0] = 1.0;
  if (n <= 1) return ranks;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Total order of doubles: -0 below +0, NaN at the ends by sign, as the bit patterns order them.
  const auto key = [](double value) {
    std::int64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(values[a]) < key(values[b]); });
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a;
    while (b + 1 < n && key(values[order[b + 1]]) == key(values[order[a]])) ++b;
    const double rank = (static_cast<double>(a) + static_cast<double>(b)) / 2.0 / static_cast<double>(n - 1);
    for (std::size_t i = a; i <= b; ++i) ranks[order[i]] = rank;
    a = b + 1;
  }
  return ranks;
}

void compute_axes(std::vector<ScreenedUser>& users) {
  if (users.empty()) return;
  std::array<std::vector<double>, 4> inputs;
  for (const auto& user : users) {
    inputs[0].push_back(static_cast<double>(user.keyword_score));
    inputs[1].push_back(std::log(static_cast<double>(user.followers.value_or(0)) +
                                 static_cast<double>(user.total_stars) + 1.0));
    std::uint64_t size = 0;
    for (const auto& repo : user.repos) {
      if (!repo.fork) size += repo.size;
    }
    inputs[2].push_back(static_cast<double>(user.own_repos) + std::log(1.0 + static_cast<double>(size)));
    inputs[3].push_back(recency_value(user.last_push));
  }
  for (std::size_t axis = 0; axis < 4; ++axis) {
    const auto ranks = percentile_ranks(inputs[axis]);
    for (std::size_t i = 0; i < users.size(); ++i) users[i].scores[axis] = ranks[i];
  }
}

}  // namespace ferrule::github

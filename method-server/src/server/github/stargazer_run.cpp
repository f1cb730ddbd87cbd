/*
 * Gathers a screen of the people around a GitHub repository, or of a given list of logins, keeps
 * it in a bounded in-memory cache and answers from there. An element id is served from a cached
 * screen alone; without one, and unless a refresh is asked for, cached people are scored again
 * under the merged parameters, and otherwise a new screen is gathered, rendered and stored.
 * Gathering settles the keywords and stack first, then reads logins and repositories, and only
 * then spends a limited number of requests on the most promising people. Failing to list people is
 * an error, while a failed enrichment lookup just leaves its field unset or low.
 */
#include "server/github/stargazer_run.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "server/github/json_fields.hpp"
#include "server/github/repo_names.hpp"
#include "server/github/stargazer_drill.hpp"
#include "server/github/stargazer_report.hpp"
#include "server/github/url_component.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::github {
namespace {

// Compared with whole lower-cased words from word_set, so an entry has to be lower case and a
// single run of letters or digits; a hyphenated entry could never match.
constexpr std::array<std::string_view, 45> kStopWords{
    "a",      "an",     "the",     "and",     "or",       "of",      "to",          "in",    "on",
    "for",    "with",   "is",      "it",      "its",      "via",     "using",       "used",  "based",
    "written", "powered", "support", "library", "lib",     "tool",    "tools",       "framework", "simple",
    "lightweight", "fast", "high",  "performance", "easy", "small",   "modern",      "minimal", "your",
    "you",    "this",   "that",    "from",    "by",       "as",      "at",          "be",    "are"};

// The order matters, since the first file that yields evidence for an owner is the one reported.
// gather_screen counts 4 requests for these searches, a number that has to change together with
// this table.
constexpr std::array<std::string_view, 4> kManifestFiles{"Cargo.toml", "pyproject.toml", "requirements.txt",
                                                         "package.json"};

// GitHub serves at most 400 pages of a stargazer listing; reading more could only loop on a hostile `link`.
constexpr std::uint64_t kStargazerPageCeiling = 400;
// Topic words are added before description words, so this cut drops words of the description
// first.
constexpr std::size_t kMaxDerivedKeywords = 14;
constexpr std::size_t kShortlist = 15;
constexpr std::size_t kTopByStars = 8;
// Below the 23 people that 15 shortlisted and 8 most-starred ones can add up to, so the last of
// the most-starred may go without a lookup.
constexpr std::size_t kFollowerLookups = 20;
constexpr std::size_t kColocationChecks = 5;
// Requests per person: with 5 people checked, colocation costs at most 30.
constexpr std::uint64_t kColocationBudget = 6;
constexpr std::size_t kMaxContributions = 6;
// Counted in characters, not bytes, so the cut cannot split a UTF-8 sequence.
constexpr std::size_t kEvidenceChars = 80;

// Without a slash, find gives npos and the whole text comes back as the owner.
std::string owner_of(std::string_view full_name) { return std::string(full_name.substr(0, full_name.find('/'))); }

// Each "/"-separated segment encoded, the separators kept.
std::string encoded_path(std::string_view path) {
  std::string encoded;
  while (true) {
    const auto slash = path.find('/');
    encoded += encode_component(path.substr(0, slash));
    // The rest of the path was encoded just above, so nothing is lost by returning here. A
    // trailing slash leads to one more round with an empty segment.
    if (slash == std::string_view::npos) return encoded;
    encoded += '/';
    path.remove_prefix(slash + 1);
  }
}

// Words come from a sorted set, so within one text they are added in byte order, not in reading
// order. Words kept from earlier calls stay in front and are not added twice. The minimum counts
// UTF-8 bytes: a word of two three-byte characters has 6 and passes a minimum of 4.
void add_words(std::vector<std::string>& keywords, std::string_view text, std::size_t min_bytes) {
  for (const auto& word : word_set(text)) {
    if (word.size() < min_bytes) continue;
    if (std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end()) continue;
    if (std::find(keywords.begin(), keywords.end(), word) != keywords.end()) continue;
    keywords.push_back(word);
  }
}

// Whether the character before `at` (or from `at` on, `after`) keeps an occurrence from standing alone.
bool joins_occurrence(std::string_view text, std::size_t at, bool after) {
  UChar32 c = 0;
  if (after) {
    // The edge of the text never joins, so a name at the start or end of a line can stand alone.
    if (at >= text.size()) return false;
  } else {
    if (at == 0) return false;
    // Back over continuation bytes to the start of the character before the occurrence.
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  // Reads one whole character. Malformed bytes give a negative value, which the last line treats
  // as a separator.
  U8_NEXT(text.data(), at, text.size(), c);
  // Hyphen and underscore continue a package name, though they are not word characters: "serde"
  // does not stand alone in "serde_json", but it does in "serde = 1".
  if (c == '-' || c == '_') return true;
  return c >= 0 && is_word_character(static_cast<char32_t>(c));
}

// Scores a cached person again under other keywords or another stack without any request. The
// build starts the enrichment fields empty, so each is copied over from the cache; a new
// enrichment field must be added here or it vanishes on the next cached answer. The score ranks
// are not restored, so compute_axes has to run afterwards.
ScreenedUser rebuilt(const ScreenedUser& cached, const ScreenConfig& config) {
  ScreenedUser user = build_screened_user(cached.login, cached.repos, cached.repos_capped, config);
  user.followers = cached.followers;
  user.colocated_repos = cached.colocated_repos;
  user.adopter = cached.adopter;
  user.adoption_evidence = cached.adoption_evidence;
  user.contributions = cached.contributions;
  return user;
}

}  // namespace

// An estimate for the cache's byte limit, not an exact measure. Strings count by capacity, and the
// repositories in on_domain_repos and top_repo count again because they are separate copies. Text
// held by the summary and the config is left out.
std::uint64_t estimated_bytes(const ScreenResult& result) {
  const auto texts = [](const std::vector<std::string>& items) {
    std::uint64_t bytes = 0;
    for (const auto& item : items) bytes += sizeof(std::string) + item.capacity();
    return bytes;
  };
  const auto repo_bytes = [&](const ScreenedRepo& repo) {
    return sizeof(ScreenedRepo) + repo.name.capacity() + repo.pushed_at.capacity() + repo.created_at.capacity() +
           texts(repo.topics) + (repo.language ? repo.language->capacity() : 0) +
           (repo.description ? repo.description->capacity() : 0);
  };
  std::uint64_t bytes = sizeof(ScreenResult);
  for (const auto& user : result.users) {
    bytes += sizeof(ScreenedUser) + user.login.capacity() + texts(user.top_languages) + texts(user.matched_keywords) +
             texts(user.contributions) + (user.adoption_evidence ? user.adoption_evidence->capacity() : 0);
    for (const auto& repo : user.repos) bytes += repo_bytes(repo);
    for (const auto& repo : user.on_domain_repos) bytes += repo_bytes(repo);
    if (user.top_repo) bytes += repo_bytes(*user.top_repo);
    bytes += user.stack_hits.size() * (sizeof(std::pair<std::string, std::uint64_t>) + 16);
  }
  return bytes;
}

void ScreenCache::store(const std::string& key, ScreenResult result) {
  // Measured before the result is moved into the map, as a moved-from result would look almost
  // empty. It also keeps the walk over all users outside the lock.
  const std::uint64_t bytes = estimated_bytes(result);
  std::lock_guard lock(mutex_);
  // The replaced entry's bytes leave the total first; otherwise storing the same key twice would
  // count both versions and evict others too early.
  if (const auto found = entries_.find(key); found != entries_.end()) {
    bytes_ -= found->second.bytes;
    entries_.erase(found);
  }
  bytes_ += bytes;
  // A counter orders the uses instead of a clock time, so two stores cannot tie.
  entries_[key] = Entry{std::move(result), bytes, ++clock_};
  // Drops the least recently used entries until both limits hold. It stops at one entry, so a
  // single result larger than max_bytes is still kept.
  while (entries_.size() > 1 && (entries_.size() > limits_.max_entries || bytes_ > limits_.max_bytes)) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // The entry just stored is never the victim. The loop runs only with two or more entries, so
      // another one is always found and the iterator used below is valid.
      if (it->first == key) continue;
      if (oldest == entries_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
    }
    bytes_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

std::size_t ScreenCache::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Blank items are dropped: "a, ,b," gives "a" and "b", and an empty text gives an empty list.
// Order and duplicates are kept.
std::vector<std::string> split_comma_list(std::string_view text) {
  std::vector<std::string> items;
  while (true) {
    const auto comma = text.find(',');
    const auto item = support::trim_white_space(text.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

std::string screen_cache_key(const ScreenSeed& seed) {
  if (const auto* repo = std::get_if<std::string>(&seed.source)) return *repo;
  // Works on a copy, so the seed keeps its order. Sorting makes "b,a" and "a,b" share the key
  // "users:a,b"; letter case and duplicates still make different keys.
  auto logins = std::get<std::vector<std::string>>(seed.source);
  std::sort(logins.begin(), logins.end());
  std::string key = "users:";
  for (std::size_t i = 0; i < logins.size(); ++i) key += (i == 0 ? "" : ",") + logins[i];
  return key;
}

std::expected<std::vector<std::string>, std::string> list_stargazers(const GithubClient& client, const std::string& repo) {
  // The name goes into the request path as it stands, so it has to be checked before anything is
  // sent.
  if (auto valid = validate_repo_name(repo); !valid) return std::unexpected(valid.error());
  auto pages = client.get_paginated("repos/" + repo + "/stargazers?per_page=100", kStargazerPageCeiling, 0);
  if (!pages) {
    // Only the forbidden answer gets the long advice on tokens and seeding; other errors pass
    // through unchanged.
    if (pages.error().find("GitHub API forbidden") == std::string::npos) return std::unexpected(pages.error());
    return std::unexpected(
        pages.error() + "\n\nListing stargazers over the REST API needs a classic token with the `repo` scope, or a "
        "fine-grained PAT granting Contents: Read and write on " + repo +
        " \xE2\x80\x94 GitHub gates the public star list behind `contents=write`. To avoid widening the token, seed "
        "the screen with `users=` instead: `gh api repos/" + repo +
        "/stargazers --paginate --jq '.[].login'` produces the login list, and `users=` seeding needs no repo "
        "permission. The only loss is the auto-derivation of keywords/stack from the seed repo \xE2\x80\x94 pass "
        "`keywords=`/`stack=` explicitly to replace it.");
  }
  // The owner's own star says nothing about outside interest and is left out. Both sides are
  // lower-cased because GitHub logins ignore case.
  const std::string owner = lower_text(owner_of(repo));
  std::vector<std::string> logins;
  for (const auto& element : *pages) {
    const auto& login = field(element, "login");
    if (login.is_string() && lower_text(login.get_ref<const std::string&>()) != owner) {
      logins.push_back(login.get<std::string>());
    }
  }
  // GitHub lists the oldest stars first. After the reversal the newest lead, which is what lets a
  // later cut at max_stargazers keep the most recent people.
  std::reverse(logins.begin(), logins.end());
  return logins;
}

std::pair<std::vector<std::string>, std::vector<std::string>> derive_keywords_and_stack(const GithubClient& client,
                                                                                        const std::string& repo) {
  std::pair<std::vector<std::string>, std::vector<std::string>> derived;
  const auto answer = client.get("repos/" + repo);
  // Derivation is best effort: a failure gives empty lists, not an error, and a failure of the
  // languages request further down still returns the keywords found so far.
  if (!answer) return derived;
  auto& [keywords, stack] = derived;
  if (answer->is_object()) {
    if (const auto& topics = field(*answer, "topics"); topics.is_array()) {
      for (const auto& topic : topics) {
        // Topics are chosen labels, so words from 3 bytes count; words from the description's
        // running text need 4.
        if (topic.is_string()) add_words(keywords, topic.get_ref<const std::string&>(), 3);
      }
    }
    if (const auto& description = field(*answer, "description"); description.is_string()) {
      add_words(keywords, description.get_ref<const std::string&>(), 4);
    }
    if (keywords.size() > kMaxDerivedKeywords) keywords.resize(kMaxDerivedKeywords);
  }
  const auto languages = client.get("repos/" + repo + "/languages");
  if (!languages || !languages->is_object()) return derived;
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  for (const auto& [name, value] : languages->items()) {
    if (const auto bytes = unsigned_field(*languages, name.c_str())) sizes.emplace_back(name, *bytes);
  }
  // The two languages with the most bytes become the stack: 9000 of Rust, 4000 of Python and 200
  // of Shell give Rust and Python.
  std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < sizes.size() && i < 2; ++i) stack.push_back(sizes[i].first);
  return derived;
}

std::expected<std::pair<std::vector<ScreenedRepo>, bool>, std::string> fetch_user_repos(const GithubClient& client,
                                                                                       const std::string& login,
                                                                                       const ScreenConfig& config) {
  // The listing comes 100 to a page, most recently pushed first: pages beyond the cap are never kept, so they
  // are not read.
  const std::uint64_t pages = std::max<std::uint64_t>(1, (config.repo_cap + 99) / 100);
  // The page count rounds up: a cap of 100 reads 1 page, 101 reads 2, and a cap of 0 still reads
  // 1.
  auto listing = client.get_paginated("users/" + encode_component(login) + "/repos?sort=pushed&per_page=100", pages, 0);
  if (!listing) return std::unexpected(listing.error());
  std::vector<ScreenedRepo> repos;
  for (std::size_t i = 0; i < listing->size() && i < config.repo_cap; ++i) repos.push_back(parse_screened_repo((*listing)[i]));
  // The flag says that the listing reached the cap, so it is also set for someone with exactly
  // that many repositories.
  return std::pair{std::move(repos), listing->size() >= config.repo_cap};
}

std::optional<std::string> declaring_line(std::string_view manifest, std::string_view package) {
  const std::string wanted = lower_text(package);
  // An empty name would be found at the start of every line, so it is turned away first.
  if (wanted.empty()) return std::nullopt;
  while (!manifest.empty()) {
    const auto end = manifest.find('\n');
    std::string_view line = manifest.substr(0, end);
    manifest = end == std::string_view::npos ? std::string_view() : manifest.substr(end + 1);
    // Files with CRLF line ends would otherwise carry the carriage return along.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string lowered = lower_text(line);
    // The position is valid in the lowered text alone, since lower-casing can change the length of
    // a character in bytes. The neighbour test therefore reads the lowered text, while the
    // evidence returned is cut from the original line.
    const auto at = lowered.find(wanted);
    if (at == std::string::npos) continue;
    if (joins_occurrence(lowered, at, false) || joins_occurrence(lowered, at + wanted.size(), true)) continue;
    return first_chars(support::trim_white_space(line), kEvidenceChars);
  }
  return std::nullopt;
}

// Maps lower-cased logins to a line of evidence, so callers must lower-case a login before looking
// it up. A failed search is skipped, which means that a missing entry does not prove that someone
// is not an adopter.
std::map<std::string, std::string> find_adopters(const GithubClient& client, const std::string& package,
                                                 const std::vector<std::string>& logins) {
  std::set<std::string> wanted;
  for (const auto& login : logins) wanted.insert(lower_text(login));
  std::map<std::string, std::string> evidence;
  for (const auto manifest : kManifestFiles) {
    const auto answer = client.get("search/code?q=" + encode_component(package) + "+filename:" +
                                   std::string(manifest) + "&per_page=30");
    if (!answer || !answer->is_object()) continue;
    const auto& items = field(*answer, "items");
    if (!items.is_array()) continue;
    for (const auto& item : items) {
      const std::string full_name = text_field(field(item, "repository"), "full_name");
      const std::string path = text_field(item, "path");
      const std::string owner = lower_text(owner_of(full_name));
      // Skips hits without an owner, outside the screened people, or for someone already proven an
      // adopter. The last case also spares a file request.
      if (owner.empty() || !wanted.contains(owner) || evidence.contains(owner)) continue;
      // A search hit is not taken as proof: the file is read at HEAD and has to contain a
      // declaring line. When it does not, a later hit for the same owner can still supply the
      // evidence.
      const RequestOutcome file =
          client.get_without_token(client.settings().raw_base + "/" + encoded_path(full_name) + "/HEAD/" + encoded_path(path));
      if (file.kind != RequestOutcome::Kind::response) continue;
      if (const auto line = declaring_line(file.answer.body, package)) {
        evidence[owner] = full_name + "/" + path + ": " + *line;
      }
    }
  }
  return evidence;
}

// An absent value means unknown, which is different from a known count of 0.
std::optional<std::uint64_t> fetch_followers(const GithubClient& client, const std::string& login) {
  const auto answer = client.get("users/" + encode_component(login));
  if (!answer) return std::nullopt;
  return unsigned_field(*answer, "followers");
}

std::vector<std::string> fetch_contributions(const GithubClient& client, const std::string& login) {
  std::vector<std::string> names;
  const auto answer = client.get("users/" + encode_component(login) + "/events/public?per_page=100");
  if (!answer || !answer->is_array()) return names;
  static constexpr std::array<std::string_view, 4> kKinds{"PushEvent", "IssuesEvent", "PullRequestEvent",
                                                          "CommitCommentEvent"};
  const std::string self = lower_text(login);
  for (const auto& event : *answer) {
    const std::string type = text_field(event, "type");
    // Other kinds of event, such as starring a repository, are not counted as contributing.
    if (std::find(kKinds.begin(), kKinds.end(), type) == kKinds.end()) continue;
    const auto& name = field(field(event, "repo"), "name");
    if (!name.is_string()) continue;
    const std::string& full = name.get_ref<const std::string&>();
    // Work in the person's own repositories is not a contribution to others. Names are then kept
    // once each, in the order of the events, and the search stops at six.
    if (lower_text(owner_of(full)) == self) continue;
    if (std::find(names.begin(), names.end(), full) != names.end()) continue;
    names.push_back(full);
    if (names.size() == kMaxContributions) break;
  }
  return names;
}

// Counts the person's own repositories that contain every language of the stack. Forks and
// repositories whose main language is outside the stack are passed over without spending the
// budget.
std::uint64_t count_colocated_repos(const GithubClient& client, const ScreenedUser& user,
                                    const std::vector<std::string>& stack, std::uint64_t budget) {
  if (budget == 0 || stack.empty()) return 0;
  std::vector<std::string> wanted;
  for (const auto& language : stack) wanted.push_back(lower_text(language));
  std::uint64_t counted = 0;
  for (const auto& repo : user.repos) {
    if (budget == 0) break;
    if (repo.fork || !repo.language) continue;
    if (std::none_of(stack.begin(), stack.end(),
                     [&](const std::string& language) { return equal_ascii_case_blind(*repo.language, language); })) {
      continue;
    }
    // Spent before the request is made, so a failing request uses up budget too and the number of
    // requests stays bounded.
    --budget;
    const auto languages =
        client.get("repos/" + encode_component(user.login) + "/" + encode_component(repo.name) + "/languages");
    if (!languages || !languages->is_object()) continue;
    std::set<std::string> present;
    for (const auto& [name, value] : languages->items()) present.insert(lower_text(name));
    // For a stack of Rust and Python, a repository with Rust, Python and Shell counts, and one
    // with Rust and Shell does not.
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& language) { return present.contains(language); })) {
      ++counted;
    }
  }
  return counted;
}

std::expected<ScreenResult, std::string> gather_screen(const GithubClient& client, const ScreenSeed& seed,
                                                       ScreenConfig config) {
  ScreenSummary summary;
  std::vector<std::string> logins;
  std::optional<std::string> package;
  if (const auto* given = std::get_if<std::vector<std::string>>(&seed.source)) {
    summary.noun = "users";
    logins = *given;
  } else {
    const std::string& repo = std::get<std::string>(seed.source);
    summary.noun = "stargazers";
    // list_stargazers checks the name again, but the derivation below already sends requests with
    // it.
    if (auto valid = validate_repo_name(repo); !valid) return std::unexpected(valid.error());
    // One missing half is enough to derive both, yet only the empty half is filled; keywords or a
    // stack given by the caller are never replaced.
    if (config.keywords.empty() || config.stack.empty()) {
      auto [keywords, stack] = derive_keywords_and_stack(client, repo);
      summary.requests += 2;
      if (config.keywords.empty() && !keywords.empty()) {
        config.keywords = keywords;
        summary.auto_keywords = std::move(keywords);
      }
      if (config.stack.empty() && !stack.empty()) {
        config.stack = stack;
        summary.auto_stack = std::move(stack);
      }
    }
    const auto slash = repo.rfind('/');
    // The last part of the repository's name is taken as the package name to search for. A screen
    // seeded with logins has no package and skips the adopter search.
    if (std::string name = slash == std::string::npos ? repo : repo.substr(slash + 1); !name.empty()) package = name;
    auto listed = list_stargazers(client, repo);
    if (!listed) return std::unexpected(listed.error());
    logins = std::move(*listed);
    // Worked out from the logins kept, at 100 to a page: 250 logins count as 3 requests.
    summary.requests += logins.size() / 100 + 1;
  }
  // Taken before the cut below, so that the shortfall can be reported later.
  summary.total = logins.size();
  // A cap of 0 is treated like no cap. The cut keeps the front of the list, which for stargazers
  // is the newest.
  if (config.max_stargazers && *config.max_stargazers > 0 && logins.size() > *config.max_stargazers) {
    logins.resize(*config.max_stargazers);
  }

  std::vector<ScreenedUser> users;
  // A person whose repositories could not be read is left out: screened as empty, they would be reported as a
  // lurker with no original work, a finding the screen never made.
  std::uint64_t failed = 0;
  std::optional<std::string> first_failure;
  for (const auto& login : logins) {
    auto repos = fetch_user_repos(client, login, config);
    // A rate limit would fail the remaining logins as well, so the loop ends and keeps what it
    // has; another failure costs just that one person. A limit hit on the very first login still
    // gives a partial result, not an error.
    if (!repos && lower_text(repos.error()).find("rate limit") != std::string::npos) {
      summary.partial = true;
      summary.partial_note = "GitHub rate limit hit after " + std::to_string(users.size()) + " of " +
                             std::to_string(logins.size()) + " stargazers \xE2\x80\x94 retry later or set max_stargazers";
      break;
    }
    summary.requests += 1;
    if (repos) {
      users.push_back(build_screened_user(login, std::move(repos->first), repos->second, config));
    } else {
      ++failed;
      if (!first_failure) first_failure = repos.error();
    }
  }
  // When every attempt failed, an error is returned in place of an empty report. The failure text
  // is set whenever the count is above 0, so reading it is valid.
  if (failed != 0 && users.empty() && !summary.partial) {
    return std::unexpected("No " + summary.noun + " screened: the repositories of all " + std::to_string(failed) +
                           " could not be read (" + *first_failure + ")");
  }
  // A rate-limit note is already in place in the other case and must not be overwritten.
  if (failed != 0 && !summary.partial) {
    summary.partial = true;
    summary.partial_note = "the repositories of " + std::to_string(failed) + " of " + std::to_string(logins.size()) + " " +
                           summary.noun + " could not be read, left out (" + *first_failure + ")";
  }
  // Failures and rate limits have set the flag by now, so a shortfall left here comes from the
  // cap: 500 listed with a cap of 100 reads "screened 100 most-recent of 500".
  if (!summary.partial && users.size() < summary.total) {
    summary.partial = true;
    summary.partial_note = "screened " + std::to_string(users.size()) + " most-recent of " +
                           std::to_string(summary.total) + " stargazers (max_stargazers cap)";
  }

  // Has to run before the shortlist is built, because adopters rank first there.
  if (package) {
    std::vector<std::string> screened;
    for (const auto& user : users) screened.push_back(user.login);
    const auto evidence = find_adopters(client, *package, screened);
    summary.requests += 4;
    for (auto& user : users) {
      if (const auto found = evidence.find(lower_text(user.login)); found != evidence.end()) {
        user.adopter = true;
        user.adoption_evidence = found->second;
      }
    }
  }

  // Holds pointers into the user list, so that list must not grow or be reordered until the
  // lookups below are done.
  std::vector<ScreenedUser*> shortlist;
  for (auto& user : users) {
    if (user.adopter || user.relevant || user.in_stack) shortlist.push_back(&user);
  }
  // Adopters first, then relevant people, then deeper stack, then more stars. The order decides
  // who gets lookups when more than 15 qualify.
  std::stable_sort(shortlist.begin(), shortlist.end(), [](const ScreenedUser* a, const ScreenedUser* b) {
    if (a->adopter != b->adopter) return a->adopter;
    if (a->relevant != b->relevant) return a->relevant;
    if (a->stack_depth() != b->stack_depth()) return a->stack_depth() > b->stack_depth();
    return a->total_stars > b->total_stars;
  });
  if (shortlist.size() > kShortlist) shortlist.resize(kShortlist);

  std::vector<ScreenedUser*> by_stars;
  for (auto& user : users) by_stars.push_back(&user);
  std::stable_sort(by_stars.begin(), by_stars.end(),
                   [](const ScreenedUser* a, const ScreenedUser* b) { return a->total_stars > b->total_stars; });
  // Starts from the shortlist, so its people are served first; the most-starred are added because
  // they can be notable without matching the domain or the stack.
  std::vector<ScreenedUser*> follower_list = shortlist;
  for (std::size_t i = 0; i < by_stars.size() && i < kTopByStars; ++i) {
    if (std::find(follower_list.begin(), follower_list.end(), by_stars[i]) == follower_list.end()) {
      follower_list.push_back(by_stars[i]);
    }
  }
  if (follower_list.size() > kFollowerLookups) follower_list.resize(kFollowerLookups);
  for (auto* user : follower_list) {
    if (user->followers) continue;
    user->followers = fetch_followers(client, user->login);
    summary.requests += 1;
  }
  for (auto* user : shortlist) {
    auto contributions = fetch_contributions(client, user->login);
    summary.requests += 1;
    if (!contributions.empty()) user->contributions = std::move(contributions);
  }
  if (!config.stack.empty()) {
    std::vector<ScreenedUser*> stacked;
    for (auto& user : users) {
      if (user.in_stack) stacked.push_back(&user);
    }
    std::stable_sort(stacked.begin(), stacked.end(),
                     [](const ScreenedUser* a, const ScreenedUser* b) { return a->stack_depth() > b->stack_depth(); });
    // Checks the five with the deepest stack. The others keep an absent value, which the report
    // shows as no claim at all.
    for (std::size_t i = 0; i < stacked.size() && i < kColocationChecks; ++i) {
      stacked[i]->colocated_repos = count_colocated_repos(client, *stacked[i], config.stack, kColocationBudget);
      // Adds the full budget even if fewer repositories were checked, so this part of the count is
      // an upper bound.
      summary.requests += kColocationBudget;
    }
  }
  // The ranks compare people with each other, so they wait until the list and its lookups are
  // complete.
  compute_axes(users);
  summary.screened = users.size();
  return ScreenResult{std::move(users), std::move(summary), std::move(config)};
}

Answer screen_repository_stargazers(ScreenCache& cache, const GithubClient& client, const ScreenSeed& seed,
                                    const ScreenConfig& config, const std::optional<ScreenSelection>& selection,
                                    const std::optional<std::string>& element_id, bool refresh) {
  const std::string key = screen_cache_key(seed);
  if (element_id) {
    // The outer result is empty when the key is not cached. A drill that ran and failed is a
    // result too, and its error is handed on as it is.
    auto drilled = cache.with_entry(key, [&](const ScreenResult& cached) {
      return render_drill(client, cached.users, *element_id);
    });
    if (drilled) return std::move(*drilled);
    // Turns the key back into the argument that builds it; 6 is the length of "users:".
    const std::string seed_argument =
        key.starts_with("users:") ? "users=\"" + key.substr(6) + "\"" : "repo=\"" + key + "\"";
    return std::unexpected("No screen cached for " + key + ". Call screen_stargazers(" + seed_argument +
                           ") first (no element_id) to build it.");
  }
  if (!refresh) {
    // Starts from the cached parameters and overrides those given in this call. No people or
    // repositories are fetched here, so a larger max_stargazers or repo_cap brings in nothing new
    // without a refresh.
    auto reranked = cache.with_entry(key, [&](const ScreenResult& cached) {
      ScreenConfig merged = cached.config;
      if (config.max_stargazers) merged.max_stargazers = config.max_stargazers;
      if (!config.keywords.empty()) merged.keywords = config.keywords;
      if (!config.stack.empty()) merged.stack = config.stack;
      merged.repo_cap = config.repo_cap;
      // The cached people are rebuilt into a new list and the entry itself stays as gathered, so
      // the keywords of one call do not carry over to the next.
      std::vector<ScreenedUser> users;
      users.reserve(cached.users.size());
      for (const auto& user : cached.users) users.push_back(rebuilt(user, merged));
      compute_axes(users);
      return render_screen_report(key, users, cached.summary, merged, selection);
    });
    if (reranked) return std::move(*reranked);
  }
  // Runs outside any cache call, so two callers with the same key can both gather, and the later
  // store replaces the earlier. A failure returns before storing and leaves an older entry in
  // place.
  auto gathered = gather_screen(client, seed, config);
  if (!gathered) return std::unexpected(gathered.error());
  // Rendered before storing, because the store moves the result away.
  std::string text = render_screen_report(key, gathered->users, gathered->summary, gathered->config, selection);
  cache.store(key, std::move(*gathered));
  return text;
}

}  // namespace ferrule::github

#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "server/github/http_client.hpp"
#include "server/github/stargazer_records.hpp"
#include "server/github/stargazer_selection.hpp"

namespace ferrule::github {

// What a screen starts from: a repository "owner/repo" whose stargazers are screened, or logins screened as given.
struct ScreenSeed {
  std::variant<std::string, std::vector<std::string>> source;
};

// The gathered screens of a server, by screen key. Bounded by entries and by the estimated bytes of their records
// (a person with the cap of 100 described repositories is some 90 KB): the least recently used screens go first, never the
// one just stored. Every member takes the cache's one lock;
// `with_entry` holds it while its body reads the entry.
class ScreenCache {
 public:
  struct Limits {
    std::size_t max_entries = 16;
    std::uint64_t max_bytes = std::uint64_t{256} << 20;
  };
  ScreenCache() = default;
  explicit ScreenCache(Limits limits) : limits_(limits) {}

  void store(const std::string& key, ScreenResult result);
  // The body's answer over the entry, marking it used; none without an entry.
  template <typename Body>
  std::optional<std::string> with_entry(const std::string& key, Body&& body) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    found->second.last_use = ++clock_;
    return body(std::as_const(found->second.result));
  }
  std::size_t entry_count() const;

 private:
  struct Entry {
    ScreenResult result;
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
  };
  Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

// What a screen's records take in memory, roughly: the records and the texts they own.
std::uint64_t estimated_bytes(const ScreenResult& result);

// Cut at ",", each item trimmed of Unicode white space, empty items dropped.
std::vector<std::string> split_comma_list(std::string_view text);
// The repository name as given, or "users:" and the logins sorted by bytes and joined with ",".
std::string screen_cache_key(const ScreenSeed& seed);

std::expected<std::vector<std::string>, std::string> list_stargazers(const GithubClient& client, const std::string& repo);
std::pair<std::vector<std::string>, std::vector<std::string>> derive_keywords_and_stack(const GithubClient& client,
                                                                                        const std::string& repo);
std::expected<std::pair<std::vector<ScreenedRepo>, bool>, std::string> fetch_user_repos(const GithubClient& client,
                                                                                       const std::string& login,
                                                                                       const ScreenConfig& config);
// Lower-cased login -> "{full_name}/{path}: {line}" for the people whose manifest declares the package.
std::map<std::string, std::string> find_adopters(const GithubClient& client, const std::string& package,
                                                 const std::vector<std::string>& logins);
// The line of a manifest that declares the package, trimmed and cut to 80 characters.
std::optional<std::string> declaring_line(std::string_view manifest, std::string_view package);
std::optional<std::uint64_t> fetch_followers(const GithubClient& client, const std::string& login);
std::vector<std::string> fetch_contributions(const GithubClient& client, const std::string& login);
std::uint64_t count_colocated_repos(const GithubClient& client, const ScreenedUser& user,
                                    const std::vector<std::string>& stack, std::uint64_t budget);

std::expected<ScreenResult, std::string> gather_screen(const GithubClient& client, const ScreenSeed& seed,
                                                       ScreenConfig config);

// The tool's body: a drill-down into the cached screen, a re-rank of it, or a fresh gathering. A refusal, a
// failed gathering and a drill-down without a cached screen are the error.
Answer screen_repository_stargazers(ScreenCache& cache, const GithubClient& client, const ScreenSeed& seed,
                                    const ScreenConfig& config, const std::optional<ScreenSelection>& selection,
                                    const std::optional<std::string>& element_id, bool refresh);

}  // namespace ferrule::github

// The re-rank of a cached stargazer screen, which a focused view or new keywords repeat on every call without a
// request: every person rebuilt from their kept repositories (100 each, the cap), the four ranks computed over the
// screen and the report rendered, for 1,000 and 10,000 people. peak_rss_mib is the process's peak resident memory
// (ru_maxrss) after each benchmark, the screen included; cached_bytes_per_person is the screen cache's estimate of
// one person's records, which its byte bound counts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "server/github/stargazer_records.hpp"
#include "server/github/stargazer_report.hpp"
#include "server/github/stargazer_run.hpp"

namespace {

using ferrule::github::ScreenConfig;
using ferrule::github::ScreenedRepo;
using ferrule::github::ScreenedUser;

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<ScreenedUser> screen_of(std::int64_t people, const ScreenConfig& config) {
  static const char* kLanguages[] = {"Rust", "Python", "Go", "TypeScript"};
  std::vector<ScreenedUser> users;
  for (std::int64_t p = 0; p < people; ++p) {
    std::vector<ScreenedRepo> repos(100);
    for (std::size_t r = 0; r < repos.size(); ++r) {
      auto& repo = repos[r];
      repo.name = "graph-tool-" + std::to_string(r);
      repo.description = "An embedded engine for agents and graph queries, number " + std::to_string(p);
      repo.topics = {"graph", "database", "rag"};
      repo.language = kLanguages[(p + static_cast<std::int64_t>(r)) % 4];
      repo.stargazers_count = static_cast<std::uint64_t>((p * 37 + static_cast<std::int64_t>(r) * 11) % 900);
      repo.pushed_at = "2025-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10);
      repo.size = 100 + r;
      repo.fork = r % 7 == 0;
    }
    users.push_back(ferrule::github::build_screened_user("dev" + std::to_string(p), std::move(repos), true, config));
  }
  return users;
}

void rerank_cached_screen(benchmark::State& state) {
  ScreenConfig config;
  config.keywords = {"graph", "agents", "engine"};
  config.stack = {"Rust", "Python"};
  const auto cached = screen_of(state.range(0), config);
  ferrule::github::ScreenSummary summary;
  summary.noun = "stargazers";
  summary.total = summary.screened = cached.size();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<ScreenedUser> users;
    users.reserve(cached.size());
    for (const auto& user : cached) users.push_back(ferrule::github::build_screened_user(user.login, user.repos, true, config));
    ferrule::github::compute_axes(users);
    const std::string report = ferrule::github::render_screen_report("o/r", users, summary, config, std::nullopt);
    bytes = report.size();
    benchmark::DoNotOptimize(report.data());
  }
  state.counters["report_bytes"] = static_cast<double>(bytes);
  ferrule::github::ScreenResult result;
  result.users = cached;
  state.counters["cached_bytes_per_person"] =
      static_cast<double>(ferrule::github::estimated_bytes(result)) / static_cast<double>(cached.size());
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

BENCHMARK(rerank_cached_screen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

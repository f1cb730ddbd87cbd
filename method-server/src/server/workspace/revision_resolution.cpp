/*
 * Turns a revs request into the git revisions to build, or an error text. A count goes through
 * resolve_count, which lists the tags, narrows them to one prefix family and passes the names to
 * oldest_first_then_head. An explicit list is only checked, one verify_commit per entry, and the
 * first failure ends the request. Both roads meet in a last pass that drops repeated names.
 */
#include "server/workspace/revision_resolution.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "server/support/quoted.hpp"
#include "server/workspace/git_steps.hpp"
#include "server/workspace/release_tag.hpp"

namespace ferrule::workspace {
namespace {

// Newest first: greater components first (a proper prefix is the smaller list), then the greater tag text.
bool newer(const ReleaseTag* a, const ReleaseTag* b) {
  if (a->components != b->components) return a->components > b->components;
  return a->tag > b->tag;
}

std::vector<std::string> oldest_first_then_head(std::vector<std::string> newest_first, std::uint64_t n) {
  // Comparing first keeps resize from padding a short list with empty names: three tags and n = 5
  // stay three. With n = 0 the answer is "HEAD" alone.
  if (newest_first.size() > n) newest_first.resize(static_cast<std::size_t>(n));
  std::reverse(newest_first.begin(), newest_first.end());
  newest_first.emplace_back("HEAD");
  return newest_first;
}

std::expected<std::vector<std::string>, std::string> resolve_count(const std::string& dir, std::uint64_t n) {
  auto tags = list_version_tags(dir);
  if (!tags) return std::unexpected(tags.error());
  if (tags->empty()) {
    return std::unexpected("revs=" + std::to_string(n) + " requested but '" + support::lossy_text(dir) +
                           "' has no tags to resolve");
  }
  std::vector<ReleaseTag> parsed;
  for (const auto& tag : *tags) {
    if (auto release = parse_release_tag(tag)) parsed.push_back(std::move(*release));
  }
  // When no tag parses as a release there are no components to sort by, so the order
  // list_version_tags gave is taken as newest first.
  if (parsed.empty()) return oldest_first_then_head(*tags, n);
  // One stable tag under any prefix is enough to drop the prereleases of all families, so a family
  // made only of prereleases then disappears.
  const bool any_stable = std::any_of(parsed.begin(), parsed.end(), [](const ReleaseTag& tag) { return !tag.prerelease; });
  // The members point into `parsed`, which must not grow or move from here on.
  std::map<std::string, std::vector<const ReleaseTag*>> families;
  for (const auto& tag : parsed) {
    if (!any_stable || !tag.prerelease) families[tag.prefix].push_back(&tag);
  }
  // The largest family wins; a tie goes to the greatest prefix, the last one visited in byte order.
  const std::vector<const ReleaseTag*>* chosen = nullptr;
  for (const auto& [prefix, members] : families) {
    if (chosen == nullptr || members.size() >= chosen->size()) chosen = &members;
  }
  // `chosen` is set by now: `parsed` is not empty, and when prereleases are dropped at least one
  // stable tag is left to form a family.
  std::vector<const ReleaseTag*> candidates = *chosen;
  std::sort(candidates.begin(), candidates.end(), newer);
  std::vector<std::string> names;
  for (const auto* tag : candidates) names.push_back(tag->tag);
  return oldest_first_then_head(std::move(names), n);
}

}  // namespace

std::expected<std::vector<std::string>, std::string> resolve_revs(const std::string& dir, const args::RevsRequest& request) {
  std::vector<std::string> revisions;
  if (const auto* count = std::get_if<std::uint64_t>(&request.value)) {
    auto resolved = resolve_count(dir, *count);
    if (!resolved) return std::unexpected(resolved.error());
    revisions = std::move(*resolved);
  } else {
    const auto& list = std::get<std::vector<std::string>>(request.value);
    if (list.empty()) return std::unexpected(std::string("revs list is empty \xE2\x80\x94 pass at least one revision"));
    for (const auto& revision : list) {
      if (auto verified = verify_commit(dir, revision); !verified) return std::unexpected(verified.error());
    }
    revisions = list;
  }
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (auto& revision : revisions) {
    // The set stores its own copy before the string is moved out. The first position wins: v2, v1,
    // v2 becomes v2, v1.
    if (seen.insert(revision).second) unique.push_back(std::move(revision));
  }
  return unique;
}

}  // namespace ferrule::workspace

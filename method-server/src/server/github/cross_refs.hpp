#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrule::github {

// (owner/repo, number), ordered by repository name in byte order, then number.
using CrossRef = std::pair<std::string, std::uint64_t>;

// The issue and pull-request references a text makes: GitHub addresses of issues and pulls, owner/repo#N, and a
// bare #N (not after a letter, digit or "/") read as the default repository's. Sorted, each once.
std::vector<CrossRef> extract_cross_refs(std::string_view text, const std::string& default_repo);

// Every reference of a fetched record's texts (body, comments, reviews, their inline comments and replies) and of
// its cross-reference timeline entries.
std::set<CrossRef> collect_related_refs(const nlohmann::json& record, const std::string& repo);

// Sets the record's "related_refs" to the first ten references other than the item itself; none when there are
// none.
void add_related_refs(nlohmann::json& record, const std::string& repo, std::uint64_t number);

}  // namespace ferrule::github

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ferrule::args {

// Several git revisions merged into one graph: a count (the newest n stable release tags plus HEAD) or an
// explicit list of revisions (tags, branches, commits) used verbatim.
struct RevsRequest {
  std::variant<std::uint64_t, std::vector<std::string>> value;
  bool operator==(const RevsRequest&) const = default;
};

inline constexpr std::string_view kRevsMismatch = "data did not match any variant of untagged enum RevsRequest";

// Untagged JSON form: a non-negative integer or an array of strings; anything else is refused.
// A JSON integer that is not negative, whether the reader stored it as signed or unsigned.
std::optional<std::uint64_t> as_unsigned(const nlohmann::json& value);

std::expected<RevsRequest, std::string> revs_from_json(const nlohmann::json& value);
nlohmann::json revs_to_json(const RevsRequest& request);
nlohmann::json revs_schema();

}  // namespace ferrule::args

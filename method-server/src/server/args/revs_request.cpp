/*
 * Reads a revisions argument from JSON into a count or a list, writes it back, and supplies the
 * schema that describes both forms. The shape of the JSON alone picks the alternative, so the
 * reader, the writer and the schema have to change together.
 */
#include "server/args/revs_request.hpp"

#include <nlohmann/json.hpp>

namespace ferrule::args {

// The unsigned test must come first, because is_number_integer is also true for unsigned values
// and one above the signed 64-bit maximum would turn negative when read as signed. A signed 5 and
// an unsigned 5 both give 5; -1 and 5.0 give nothing.
std::optional<std::uint64_t> as_unsigned(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// A count of 0 and an empty array are both accepted. One element that is not a string refuses the
// whole array, with the same message as any other mismatch.
std::expected<RevsRequest, std::string> revs_from_json(const nlohmann::json& value) {
  if (const auto count = as_unsigned(value)) return RevsRequest{*count};
  if (value.is_array()) {
    std::vector<std::string> revs;
    revs.reserve(value.size());
    for (const auto& element : value) {
      if (!element.is_string()) return std::unexpected(std::string(kRevsMismatch));
      revs.push_back(element.get<std::string>());
    }
    return RevsRequest{std::move(revs)};
  }
  return std::unexpected(std::string(kRevsMismatch));
}

// The inverse of revs_from_json: 3 comes back as 3, and ["v1", "v2"] as the same array in the same
// order.
nlohmann::json revs_to_json(const RevsRequest& request) {
  if (const auto* count = std::get_if<std::uint64_t>(&request.value)) return *count;
  return std::get<std::vector<std::string>>(request.value);
}

nlohmann::json revs_schema() {
  return {
      {"anyOf",
       nlohmann::json::array(
           {{{"description",
              "Last `n` **stable** release tags of the repo's dominant tag family,\nordered oldest→newest with `HEAD` "
              "appended. Tags are classified\ninto `(prefix, version, is_prerelease)` and grouped by prefix; the\n"
              "family with the most stable tags wins, so on a repo with several\ntag families (e.g. `apache-arrow-*`, "
              "`go/v*`, `r-*`) the release\nline is chosen, not an unrelated package family. Prereleases (rc,\nalpha, "
              "beta, dev, pre, preview) and non-version tags (e.g.\n`r-universe-release`) are excluded. See "
              "`Workspace::resolve_revs`\nfor the full selection + fallback semantics."},
             {"minimum", 0},
             {"type", "integer"}},
            {{"description", "Explicit git revspecs (tags, branches, or SHAs), used as given."},
             {"items", {{"type", "string"}}},
             {"type", "array"}}})},
      {"description",
       "A revisions request carried by the activation tools. `Count(n)`\nresolves to the newest `n` **stable release** "
       "tags of the repo's\ndominant tag family (plus `HEAD`); `List(revs)` is an explicit set of\ngit revspecs used "
       "verbatim. The untagged deserialization maps a JSON\ninteger to `Count` and a JSON array of strings to `List`, "
       "so the tool\narg accepts `int | [str]`. Resolution happens at activate time — see\n`Workspace::resolve_revs`."},
  };
}

}  // namespace ferrule::args

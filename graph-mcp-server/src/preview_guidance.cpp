#include "preview_guidance.hpp"

#include "tools/text_cut.hpp"

namespace tessel::mcp {

using tools::first_chars;
using tools::trim_blanks;
using tools::truncate_chars;

namespace {

// A text value's first 256 characters; any other value says nothing.
std::string cut(const nlohmann::json& value) {
  return value.is_string() ? std::string(first_chars(value.get_ref<const std::string&>(), kGuidanceTextChars)) : std::string();
}

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

nlohmann::json copy_or_null(const nlohmann::json& object, const char* name) {
  const nlohmann::json* found = member(object, name);
  return found == nullptr ? nlohmann::json() : *found;
}

// The first eight texts of `list`, each cut, and how many were left out.
std::pair<nlohmann::json, std::size_t> first_texts(const nlohmann::json* list) {
  nlohmann::json texts = nlohmann::json::array();
  if (list == nullptr || !list->is_array()) return {texts, 0};
  for (std::size_t i = 0; i < list->size() && i < kGuidanceWarnings; ++i) texts.push_back(cut((*list)[i]));
  return {texts, list->size() > kGuidanceWarnings ? list->size() - kGuidanceWarnings : 0};
}

nlohmann::json identity_guidance(const nlohmann::json& identity) {
  const auto cut_member = [&identity](const char* name) -> nlohmann::json {
    const nlohmann::json* found = member(identity, name);
    return found == nullptr ? nlohmann::json() : nlohmann::json(cut(*found));
  };
  nlohmann::json guidance = nlohmann::json::object();
  guidance["footer"] = cut_member("footer");
  guidance["rebuild_warning"] = cut_member("rebuild_warning");
  guidance["steering"] = first_texts(member(identity, "steering")).first;
  return guidance;
}

nlohmann::json cypher_guidance(const std::string& tool, const nlohmann::json& envelope) {
  // The count the coverage states: the rows themselves may not be written yet when a budget asks for this.
  const nlohmann::json* coverage = member(envelope, "coverage");
  const nlohmann::json* executed = coverage == nullptr ? nullptr : member(*coverage, "executed_rows");
  const nlohmann::json* rows = member(envelope, "rows");
  const std::size_t row_count = executed != nullptr && executed->is_number_unsigned() ? executed->get<std::size_t>()
                                : rows != nullptr && rows->is_array()                 ? rows->size()
                                                                                      : 0;
  const nlohmann::json* diagnostics = member(envelope, "diagnostics");
  auto [warnings, omitted] = first_texts(diagnostics == nullptr ? nullptr : member(*diagnostics, "warnings"));

  nlohmann::json guidance = nlohmann::json::object();
  guidance["coverage"] = {{"navigation_json_pointer", "/navigation"},
                          {"query_and_executor", copy_or_null(envelope, "coverage")}};
  const nlohmann::json* identity = member(envelope, "identity");
  guidance["identity"] = identity == nullptr ? nlohmann::json() : identity_guidance(*identity);
  guidance["navigation"] = copy_or_null(envelope, "navigation");
  guidance["omissions"] = {{"complete_navigation_at", "/navigation"},
                           {"complete_values_remain_at", {"/columns", "/rows", "/diagnostics"}},
                           {"guidance_is_bounded", true},
                           {"warnings", omitted}};
  guidance["schema"] = {{"kind", "cypher_result"}, {"version", copy_or_null(envelope, "schema_version")}};
  guidance["summary"] = tool + " retained " + std::to_string(row_count) + " executed row(s) in original order.";
  guidance["warnings"] = std::move(warnings);
  return guidance;
}

class GuidanceProvider final : public ferrule::core::PreviewMetadataProvider {
 public:
  nlohmann::json preview(const std::string& tool, const nlohmann::json& arguments,
                         const nlohmann::json& result) override {
    return preview_guidance(tool, arguments, result);
  }
};

}  // namespace

nlohmann::json preview_guidance(const std::string& tool, const nlohmann::json& /*arguments*/,
                                const nlohmann::json& result) {
  if (!result.is_object()) return nullptr;
  if (const nlohmann::json* structured = member(result, "structuredContent")) {
    const nlohmann::json* kind = member(*structured, "kind");
    if (kind != nullptr && *kind == "cypher_result") return cypher_guidance(tool, *structured);
    return nullptr;
  }
  const nlohmann::json* failed = member(result, "isError");
  if (failed == nullptr || !failed->is_boolean() || !failed->get<bool>()) return nullptr;
  return {{"errors", {{{"json_pointer", "/content/0/text"}, {"kind", "error"}}}},
          {"summary", "The tool failed; inspect the retained error text before retrying."}};
}

std::shared_ptr<ferrule::core::PreviewMetadataProvider> preview_guidance_provider() {
  return std::make_shared<GuidanceProvider>();
}

}  // namespace tessel::mcp

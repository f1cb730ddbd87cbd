#include "preview_guidance.hpp"

#include "json_release/json_tree_release.hpp"
#include "server/support/json_text_equal.hpp"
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

// The member `name` of `object` copied into `into` (a null member of a guarded tree), or a null.
void copy_or_null(const nlohmann::json& object, const char* name, nlohmann::json& into) {
  if (const nlohmann::json* found = member(object, name)) vantrel::json_release::copy_json_tree(*found, into);
}

// The first eight texts of `list`, each cut, into `texts`; the count left out.
std::size_t first_texts(const nlohmann::json* list, nlohmann::json& texts) {
  texts = nlohmann::json::array();
  if (list == nullptr || !list->is_array()) return 0;
  for (std::size_t i = 0; i < list->size() && i < kGuidanceWarnings; ++i) texts.push_back(cut((*list)[i]));
  return list->size() > kGuidanceWarnings ? list->size() - kGuidanceWarnings : 0;
}

// The trees below are built member by member, never from nested initializer lists: a list holds copies of
// its values, and a copy destroyed while a refused allocation unwinds would allocate in its destructor (as a
// tree left whole would), which ends the process. Each tree is taken apart leaves first on such an unwind. A
// copied tree goes under its name only once the member is made, so that it is never left in a temporary.
void identity_guidance(const nlohmann::json& identity, nlohmann::json& guidance) {
  const auto cut_member = [&identity](const char* name) -> nlohmann::json {
    const nlohmann::json* found = member(identity, name);
    return found == nullptr ? nlohmann::json() : nlohmann::json(cut(*found));
  };
  guidance = nlohmann::json::object();
  guidance["footer"] = cut_member("footer");
  guidance["rebuild_warning"] = cut_member("rebuild_warning");
  first_texts(member(identity, "steering"), guidance["steering"]);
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

  nlohmann::json guidance = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_guidance(guidance);
  const std::size_t omitted =
      first_texts(diagnostics == nullptr ? nullptr : member(*diagnostics, "warnings"), guidance["warnings"]);
  nlohmann::json& covered = guidance["coverage"];
  covered["navigation_json_pointer"] = "/navigation";
  nlohmann::json& query_and_executor = covered["query_and_executor"];
  copy_or_null(envelope, "coverage", query_and_executor);
  if (const nlohmann::json* identity = member(envelope, "identity")) {
    identity_guidance(*identity, guidance["identity"]);
  } else {
    guidance["identity"] = nullptr;
  }
  nlohmann::json& navigation = guidance["navigation"];
  copy_or_null(envelope, "navigation", navigation);
  nlohmann::json& omissions = guidance["omissions"];
  omissions["complete_navigation_at"] = "/navigation";
  nlohmann::json& remain = omissions["complete_values_remain_at"];
  for (const char* pointer : {"/columns", "/rows", "/diagnostics"}) remain.push_back(pointer);
  omissions["guidance_is_bounded"] = true;
  omissions["warnings"] = omitted;
  nlohmann::json& schema = guidance["schema"];
  schema["kind"] = "cypher_result";
  copy_or_null(envelope, "schema_version", schema["version"]);
  guidance["summary"] = tool + " retained " + std::to_string(row_count) + " executed row(s) in original order.";
  return guidance;
}

nlohmann::json error_guidance() {
  nlohmann::json guidance = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_guidance(guidance);
  nlohmann::json& error = guidance["errors"].emplace_back();
  error["json_pointer"] = "/content/0/text";
  error["kind"] = "error";
  guidance["summary"] = "The tool failed; inspect the retained error text before retrying.";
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
    if (kind != nullptr && ferrule::support::json_text_equal(*kind, "cypher_result")) {
      return cypher_guidance(tool, *structured);
    }
    return nullptr;
  }
  const nlohmann::json* failed = member(result, "isError");
  if (failed == nullptr || !failed->is_boolean() || !failed->get<bool>()) return nullptr;
  return error_guidance();
}

std::shared_ptr<ferrule::core::PreviewMetadataProvider> preview_guidance_provider() {
  return std::make_shared<GuidanceProvider>();
}

}  // namespace tessel::mcp

#include "server/core/budget_preview.hpp"

#include <vector>

#include "server/args/revs_request.hpp"
#include "server/core/send_ledger.hpp"

namespace ferrule::core {
namespace {

// Byte offsets of the characters of a UTF-8 string, with its length appended.
std::vector<std::size_t> char_starts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
  }
  starts.push_back(text.size());
  return starts;
}

nlohmann::json slice(const nlohmann::json& value, std::uint64_t offset, std::uint64_t count,
                     const std::vector<std::size_t>& starts) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return text.substr(starts[offset], starts[offset + count] - starts[offset]);
  }
  if (value.is_array()) {
    return nlohmann::json(value.begin() + static_cast<std::ptrdiff_t>(offset),
                          value.begin() + static_cast<std::ptrdiff_t>(offset + count));
  }
  if (value.is_object()) {
    nlohmann::json members = nlohmann::json::object();
    auto it = value.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(offset));
    for (std::uint64_t i = 0; i < count; ++i, ++it) members[it.key()] = it.value();
    return members;
  }
  return count == 0 ? nlohmann::json() : value;
}

nlohmann::json build_preview(const RetainedResult& entry, const std::string& path, std::uint64_t offset,
                             std::uint64_t count, std::uint64_t total, std::uint64_t budget,
                             const std::string& expansion_tool, const nlohmann::json& excerpt) {
  const std::uint64_t next = offset + count;
  std::string text = "Preview of retained result " + entry.result_id + " (" + entry.tool + "): items " +
                     std::to_string(offset) + ".." + std::to_string(next) + " of " + std::to_string(total) +
                     " at path '" + path + "'. ";
  if (next < total) {
    text += "Call " + expansion_tool + " with result_id=\"" + entry.result_id + "\", path=\"" + path +
            "\", offset=" + std::to_string(next) + " for more, or response={\"mode\":\"full\"} for the whole value.";
  } else {
    text += "This is the end of the value.";
  }
  text += "\n\n";
  text += excerpt.is_string() ? excerpt.get<std::string>() : excerpt.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::json preview = text_tool_result(std::move(text), entry.result.value("isError", false) == true);
  preview["_meta"]["ferrule/response_budget"] = {
      {"result_id", entry.result_id}, {"path", path},        {"offset", offset},
      {"shown", count},               {"total", total},      {"next_offset", next < total ? nlohmann::json(next) : nlohmann::json()},
      {"budget", budget},             {"expand_with", expansion_tool},
  };
  return preview;
}

}  // namespace

std::expected<ResponseOptions, std::string> read_response_options(const nlohmann::json& value) {
  ResponseOptions options;
  const auto read_mode = [&](const nlohmann::json& mode) -> std::optional<std::string> {
    if (!mode.is_string()) return "invalid type: expected `bounded` or `full`";
    if (mode == "full") {
      options.full = true;
    } else if (mode != "bounded") {
      return "unknown variant `" + mode.get<std::string>() + "`, expected `bounded` or `full`";
    }
    return std::nullopt;
  };
  const auto read_max = [&](const nlohmann::json& max) -> std::optional<std::string> {
    if (max.is_null()) return std::nullopt;
    const auto bytes = args::as_unsigned(max);
    if (!bytes) return "invalid type: " + max.dump() + ", expected u64";
    options.max_bytes = *bytes;
    return std::nullopt;
  };
  if (value.is_null()) return options;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      std::optional<std::string> problem;
      if (key == "mode") problem = read_mode(member);
      else if (key == "max_bytes") problem = read_max(member);
      else problem = "unknown field `" + key + "`, expected `mode` or `max_bytes`";
      if (problem) return std::unexpected(*problem);
    }
  } else if (value.is_array()) {
    if (value.size() > 2) return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected at most 2 elements");
    if (value.size() >= 1) {
      if (auto problem = read_mode(value[0])) return std::unexpected(*problem);
    }
    if (value.size() == 2) {
      if (auto problem = read_max(value[1])) return std::unexpected(*problem);
    }
  } else {
    return std::unexpected(std::string("invalid type: expected struct ResponseOptions"));
  }
  if (options.max_bytes && *options.max_bytes < kMinimumMaxBytes) {
    return std::unexpected("max_bytes must be at least " + std::to_string(kMinimumMaxBytes));
  }
  if (options.max_bytes && options.full) return std::unexpected(std::string("full mode cannot also specify max_bytes"));
  return options;
}

bool has_non_text_content(const nlohmann::json& result) {
  if (!result.is_object()) return false;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return false;
  for (const auto& block : *content) {
    if (!block.is_object()) return true;
    const auto type = block.find("type");
    if (type == block.end() || *type != "text") return true;
  }
  return false;
}

nlohmann::json retained_payload(const nlohmann::json& result) {
  if (const auto structured = result.find("structuredContent"); structured != result.end() && !structured->is_null()) {
    return *structured;
  }
  const auto content = result.find("content");
  if (content == result.end()) return nullptr;
  if (content->is_array() && content->size() == 1) {
    const auto text = (*content)[0].find("text");
    if (text != (*content)[0].end() && text->is_string()) {
      nlohmann::json parsed = nlohmann::json::parse(text->get_ref<const std::string&>(), nullptr, false);
      return parsed.is_discarded() ? *text : parsed;
    }
  }
  return *content;
}

std::uint64_t value_units(const nlohmann::json& value) {
  if (value.is_string()) return char_starts(value.get_ref<const std::string&>()).size() - 1;
  if (value.is_array() || value.is_object()) return value.size();
  return 1;
}

nlohmann::json text_tool_result(std::string text, bool is_error) {
  return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

nlohmann::json attach_budget_status(nlohmann::json result, std::uint64_t budget, std::string_view reason) {
  result["_meta"]["ferrule/response_budget"] = {{"budget", budget}, {"budget_exceeded", true}, {"reason", reason}};
  return result;
}

nlohmann::json fit_budget_preview(const RetainedResult& entry, const std::string& path, std::uint64_t offset,
                                  std::uint64_t budget, const std::string& expansion_tool) {
  const nlohmann::json& value = entry.payload.at(nlohmann::json::json_pointer(path));
  const std::uint64_t total = value_units(value);
  const std::vector<std::size_t> starts = value.is_string() ? char_starts(value.get_ref<const std::string&>())
                                                            : std::vector<std::size_t>{};
  const auto preview_of = [&](std::uint64_t count) {
    return build_preview(entry, path, offset, count, total, budget, expansion_tool, slice(value, offset, count, starts));
  };
  // The preview's size grows with the number of items shown, so the largest fitting count is found by halving.
  std::uint64_t low = 0, high = total - offset;
  nlohmann::json best = preview_of(0);
  if (json_serialized_len(best) > budget) {
    return attach_budget_status(entry.result, budget,
                                "Expansion metadata cannot fit the budget; original result returned intact.");
  }
  while (low < high) {
    const std::uint64_t middle = low + (high - low + 1) / 2;
    nlohmann::json candidate = preview_of(middle);
    if (json_serialized_len(candidate) <= budget) {
      low = middle;
      best = std::move(candidate);
    } else {
      high = middle - 1;
    }
  }
  return best;
}

nlohmann::json inspect_tool_definition(const std::string& name) {
  nlohmann::json schema = {
      {"$schema", "https://json-schema.org/draft/2020-12/schema"},
      {"title", "Expansion"},
      {"type", "object"},
      {"properties",
       {{"result_id", {{"type", "string"}, {"description", "Identifier of a retained result, from a preview."}}},
        {"path", {{"type", "string"}, {"default", ""}, {"description", "JSON Pointer into the retained payload."}}},
        {"offset",
         {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}, {"default", 0},
          {"description", "First item, member or character to show."}}},
        {"response",
         {{"type", "object"},
          {"description", "mode \"bounded\" (default, optional max_bytes) or \"full\"."},
          {"properties",
           {{"mode", {{"type", "string"}, {"enum", {"bounded", "full"}}}},
            {"max_bytes", {{"type", {"integer", "null"}}, {"format", "uint64"}, {"minimum", kMinimumMaxBytes}}}}}}}}},
      {"required", {"result_id"}},
  };
  return {{"name", name},
          {"description",
           "Inspect retained output without rerunning a tool. Use result_id from a preview; path is a JSON Pointer into "
           "its payload; offset selects items/fields/Unicode characters. response.mode=full returns the original "
           "inline result (empty path) or a complete selected value. Results are session-scoped and expire/evict as "
           "disclosed in the preview."},
          {"inputSchema", std::move(schema)}};
}

std::string response_options_key(const nlohmann::json& input_schema) {
  std::string key = "_response";
  const auto properties = input_schema.find("properties");
  if (properties == input_schema.end() || !properties->is_object()) return key;
  while (properties->contains(key)) key += '_';
  return key;
}

nlohmann::json add_preview_property(nlohmann::json definition) {
  nlohmann::json& schema = definition["inputSchema"];
  const std::string key = response_options_key(schema);
  schema["properties"][key] = {
      {"description",
       "Optional response options. Large results come back as a preview with a result_id; pass "
       "{\"mode\":\"full\"} to receive the whole result, or {\"max_bytes\": N} (N >= 4096) to set the budget."},
      {"$ref", "#/$defs/ResponseOptions"}};
  schema["$defs"]["ResponseOptions"] = {
      {"type", {"object", "null"}},
      {"properties",
       {{"mode", {{"type", "string"}, {"enum", {"bounded", "full"}}, {"default", "bounded"}}},
        {"max_bytes", {{"type", {"integer", "null"}}, {"format", "uint64"}, {"minimum", kMinimumMaxBytes}}}}}};
  return definition;
}

}  // namespace ferrule::core

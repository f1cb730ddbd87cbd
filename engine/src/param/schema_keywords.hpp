#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "param/parameter_schema.hpp"

// Keyword readers shared by the parameter schema reader and the recipe declaration checks. Every error text
// begins with the path of the schema being read.
namespace tessel::param {

// Names as a list in messages: ["a", "b"], each name a JSON string literal.
std::string quoted_name_list(const std::vector<std::string>& names);
std::string quoted_name(std::string_view name);

// Refuses every key of `object` outside `allowed`, listing them in name order.
std::optional<std::string> check_schema_keywords(const nlohmann::json& object,
                                                 std::initializer_list<std::string_view> allowed,
                                                 const std::string& path);

std::expected<std::optional<bool>, std::string> read_additional_properties(const nlohmann::json& object,
                                                                           const std::string& path);

std::expected<std::optional<std::vector<nlohmann::json>>, std::string> read_schema_enum(const nlohmann::json& object,
                                                                                       const std::string& path);

// minimum or maximum, kept in the number form it was written in.
std::expected<std::optional<nlohmann::json>, std::string> read_schema_bound(const nlohmann::json& object,
                                                                           std::string_view key,
                                                                           const std::string& path,
                                                                           const ParameterTypes& types);

// minItems or maxItems.
std::expected<std::optional<std::uint64_t>, std::string> read_schema_count(const nlohmann::json& object,
                                                                          std::string_view key,
                                                                          const std::string& path);

struct KeywordFacts {
  bool object_keywords = false;
  bool items = false;
  bool bounds = false;
  bool item_counts = false;
};

// Refuses keywords that cannot apply to any of the declared types.
std::optional<std::string> check_keyword_types(const ParameterTypes& types, const KeywordFacts& facts,
                                               const std::string& path);

}  // namespace tessel::param

/*
 * Adds a tip to query text and cuts it out of a finished result; both functions must spell
 * separator and tip alike, or the removal finds nothing.
 */
#include "tools/read_code_source_tip.hpp"

namespace tessel::mcp::tools {

void apply_read_code_source_tip(std::string& text) {
  if (text.find("qualified_name") == std::string::npos) return;
  text += "\n\n";
  text += kReadCodeSourceTip;
}

void remove_read_code_source_tip(nlohmann::json& result) {
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return;
  const std::string tip = std::string("\n\n") + kReadCodeSourceTip;
  for (auto& block : *content) {
    const auto text = block.find("text");
    if (text == block.end() || !text->is_string()) continue;
    std::string& value = text->get_ref<std::string&>();
    // Erases the first occurrence per block, so text after the tip stays.
    if (const auto at = value.find(tip); at != std::string::npos) value.erase(at, tip.size());
  }
}

}  // namespace tessel::mcp::tools

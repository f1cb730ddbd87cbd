#include "tools/read_code_source_tip.hpp"

namespace tessel::mcp::tools {

void apply_read_code_source_tip(std::string& text) {
  if (text.find("qualified_name") == std::string::npos) return;
  text += "\n\n";
  text += kReadCodeSourceTip;
}

}  // namespace tessel::mcp::tools

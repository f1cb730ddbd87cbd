#include "vault/vault_patterns.hpp"

#include <string_view>

namespace vantrel::ingest::vault {
namespace {

// RE2's \s is ASCII white space; the vault patterns mean Unicode white space. Every "\s" of a pattern text
// becomes this class (inside a bracket it is spliced without its own brackets).
constexpr std::string_view kSpaceClassBody = R"(\t\n\v\f\r\x{85}\p{Z})";

std::string unicode_spaces(std::string_view pattern) {
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (in_class) {
          out += kSpaceClassBody;
        } else {
          out += '[';
          out += kSpaceClassBody;
          out += ']';
        }
      } else {
        out += c;
        out += pattern[i + 1];
      }
      ++i;
      continue;
    }
    if (c == '[' && !in_class) in_class = true;
    else if (c == ']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

std::unique_ptr<RE2> compile(std::string_view pattern) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  // A note body may be megabytes long; the default 8 MB of automaton memory would make RE2 fall back to its
  // slower engine on long texts, which stays linear but is worth avoiding.
  options.set_max_mem(int64_t{64} << 20);
  return std::make_unique<RE2>(unicode_spaces(pattern), options);
}

}  // namespace

VaultPatterns::VaultPatterns()
    : wikilink_(compile(R"re(\[\[([^\]|\n]+)(?:\|([^\]\n]*))?\]\])re")),
      wikilink_line_(compile(R"re(^\s*\[\[([^\]|]+)(?:\|([^\]]*))?\]\]\s*$)re")),
      markdown_link_(compile(R"re(\[((?:!\[[^\]]*\]\([^)\s]*(?:\s+"[^"]*")?\)|[^\]])*)\]\(([^)\s]+)(?:\s+"([^"]*)")?\))re")),
      markdown_image_(compile(R"re(!\[([^\]]*)\]\(([^)\s]+)(?:\s+"([^"]*)")?\))re")),
      callout_(compile(R"re(^\s*>\s*\[!([A-Za-z0-9_-]+)\]([+-])?\s*(.*)$)re")),
      block_id_(compile(R"re((?:^|\s)(\^([A-Za-z0-9-]+))\s*$)re")),
      placeholder_(compile(R"re(\{([A-Za-z_][A-Za-z0-9_]*)\})re")) {}

}  // namespace vantrel::ingest::vault

// The vault reader checked against an independent CommonMark reader (md4c) over real markdown trees: the
// documentation Debian installs under /usr/share/doc and the markdown of the npm packages this project installs.
// Both readers see the same files at test time; nothing about the trees is written down here.
#include <gtest/gtest.h>
#include <md4c.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vault/block_structure.hpp"
#include "vault/note_parser.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

struct Tree {
  const char* name;
  fs::path root;
};
void PrintTo(const Tree& c, std::ostream* os) { *os << c.name; }

std::vector<Tree> trees() {
  return {{"usr_share_doc", "/usr/share/doc"},
          {"mcp_sdk_packages", fs::path(VANTREL_SOURCE_DIR) / "tests" / "mcp" / "node_modules"},
          {"grammar_packages", fs::path(VANTREL_SOURCE_DIR) / "third_party" / "tree-sitter" / "node_modules"}};
}

// Regular markdown files below `root`, links not followed.
std::vector<fs::path> markdown_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error) && it->path().extension() == ".md") files.push_back(it->path());
  }
  std::ranges::sort(files);
  return files;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What md4c reads of one text.
struct Md4cReading {
  const char* begin = nullptr;
  std::size_t size = 0;
  std::vector<std::string> simple_inline_targets;  // destinations of "[text](dest)" links written in the text
  std::set<std::string> all_targets;               // every link destination, any form
  std::string raw_text;                            // the text of HTML and code blocks, where links are prose
  std::size_t headings = 0;
  int html_or_code_depth = 0;
};

int md_enter_block(MD_BLOCKTYPE type, void*, void* user) {
  auto* reading = static_cast<Md4cReading*>(user);
  if (type == MD_BLOCK_H) ++reading->headings;
  if (type == MD_BLOCK_HTML || type == MD_BLOCK_CODE) ++reading->html_or_code_depth;
  return 0;
}

int md_leave_block(MD_BLOCKTYPE type, void*, void* user) {
  auto* reading = static_cast<Md4cReading*>(user);
  if (type == MD_BLOCK_HTML || type == MD_BLOCK_CODE) {
    --reading->html_or_code_depth;
    reading->raw_text += '\n';
  }
  return 0;
}

int md_enter_span(MD_SPANTYPE type, void* detail, void* user) {
  if (type != MD_SPAN_A) return 0;
  auto* reading = static_cast<Md4cReading*>(user);
  const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
  const std::string href(link->href.text, link->href.size);
  reading->all_targets.insert(href);
  // An inline link's destination points into the text right after "](", and ends at ")" or a title.
  const char* at = link->href.text;
  if (at > reading->begin + 1 && at + link->href.size < reading->begin + reading->size && at[-1] == '(' && at[-2] == ']') {
    const char after = at[link->href.size];
    if (after == ')' || after == ' ') reading->simple_inline_targets.push_back(href);
  }
  return 0;
}

int md_leave_span(MD_SPANTYPE, void*, void*) { return 0; }

int md_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  auto* reading = static_cast<Md4cReading*>(user);
  if (reading->html_or_code_depth > 0 || type == MD_TEXT_HTML) reading->raw_text.append(text, size);
  return 0;
}

Md4cReading read_with_md4c(std::string_view text) {
  Md4cReading reading;
  reading.begin = text.data();
  reading.size = text.size();
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES;
  parser.enter_block = md_enter_block;
  parser.leave_block = md_leave_block;
  parser.enter_span = md_enter_span;
  parser.leave_span = md_leave_span;
  parser.text = md_text;
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &reading);
  return reading;
}

// A note link's target as the vault reads a relative ".md" destination; none for any other destination.
std::optional<std::string> note_target(std::string dest, const std::string& folder) {
  dest = dest.substr(0, dest.find_first_of("?#"));
  if (dest.empty() || dest.find("://") != std::string::npos || dest.starts_with("mailto:") || !dest.ends_with(".md") ||
      dest.find('%') != std::string::npos) {
    return std::nullopt;
  }
  dest.resize(dest.size() - 3);
  const std::string joined = dest.starts_with('/') ? dest.substr(1) : (folder.empty() ? dest : folder + "/" + dest);
  std::vector<std::string> kept;
  std::stringstream parts(joined);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
  }
  std::string out;
  for (const std::string& part : kept) out += (out.empty() ? "" : "/") + part;
  if (out.empty()) return std::nullopt;
  return out;
}

class RealMarkdownTrees : public ::testing::TestWithParam<Tree> {};

TEST_P(RealMarkdownTrees, LinksAndHeadingsAgreeWithAnIndependentReader) {
  const Tree& tree = GetParam();
  const std::vector<fs::path> files = markdown_files(tree.root);
  if (files.empty()) GTEST_SKIP() << tree.root << " holds no markdown on this machine";
  VaultConfig config = vault_options_for_dialect(VaultDialect::okf);  // markdown links only
  config.require_front_matter = false;
  config.keep_body = true;
  std::size_t oracle_links = 0, found_links = 0, extra_in_raw_blocks = 0, headings = 0;
  for (const fs::path& file : files) {
    const std::string text = read_text(file);
    const std::string rel = fs::relative(file, tree.root).generic_string();
    const std::string folder = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    NoteResult result = parse_note(NoteFile{rel, file}, config, test_support::shared_patterns());
    if (std::holds_alternative<std::string>(result)) continue;  // not UTF-8 or too large: reported by the build
    const ParsedNote& note = std::get<ParsedNote>(result);
    std::set<std::string> ours;
    for (const NoteLink& link : note.links) {
      if (!link.external) ours.insert(link.target);
    }
    // The oracle reads the body as the vault does: after the front matter.
    const std::string_view body = *note.body;
    const Md4cReading reading = read_with_md4c(body);
    for (const std::string& dest : reading.simple_inline_targets) {
      if (dest.find('\\') != std::string::npos || dest.find('&') != std::string::npos) continue;
      const auto target = note_target(dest, folder);
      if (!target) continue;
      ++oracle_links;
      EXPECT_TRUE(ours.contains(*target)) << rel << ": md4c reads a link to " << dest << " that the vault lost";
    }
    std::set<std::string> theirs;
    for (const std::string& dest : reading.all_targets) {
      if (auto target = note_target(dest, folder)) theirs.insert(*target);
    }
    for (const std::string& target : ours) {
      ++found_links;
      if (theirs.contains(target)) continue;
      // Where CommonMark reads no link the vault format still does: inside raw HTML and indented code, which the
      // vault treats as prose. Any other extra link is a fault.
      const std::string stem = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
      const bool in_raw_block = reading.raw_text.find(stem + ".md") != std::string::npos;
      const bool escaped = text.find("\\[") != std::string::npos;
      EXPECT_TRUE(in_raw_block || escaped) << rel << ": the vault reads a link to " << target << " that md4c does not";
      ++extra_in_raw_blocks;
    }
    const BlockStructure structure = parse_note_blocks(body, test_support::shared_patterns());
    EXPECT_EQ(structure.headings.size(), reading.headings) << rel;
    headings += structure.headings.size();
  }
  std::printf("[vault oracle] %s: %zu files, %zu headings, %zu md4c note links, %zu vault note links (%zu in raw "
              "blocks or escaped text)\n",
              tree.name, files.size(), headings, oracle_links, found_links, extra_in_raw_blocks);
}

INSTANTIATE_TEST_SUITE_P(Trees, RealMarkdownTrees, ::testing::ValuesIn(trees()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest::vault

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

#include "graph/engine/engine.hpp"
#include "source_paths.hpp"
#include "vault/block_structure.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/note_parser.hpp"
#include "vault/vault_build.hpp"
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
  std::vector<std::string> simple_inline_images;   // sources of "![alt](src)" images written in the text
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

// Whether a destination md4c reports points right after "](" in the text, as an inline link or image writes it.
bool written_inline(const Md4cReading& reading, const MD_ATTRIBUTE& dest) {
  const char* at = dest.text;
  if (!(at > reading.begin + 1 && at + dest.size < reading.begin + reading.size && at[-1] == '(' && at[-2] == ']')) {
    return false;
  }
  const char after = at[dest.size];
  return after == ')' || after == ' ';
}

int md_enter_span(MD_SPANTYPE type, void* detail, void* user) {
  auto* reading = static_cast<Md4cReading*>(user);
  if (type == MD_SPAN_IMG) {
    const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
    if (written_inline(*reading, image->src)) reading->simple_inline_images.emplace_back(image->src.text, image->src.size);
    return 0;
  }
  if (type != MD_SPAN_A) return 0;
  const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
  const std::string href(link->href.text, link->href.size);
  reading->all_targets.insert(href);
  // An inline link's destination points into the text right after "](", and ends at ")" or a title.
  if (written_inline(*reading, link->href)) reading->simple_inline_targets.push_back(href);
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

// A relative destination joined to the folder of its note and normalised below the vault root ("a/../b" is
// "b", and ".." at the root stays at the root); none for an empty one, a web address, a mail or data link and a
// percent-encoded one.
std::optional<std::string> vault_path(std::string dest, const std::string& folder, std::string_view suffix) {
  dest = dest.substr(0, dest.find_first_of("?#"));
  if (dest.empty() || dest.find("://") != std::string::npos || dest.starts_with("mailto:") ||
      dest.starts_with("data:") || !dest.ends_with(suffix) || dest.find('%') != std::string::npos) {
    return std::nullopt;
  }
  dest.resize(dest.size() - suffix.size());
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

// A note link's target as the vault reads a relative ".md" destination; none for any other destination.
std::optional<std::string> note_target(const std::string& dest, const std::string& folder) {
  return vault_path(dest, folder, ".md");
}

class RealMarkdownTrees : public ::testing::TestWithParam<Tree> {};

TEST_P(RealMarkdownTrees, LinksAndHeadingsAgreeWithAnIndependentReader) {
  const Tree& tree = GetParam();
  const std::vector<fs::path> files = markdown_files(tree.root);
  if (files.empty()) GTEST_SKIP() << tree.root << " holds no markdown on this machine";
  VaultConfig config = vault_build_options(VaultDialect::okf);  // markdown links only
  config.require_frontmatter = false;
  config.with_body = true;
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

// The rows of a query over a built vault as texts: a string as it is, a boolean as "true" or "false", anything
// else as "".
std::vector<std::vector<std::string>> text_rows(const tessel::graph::engine::Graph& graph, const std::string& cypher) {
  tessel::graph::engine::Engine engine;
  auto result = engine.query(*graph, cypher, {});
  std::vector<std::vector<std::string>> rows;
  if (!result) {
    ADD_FAILURE() << cypher << ": " << result.error().message();
    return rows;
  }
  for (const auto& row : result->rows) {
    std::vector<std::string>& out = rows.emplace_back();
    for (const auto& value : row) {
      if (value.is(tessel::datatypes::ValueKind::String)) {
        out.push_back(value.as_string());
      } else if (value.is(tessel::datatypes::ValueKind::Boolean)) {
        out.push_back(value.as_boolean() ? "true" : "false");
      } else {
        out.emplace_back();
      }
    }
  }
  return rows;
}

bool is_raster_image(const std::string& path) {
  std::string lowered = fs::path(path).extension().string();
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered == ".png" || lowered == ".jpg" || lowered == ".jpeg" || lowered == ".gif" || lowered == ".webp";
}

std::string file_name(const std::string& path) { return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1); }

// The same trees built as vaults (every markdown file a note, as the obsidian dialect takes them): every file
// the walk lists is a note of the graph or a named error of the report, and every link and image md4c reads in
// a note is an edge of that note. A link to a note file of the tree reaches that note, a link to no such file
// reaches a note by name or a provisional concept the report names as dangling, and an image is the file it
// names, the file of that name elsewhere in the tree, or an image marked missing: none is dropped.
TEST_P(RealMarkdownTrees, BuiltAsVaultsEveryNoteLinkAndImageIsInTheGraphOrTheReport) {
  const Tree& tree = GetParam();
  const VaultConfig config = vault_build_options(VaultDialect::obsidian);
  auto walk = walk_bundle(tree.root, config);
  if (!walk || walk->notes.empty()) GTEST_SKIP() << tree.root << " holds no markdown on this machine";
  auto build = build_vault_graph(tree.root, config, 2);
  ASSERT_TRUE(build.has_value()) << build.error();
  const VaultBuildReport& report = build->report;
  EXPECT_EQ(report.files_scanned, walk->notes.size());

  std::set<std::string> note_files;
  for (const auto& row : text_rows(build->graph, "MATCH (n) WHERE n.file_path IS NOT NULL RETURN n.file_path")) {
    note_files.insert(row[0]);
  }
  std::set<std::string> refused;  // notes the report names as unreadable
  for (const BundleFile& file : walk->notes) {
    if (note_files.contains(file.rel_path)) continue;
    const bool named = std::ranges::any_of(report.errors, [&](const std::string& error) {
      return error.starts_with(file.rel_path + ": reading ");
    });
    EXPECT_TRUE(named) << file.rel_path << " is neither a note of the graph nor an error of the report";
    refused.insert(file.rel_path);
  }
  EXPECT_EQ(report.concepts, walk->notes.size() - refused.size());

  std::set<std::string> attachments;
  for (const BundleFile& file : walk->attachments) attachments.insert(file.rel_path);
  const std::set<std::string> dangling_named(report.warnings.begin(), report.warnings.end());
  // (source note, target note file or "", target id, provisional) of every edge to a note or concept; (note, image id, missing).
  std::map<std::string, std::vector<std::vector<std::string>>> links, images;
  // A link is a LINKS_TO edge, or an edge of the type its heading gives ("## References" under obsidian).
  for (auto& row : text_rows(build->graph, "MATCH (a)-[]->(b) WHERE a.file_path IS NOT NULL AND "
                                           "(b.file_path IS NOT NULL OR b._provisional) "
                                           "RETURN a.file_path, b.file_path, b.id, b._provisional")) {
    links[row[0]].push_back(std::move(row));
  }
  for (auto& row : text_rows(build->graph, "MATCH (a)-[:HAS_IMAGE]->(i) WHERE a.file_path IS NOT NULL "
                                           "RETURN a.file_path, i.id, i.missing")) {
    images[row[0]].push_back(std::move(row));
  }
  std::size_t to_notes = 0, by_name = 0, dangling = 0, local_images = 0, images_elsewhere = 0, images_missing = 0;
  for (const BundleFile& file : walk->notes) {
    if (refused.contains(file.rel_path)) continue;
    const std::string text = read_text(file.path);
    const std::string& rel = file.rel_path;
    const std::string folder = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    const std::size_t body_at = text.starts_with("---\n") ? text.find("\n---\n", 3) : std::string::npos;
    const Md4cReading reading = read_with_md4c(body_at == std::string::npos ? std::string_view(text)
                                                                            : std::string_view(text).substr(body_at + 5));
    const auto& from = links[rel];
    for (const std::string& dest : reading.simple_inline_targets) {
      if (dest.find('\\') != std::string::npos || dest.find('&') != std::string::npos) continue;
      const auto target = note_target(dest, folder);
      if (!target) continue;
      if (note_files.contains(*target + ".md")) {
        ++to_notes;
        EXPECT_TRUE(std::ranges::any_of(from, [&](const auto& row) { return row[1] == *target + ".md"; }))
            << rel << ": the link to " << dest << " does not reach its note " << *target << ".md";
        continue;
      }
      // An unresolved target is a provisional concept of exactly that id; a resolved one is a note that the
      // lookup by stem or slug finds under the target's last part.
      const auto provisional = std::ranges::find_if(from, [&](const auto& row) { return row[3] == "true" && row[2] == *target; });
      const std::string wanted = slugify_link_key(file_name(*target));
      const bool named_note = std::ranges::any_of(from, [&](const auto& row) {
        return !row[1].empty() && slugify_link_key(file_name(row[1].substr(0, row[1].size() - 3))) == wanted;
      });
      if (provisional != from.end()) {
        ++dangling;
        EXPECT_TRUE(dangling_named.contains("dangling link: `" + *target + "`")) << rel << ": " << dest << " is not reported";
      } else {
        EXPECT_TRUE(named_note) << rel << ": the link to " << dest << ", which names no note file, was dropped";
        ++by_name;
      }
    }
    const auto& shown = images[rel];
    for (const std::string& src : reading.simple_inline_images) {
      if (src.find('\\') != std::string::npos || src.find('&') != std::string::npos || !is_raster_image(src)) continue;
      const auto path = vault_path(src, folder, "");
      if (!path) continue;
      ++local_images;
      if (attachments.contains(*path)) {
        EXPECT_TRUE(std::ranges::any_of(shown, [&](const auto& row) { return row[1] == *path; }))
            << rel << ": the image " << src << " does not reach its file " << *path;
        continue;
      }
      const bool elsewhere = std::ranges::any_of(shown, [&](const auto& row) {
        return row[2] != "true" && file_name(row[1]) == file_name(*path) && attachments.contains(row[1]);
      });
      const bool missing = std::ranges::any_of(shown, [&](const auto& row) { return row[2] == "true"; });
      EXPECT_TRUE(elsewhere || missing) << rel << ": the image " << src << ", which names no file, was dropped";
      elsewhere ? ++images_elsewhere : ++images_missing;
    }
  }
  if (images_missing > 0) {
    EXPECT_GT(report.missing_attachments + report.ambiguous_attachments, 0u) << "missing images go unreported";
  }
  std::printf("[vault build] %s: %zu notes (%zu refused), md4c note links: %zu to notes, %zu by name, %zu dangling "
              "(report: %llu); images: %zu local, %zu found elsewhere, %zu missing\n",
              tree.name, walk->notes.size(), refused.size(), to_notes, by_name, dangling,
              static_cast<unsigned long long>(report.dangling_links), local_images, images_elsewhere, images_missing);
}

INSTANTIATE_TEST_SUITE_P(Trees, RealMarkdownTrees, ::testing::ValuesIn(trees()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest::vault

/*
 * Turns a path given by the user into a parsed project in a fixed order: settle root and manifest,
 * parse, drop test entities, infer a missing manifest, complete its languages. An empty optional
 * from the declared-roots step means "scan the whole root", while an unexpected value ends the run
 * with a message. Each later step reads what the earlier ones left in the build, so their order
 * matters.
 */
#include "builder/build_entry.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "builder/drop_test_entities.hpp"
#include "builder/shared/build_timing.hpp"
#include "manifest/manifest_lookup.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

namespace fs = std::filesystem;

namespace {

fs::path canonical_or_same(const fs::path& path) {
  // The error code overload does not throw; a path that cannot be resolved, such as a missing one,
  // is compared as it was written.
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

bool lies_within(const fs::path& path, const fs::path& base) { return strip_path_prefix(path, base).has_value(); }

// The declared roots to parse: source roots, then test roots when tests are kept, with every root that lies
// within another kept root (an equal one included) left out. Order: as declared, a root that swallows earlier
// ones taking the place at the end.
std::vector<SourceRoot> outermost_roots(const ProjectManifest& manifest, bool include_tests) {
  std::vector<SourceRoot> declared = manifest.source_roots;
  if (include_tests) declared.insert(declared.end(), manifest.test_roots.begin(), manifest.test_roots.end());
  std::vector<std::pair<fs::path, SourceRoot>> kept;
  for (SourceRoot& root : declared) {
    // The canonical form serves only the comparison, so two spellings of one directory count as
    // equal; the root handed on keeps its declared path.
    fs::path canonical = canonical_or_same(root.path);
    // Tested before the erase below, so of two equal roots the first stays. With `src/app`, `lib`,
    // `src` declared, `src` is not nested, removes `src/app` and is appended, giving `lib`, `src`;
    // with `src`, `src/app` the second is skipped.
    const bool nested = std::ranges::any_of(kept, [&](const auto& k) { return lies_within(canonical, k.first); });
    if (nested) continue;
    std::erase_if(kept, [&](const auto& k) { return lies_within(k.first, canonical); });
    kept.emplace_back(std::move(canonical), std::move(root));
  }
  std::vector<SourceRoot> out;
  for (auto& [canonical, root] : kept) out.push_back(std::move(root));
  return out;
}

void print_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

ParseResult parse_roots(std::span<const fs::path> roots, const fs::path& root_dir, bool verbose,
                        std::optional<std::uint64_t> max_loc_per_file, const SourceParseSetup& setup) {
  const BuildClock::time_point started = BuildClock::now();
  ParseResult result = parse_source_tree(roots, root_dir, verbose, max_loc_per_file, setup);
  if (timing_enabled(verbose)) write_timing("parse", started);
  return result;
}

// Parses the manifest's declared roots; none when it declares none or none of them is a directory.
std::optional<ParseResult> parse_declared_roots(const ProjectManifest& manifest, const fs::path& root_dir,
                                                bool verbose, bool include_tests,
                                                std::optional<std::uint64_t> max_loc_per_file,
                                                const SourceParseSetup& setup) {
  const std::string manifest_line =
      "Manifest: " + manifest.manifest_path + " (" + manifest.build_system.value_or("") + ")";
  // Only source roots count here: a manifest that declares just test roots still leads to a scan
  // of the whole root, even when tests are kept.
  if (manifest.source_roots.empty()) {
    if (verbose) print_line(manifest_line + " \u2014 no source roots declared, scanning whole repo");
    return std::nullopt;
  }
  const std::vector<SourceRoot> roots = outermost_roots(manifest, include_tests);
  if (verbose) {
    std::string listed;
    for (const SourceRoot& root : roots) {
      if (!listed.empty()) listed += ", ";
      listed += display_relative(root.path, root_dir);
    }
    print_line(manifest_line);
    print_line("Source roots: " + listed);
  }
  // A root is a directory or, for a crate target that sits beside its manifest (a build script), one file.
  std::vector<fs::path> walked;
  for (const SourceRoot& root : roots) {
    std::error_code error;
    const fs::file_status status = fs::status(root.path, error);
    // A root that is missing or cannot be examined is skipped without failing the build, though
    // the verbose listing above has already named it.
    if (!error && (fs::is_directory(status) || fs::is_regular_file(status))) walked.push_back(root.path);
  }
  if (walked.empty()) return std::nullopt;
  return parse_roots(walked, root_dir, verbose, max_loc_per_file, setup);
}

ProjectManifest inferred_manifest(std::string name) {
  ProjectManifest manifest;
  manifest.name = std::move(name);
  manifest.manifest_path = "(inferred)";
  return manifest;
}

}  // namespace

void add_detected_languages(ProjectManifest& manifest, std::span<const ParsedFile> files) {
  // The ordered set gives the byte order in which languages outside the table are added.
  std::set<std::string, std::less<>> detected;
  for (const ParsedFile& file : files) {
    if (!file.language.empty()) detected.insert(file.language);
  }
  std::set<std::string, std::less<>> seen(manifest.languages.begin(), manifest.languages.end());
  const auto add = [&](std::string_view language) {
    // The detected test comes first so that a table language no file uses is not entered in
    // `seen`. The insert then succeeds once per language, which rejects those the manifest already
    // lists.
    if (detected.contains(language) && seen.insert(std::string(language)).second) {
      manifest.languages.emplace_back(language);
    }
  };
  for (const LanguageEntry& entry : LANGUAGE_ENTRIES) add(entry.name);
  // This walks the whole set again, but languages added from the table are already in `seen`, so
  // only the others are appended.
  for (const std::string& language : detected) add(language);
}

std::expected<PreparedBuild, std::string> prepare_code_tree(const fs::path& src_dir, bool verbose, bool include_tests,
                                                            std::optional<std::uint64_t> max_loc_per_file,
                                                            const SourceParseSetup& setup) {
  const fs::path root = canonical_or_same(src_dir);
  const BuildClock::time_point discovery_started = BuildClock::now();
  PreparedBuild build;
  std::error_code error;
  const fs::file_status status = fs::status(root, error);
  if (!error && fs::is_regular_file(status)) {
    build.root_dir = root.has_parent_path() ? root.parent_path() : root;
    auto manifest = read_manifest_file(root, build.root_dir);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    // The reader's result has two layers: an error, or a value that may hold no manifest. A file
    // named by the user must be a manifest, so an empty value is an error here, whereas for a
    // directory it is accepted and a manifest is inferred later.
    if (!*manifest) return std::unexpected("Not a recognised manifest file: " + file_name_text(root));
    build.manifest = std::move(*manifest);
  } else if (!error && fs::is_directory(status)) {
    build.root_dir = root;
    auto manifest = load_project_manifest(root);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    build.manifest = std::move(*manifest);
  } else {
    return std::unexpected("Not a file or directory: " + path_text(root));
  }
  if (timing_enabled(verbose)) write_timing("manifest discovery", discovery_started);

  std::optional<ParseResult> parsed;
  if (build.manifest) {
    parsed = parse_declared_roots(*build.manifest, build.root_dir, verbose, include_tests, max_loc_per_file, setup);
  }
  // Reached without a parse when there is no manifest, when it declares no source roots, or when
  // none of the roots kept exists as a file or directory.
  if (!parsed) {
    if (!fs::is_directory(build.root_dir, error)) return std::unexpected("Not a directory: " + path_text(build.root_dir));
    const fs::path whole[] = {build.root_dir};
    parsed = parse_roots(whole, build.root_dir, verbose, max_loc_per_file, setup);
  }
  build.result.merge(std::move(*parsed));
  // Needed even though test roots were not added to the walk, since tests can also lie inside a
  // source root or in a whole-root scan.
  if (!include_tests) drop_test_entities(build.result);

  if (!build.manifest) {
    const std::optional<std::string> name = final_name(build.root_dir);
    // A directory name that is not valid UTF-8 is not used, so the build can be returned without a
    // manifest; callers must check for that.
    if (name && is_valid_utf8(*name)) build.manifest = inferred_manifest(*name);
  }
  // Runs after the test filter, so a language found only in dropped files is not listed, and after
  // the inference, so a made-up manifest gets its languages too.
  if (build.manifest) add_detected_languages(*build.manifest, build.result.files);
  return build;
}

}  // namespace vantrel::ingest

/*
 * Works out which module names an import text may stand for, given the file that holds it, without
 * checking that such modules exist. Each candidate function first tests the scoping rule of the
 * file's language and returns an empty list where it does not apply, so a caller can try them in
 * turn. Longer readings of the import come before shorter ones, so the first known candidate is
 * the most specific. The source roots are gathered once over all files and then passed to the
 * absolute Python reading.
 */
#include "builder/other_edges/import_candidates.hpp"

#include <algorithm>

#include "builder/shared/text_pieces.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::other_edges {

namespace {

// Compares the whole last piece: pkg/__init__.py matches, pkg/my__init__.py does not.
bool is_init_file(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == "__init__.py" || name == "__init__.pyi";
}

bool has_scoped(const ParsedFile& file, ImportRules::Scoped scoped) {
  return import_rules_of(file.language).scoped == scoped;
}

}  // namespace

PythonSourceRoots python_source_roots(std::span<const ParsedFile> files) {
  PythonSourceRoots roots;
  for (const ParsedFile& file : files) {
    if (!has_scoped(file, ImportRules::Scoped::package_dots)) continue;
    const std::vector<std::string_view> pieces = split_all(file.path, "/");
    // Stops before the last piece, the file name, so only directories count. The path
    // a/src/b/src/c.py adds both "a" and "a/src/b".
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      if (pieces[i] == "src") roots.insert(join(std::span(pieces).first(i), "/"));
    }
  }
  return roots;
}

std::vector<std::string> rust_import_candidates(const ParsedFile& file, std::string_view import) {
  if (!has_scoped(file, ImportRules::Scoped::crate_paths)) return {};
  const std::vector<std::string_view> module = split_all(file.module, "::");
  // The number of leading module pieces that form the crate root. The search runs from the end so
  // that the last "src" wins: proj::src::net::tcp gives 2, hence proj::src.
  std::size_t root = 1;
  for (std::size_t i = module.size(); i > 0; --i) {
    if (module[i - 1] == "src") {
      root = i;
      break;
    }
  }
  const std::string_view text = trim(import);
  std::vector<std::string_view> segments;
  const auto append_split = [&](std::string_view rest) {
    for (const std::string_view piece : split_all(rest, "::")) segments.push_back(piece);
  };
  const auto crate_root = [&] { segments.assign(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(root)); };
  if (text.starts_with("crate::")) {
    crate_root();
    append_split(text.substr(7));
  } else if (text == "crate") {
    crate_root();
  } else if (text.starts_with("super::") || text.starts_with("self::") || text == "super" || text == "self") {
    // Starts from the file's own module. In proj::src::net::tcp, super::super::io::File climbs to
    // proj::src and yields proj::src::io::File, proj::src::io and proj::src.
    segments = module;
    std::string_view rest = text;
    const auto up = [&] {
      // Surplus "super" pieces stay at the crate root instead of emptying the path.
      if (segments.size() > root) segments.pop_back();
    };
    while (true) {
      if (rest.starts_with("super::")) {
        rest.remove_prefix(7);
        up();
      } else if (rest == "super") {
        up();
        rest = {};
        break;
      } else if (rest.starts_with("self::")) {
        rest.remove_prefix(6);
        break;
      } else {
        // A bare "self" names the module reached so far, so it must not be appended as a piece.
        if (rest == "self") rest = {};
        break;
      }
    }
    if (!rest.empty()) append_split(rest);
  } else {
    crate_root();
    append_split(text);
  }
  std::vector<std::string> candidates;
  for (std::size_t k = segments.size(); k >= root && k > 0; --k) {
    add_unique(candidates, join(std::span(segments).first(k), "::"));
  }
  return candidates;
}

std::vector<std::string> python_relative_candidates(const ParsedFile& file, std::string_view import) {
  const std::string_view text = trim(import);
  if (!has_scoped(file, ImportRules::Scoped::package_dots) || !text.starts_with('.')) return {};
  // An import of dots alone, such as "..", has no other character, so its whole length is the dot
  // count.
  const std::size_t dots = text.find_first_not_of('.') == std::string_view::npos ? text.size()
                                                                                  : text.find_first_not_of('.');
  std::vector<std::string_view> pieces;
  for (const std::string_view piece : split_all(file.module, ".")) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  const auto drop_last = [&] {
    // The first piece is kept however many dots there are.
    if (pieces.size() > 1) pieces.pop_back();
  };
  // The first dot means the file's own package, which an __init__ module already names; another
  // module drops its own name to reach it. Each further dot climbs one level: in app.net.tcp,
  // "..util" leaves app and gives app.util, then app.
  if (!is_init_file(file.path)) drop_last();
  for (std::size_t i = 1; i < dots; ++i) drop_last();
  const std::size_t anchor = pieces.size();
  for (const std::string_view piece : split_all(text.substr(dots), ".")) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  std::vector<std::string> candidates;
  // The anchor is 0 when the module has no pieces, so k > 0 is what keeps the unsigned counter
  // from wrapping.
  for (std::size_t k = pieces.size(); k >= anchor && k > 0; --k) {
    std::string joined = join(std::span(pieces).first(k), ".");
    if (!joined.empty()) add_unique(candidates, std::move(joined));
  }
  return candidates;
}

std::vector<std::string> python_absolute_candidates(const ParsedFile& file, std::string_view import,
                                                    std::string_view separator, const PythonSourceRoots& roots) {
  const std::string_view text = trim(import);
  if (!has_scoped(file, ImportRules::Scoped::package_dots) || text.empty() || text.starts_with('.')) return {};
  std::vector<std::string_view> path;
  for (const std::string_view piece : split_all(file.path, "/")) {
    if (!piece.empty()) path.push_back(piece);
  }
  if (!path.empty()) {
    std::string_view& last = path.back();
    const std::size_t dot = last.rfind('.');
    // A leading dot is part of the name, not the start of an extension.
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    if (last == "__init__") path.pop_back();
  }
  const std::string path_module = join(path, separator);
  std::string_view prefix;
  if (path_module.empty()) {
    prefix = file.module;
    if (prefix.empty()) return {};
  } else {
    // The module must be a non-empty prefix followed by the path module: proj.app.net.tcp for
    // app/net/tcp.py leaves the prefix proj. Otherwise the bases below could not be built, and the
    // list is empty.
    const std::string ending = std::string(separator) + path_module;
    if (file.module.size() <= ending.size() || !std::string_view(file.module).ends_with(ending)) return {};
    prefix = std::string_view(file.module).substr(0, file.module.size() - ending.size());
  }
  const std::span<const std::string_view> dirs =
      path.empty() ? std::span<const std::string_view>{} : std::span(path).first(path.size() - 1);
  // bases[j] belongs to the first j directories, and the loop over the roots relies on that index.
  // The "src" bases must therefore be appended only after all of these.
  std::vector<std::string> bases{std::string(prefix)};
  for (std::size_t j = 1; j <= dirs.size(); ++j) {
    bases.push_back(std::string(prefix) + std::string(separator) + join(dirs.first(j), separator));
  }
  for (std::size_t j = 0; j <= dirs.size(); ++j) {
    if (roots.contains(join(dirs.first(j), "/"))) {
      bases.push_back(bases[j] + std::string(separator) + "src");
    }
  }
  const std::vector<std::string_view> pieces = split_all(text, separator);
  std::vector<std::string> candidates;
  // Every base is tried with the longer import before any base with a shorter one: with bases proj
  // and proj.app, util.log gives proj.util.log, proj.app.util.log, proj.util, proj.app.util.
  for (std::size_t k = pieces.size(); k >= 1; --k) {
    const std::string tail = join(std::span(pieces).first(k), separator);
    for (const std::string& base : bases) add_unique(candidates, base + std::string(separator) + tail);
  }
  return candidates;
}

}  // namespace vantrel::ingest::other_edges

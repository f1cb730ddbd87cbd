#include "vault/note_ids.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "graph/parallel/parallel_for.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

std::string path_relative_id(const std::string& path) {
  if (path.size() >= 3 && path.ends_with(".md")) return path.substr(0, path.size() - 3);
  return path;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace

ResolvedNotes resolve_vault_note_ids(std::span<const NoteFile> files, const VaultConfig& config,
                                     const VaultPatterns& patterns, unsigned threads) {
  std::vector<NoteResult> results(files.size(), NoteResult{NoNote{}});
  tessel::graph::parallel::for_each_index_parallel(files.size(), threads, [&](std::size_t i) {
    // Nothing may leave a pool thread: an allocation failure costs that note alone and is reported.
    try {
      results[i] = parse_note(files[i], config, patterns);
    } catch (const std::exception& error) {
      results[i] = "reading " + files[i].abs_path.string() + ": " + error.what();
    }
  });
  ResolvedNotes resolved;
  std::vector<std::string> unreadable;
  // The notes in id order, those of one id in file order: the order is sorted, and each record moved once.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::holds_alternative<ParsedNote>(results[i])) {
      order.push_back(i);
    } else if (auto* error = std::get_if<std::string>(&results[i])) {
      unreadable.push_back(files[i].rel_path + ": " + *error);
    }
  }
  std::ranges::stable_sort(order, {}, [&](std::size_t i) -> const std::string& { return std::get<ParsedNote>(results[i]).id; });
  resolved.notes.reserve(order.size());
  for (const std::size_t i : order) resolved.notes.push_back(std::move(std::get<ParsedNote>(results[i])));
  auto& notes = resolved.notes;
  if (config.ids_from_front_matter) {
    for (int pass = 0; pass < 3; ++pass) {
      std::map<std::string, std::vector<std::size_t>> groups;
      for (std::size_t i = 0; i < notes.size(); ++i) groups[notes[i].id].push_back(i);
      bool collided = false;
      for (const auto& [id, members] : groups) {
        if (members.size() < 2) continue;
        collided = true;
        std::vector<std::string> paths;
        for (std::size_t index : members) paths.push_back(notes[index].path);
        resolved.errors.push_back("id collision: " + std::to_string(members.size()) + " notes resolve to id `" + id +
                                  "` (" + joined(paths) + "); each falls back to its path-relative id");
        for (std::size_t index : members) notes[index].id = path_relative_id(notes[index].path);
      }
      if (!collided) break;
    }
    std::map<std::string, std::map<std::string, std::string>> by_lower;
    for (const ParsedNote& note : notes) by_lower[lower_unicode(note.id)].emplace(note.id, note.path);
    for (const auto& [lower, ids] : by_lower) {
      if (ids.size() < 2) continue;
      std::vector<std::string> entries;
      for (const auto& [id, path] : ids) entries.push_back("`" + id + "` (" + path + ")");
      resolved.warnings.push_back("case-insensitive id collision: " + joined(entries));
    }
  }
  for (const ParsedNote& note : notes) {
    for (const std::string& error : note.errors) resolved.errors.push_back(note.path + ": " + error);
  }
  resolved.errors.insert(resolved.errors.end(), unreadable.begin(), unreadable.end());
  for (const ParsedNote& note : notes) {
    for (const std::string& warning : note.warnings) resolved.warnings.push_back(note.path + ": " + warning);
  }
  std::map<std::string, std::pair<std::size_t, std::string>> hub_keys;
  for (const ParsedNote& note : notes) {
    for (const std::string& key : note.hub_link_keys) {
      auto [entry, inserted] = hub_keys.try_emplace(key, 0, note.path);
      ++entry->second.first;
    }
  }
  for (const auto& [key, count_first] : hub_keys) {
    resolved.warnings.push_back("hub key `" + key + "` holds wikilinks in " + std::to_string(count_first.first) +
                                " note(s) (first: " + count_first.second +
                                "); the typed-edge rule wins and they join no hub");
  }
  return resolved;
}

}  // namespace vantrel::ingest::vault

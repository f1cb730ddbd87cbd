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
  if (config.stem_ids) {
    // Notes of one id are runs of the notes ordered by id, those of a run in note order; the notes are in id
    // order until a collision moves some of them to their path ids.
    std::vector<std::size_t> by_id(notes.size());
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t i = 0; i < by_id.size(); ++i) by_id[i] = i;
      if (pass > 0) std::ranges::stable_sort(by_id, {}, [&](std::size_t i) -> const std::string& { return notes[i].id; });
      std::vector<std::vector<std::size_t>> groups;
      for (std::size_t first = 0; first < by_id.size();) {
        std::size_t end = first + 1;
        while (end < by_id.size() && notes[by_id[end]].id == notes[by_id[first]].id) ++end;
        if (end - first > 1) groups.emplace_back(by_id.begin() + static_cast<std::ptrdiff_t>(first),
                                                 by_id.begin() + static_cast<std::ptrdiff_t>(end));
        first = end;
      }
      for (const std::vector<std::size_t>& members : groups) {
        std::vector<std::string> paths;
        for (std::size_t index : members) paths.push_back(notes[index].path);
        resolved.errors.push_back("id collision: " + std::to_string(members.size()) + " notes resolve to id `" +
                                  notes[members.front()].id + "` (" + joined(paths) +
                                  "); each falls back to its path-relative id");
        for (std::size_t index : members) notes[index].id = path_relative_id(notes[index].path);
      }
      if (groups.empty()) break;
    }
    // Ids that differ in case alone: runs of the notes ordered by lower-cased id, then id; a run that holds
    // two ids or more is named, each id once with the path of its first note.
    std::vector<std::string> lower(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) lower[i] = lower_unicode(notes[i].id);
    for (std::size_t i = 0; i < by_id.size(); ++i) by_id[i] = i;
    std::ranges::stable_sort(by_id, [&](std::size_t a, std::size_t b) {
      if (const int order = lower[a].compare(lower[b]); order != 0) return order < 0;
      return notes[a].id < notes[b].id;
    });
    for (std::size_t first = 0; first < by_id.size();) {
      std::size_t end = first + 1;
      while (end < by_id.size() && lower[by_id[end]] == lower[by_id[first]]) ++end;
      std::vector<std::string> entries;
      for (std::size_t k = first; k < end; ++k) {
        const ParsedNote& note = notes[by_id[k]];
        if (k > first && note.id == notes[by_id[k - 1]].id) continue;
        entries.push_back("`" + note.id + "` (" + note.path + ")");
      }
      if (entries.size() >= 2) resolved.warnings.push_back("case-insensitive id collision: " + joined(entries));
      first = end;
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

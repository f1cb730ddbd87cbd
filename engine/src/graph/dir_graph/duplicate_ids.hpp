#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::graph::dir_graph {

// (node type, message) pairs in the order raised.
using DuplicateIdWarnings = std::vector<std::pair<std::string, std::string>>;
// The content of a thread's collector slot: nothing (warnings go to standard error) or a collector.
using DuplicateIdCollector = std::optional<DuplicateIdWarnings>;

// "<n> duplicate id(s) on type '<type>' — ..." for n surplus rows.
std::string duplicate_id_message(std::uint64_t surplus, std::string_view node_type);

// Raises the warning when a node type holds fewer distinct ids than rows: into the thread's collector when
// one is installed (an identical message is kept once), else onto standard error, where the first five such
// warnings of the process are printed, the sixth prints one suppression line and later ones print nothing.
void warn_duplicate_ids(std::string_view node_type, std::uint64_t rows, std::uint64_t distinct);

// Installs an empty collector in this thread's slot and answers what the slot held before.
DuplicateIdCollector install_duplicate_id_collector();
// Moves the collected pairs out of the slot, leaving it empty.
DuplicateIdWarnings take_duplicate_id_warnings();
// Puts the kept content back, dropping what the slot holds.
void restore_duplicate_id_collector(DuplicateIdCollector kept);

// The scope of one statement: installs a collector and restores the previous content when it ends, also
// when the statement fails or unwinds, so nested statements collect their own warnings.
class DuplicateIdCollectorScope {
 public:
  DuplicateIdCollectorScope() : kept_(install_duplicate_id_collector()) {}
  ~DuplicateIdCollectorScope() { restore_duplicate_id_collector(std::move(kept_)); }
  DuplicateIdCollectorScope(const DuplicateIdCollectorScope&) = delete;
  DuplicateIdCollectorScope& operator=(const DuplicateIdCollectorScope&) = delete;

 private:
  DuplicateIdCollector kept_;
};

}  // namespace tessel::graph::dir_graph

#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::graph::dir_graph {

// (node type, message) pairs in the order raised.
using DuplicateIdWarnings = std::vector<std::pair<std::string, std::string>>;

// The duplicate-id warnings one statement raised, for its result. The statement owns it and passes it to the
// index builds and writes it causes, which may run on the query pool's threads while the statement matches in
// parallel: adding takes a lock. A nested statement owns one of its own.
class DuplicateIdCollector {
 public:
  // An identical message is kept once.
  void add(std::string_view node_type, std::string message);
  // Moves the collected pairs out, leaving the collector empty.
  DuplicateIdWarnings take();

 private:
  std::mutex mutex_;
  DuplicateIdWarnings warnings_;
};

// "<n> duplicate id(s) on type '<type>' — ..." for n surplus rows.
std::string duplicate_id_message(std::uint64_t surplus, std::string_view node_type);

// Raises the warning when a node type holds fewer distinct ids than rows: into the collector when one is given,
// else onto standard error, where the first five such warnings of the process are printed, the sixth prints one
// suppression line and later ones print nothing.
void warn_duplicate_ids(DuplicateIdCollector* collector, std::string_view node_type, std::uint64_t rows,
                        std::uint64_t distinct);

}  // namespace tessel::graph::dir_graph

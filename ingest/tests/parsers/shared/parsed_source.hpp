#pragma once

// A source parsed by one grammar for tests of the syntax helpers.

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/shared/thread_parser.hpp"

namespace vantrel::ingest::testing {

// A parsed source whose tree lives as long as the object.
struct ParsedSource {
  ParsedSource(Grammar grammar, std::string text) : source(std::move(text)) {
    tree.reset(ts_parser_parse_string(thread_parser(grammar), nullptr, source.data(),
                                      static_cast<std::uint32_t>(source.size())));
  }
  TSNode root() const { return ts_tree_root_node(tree.get()); }

  // The first node of `kind` in pre-order.
  TSNode find(std::string_view kind) const {
    std::vector<TSNode> pending = {root()};
    while (!pending.empty()) {
      TSNode node = pending.back();
      pending.pop_back();
      if (kind == ts_node_type(node)) return node;
      for (std::uint32_t i = ts_node_child_count(node); i-- > 0;) pending.push_back(ts_node_child(node, i));
    }
    ADD_FAILURE() << "no " << kind;
    return root();
  }

  std::string source;
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree{nullptr, ts_tree_delete};
};

}  // namespace vantrel::ingest::testing

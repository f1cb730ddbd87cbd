#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::go {

// A name a function body binds: visible from byte `from` (the end of its declaration, so `x := x.f()` still
// reads the outer x) to byte `to` (the end of the block or statement that scopes it).
struct GoLocal {
  std::string name;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::string type;  // the named type the declaration states or shows; empty when unknown
};

// The names bound inside one function declaration, its parameters, receiver and named results included.
class GoScope {
 public:
  // "_" binds nothing and is ignored.
  void declare(std::string_view name, std::uint32_t from, std::uint32_t to, std::string type);
  // The binding of `name` that a use at byte `at` sees: of those visible there, the one declared last, which
  // is the innermost since scopes nest. Null when the name is not bound in the function.
  const GoLocal* find(std::string_view name, std::uint32_t at) const;

 private:
  std::vector<GoLocal> locals_;
};

// Whether a node of `kind` scopes the names declared inside it: a block, a function literal, an if, for,
// switch or select statement, a case clause, a function or method declaration. A name declared at a node is
// visible to the end of the nearest such node above it.
bool go_scopes_names(TSSymbol kind);

}  // namespace vantrel::ingest::go

#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::rust {

// The names that Rust code outside every function writes where it may call or hand on a function: the value of
// a const or static item (`static VTABLE: RawWakerVTable = RawWakerVTable::new(clone_waker, ...)`) and the
// arguments of a macro call in parentheses or brackets among the items (`assert_fn!(AsyncReadExt::read_u8(..))`)
// and the expansions of a macro definition's rules (`macro_rules! trace { .. => { Header::tracing_id(..) } }`).
// No function record holds such code, so no call site records what it uses. A braced macro call's body is read
// as items, as the items around it are (nested calls up to kMaxMacroDepth), and a function's body has its own
// call sites. Sorted, each once.
std::vector<std::string> rust_names_outside_functions(TSNode root, std::string_view source);

}  // namespace vantrel::ingest::rust

#include "builder/load/node_frames.hpp"

#include <algorithm>
#include <optional>

#include "builder/load/written_names.hpp"
#include "graph/parallel/available_parallelism.hpp"

namespace vantrel::ingest::load {

namespace {

// The string hints appended after the fixed columns, each only when some record holds a string under its key.
constexpr std::string_view kStringHints[] = {"symbol_kind", "role_hint", "wrapped_by", "parent_scope"};

}  // namespace

NodeTablePlan function_node_table(std::span<const ParsedFunction> functions, const FileFacts& files,
                                  std::span<const ParsedFile> parsed) {
  using F = ParsedFunction;
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", functions, &F::qualified_name);
  f.text("module", functions, [&](const F& r) { return files.module_of(r.file_path); });
  f.text("name", functions, &F::name);
  f.text("visibility", functions, &F::visibility);
  f.boolean("is_async", functions, &F::is_async);
  f.boolean("is_method", functions, &F::is_method);
  f.text("signature", functions, &F::signature);
  f.text("file_path", functions, &F::file_path);
  f.integer("line_number", functions, [](const F& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", functions, [](const F& r) { return widen(r.end_line); });
  f.text("docstring", functions, &F::docstring);
  f.text("return_type", functions, &F::return_type);
  f.text("type_parameters", functions, &F::type_parameters);
  f.text("decorators", functions, [](const F& r) { return joined(r.decorators, ","); });
  f.boolean("is_test", functions,
            [&](const F& r) { return extra_flag(r.extra, "is_test") || files.test_of(r.file_path); });
  f.boolean("is_benchmark", functions, [](const F& r) { return is_benchmark_path(r.file_path); });
  f.boolean("is_external", functions, [](const F&) { return false; });
  for (const std::string_view flag : {"is_pymethod", "is_pymodule", "is_ffi"}) {
    f.boolean(flag, functions, [flag](const F& r) { return extra_flag(r.extra, flag); });
  }
  f.text("ffi_kind", functions, [](const F& r) { return extra_string(r.extra, "ffi_kind"); });
  for (const std::string_view flag :
       {"is_static", "is_abstract", "is_property", "is_classmethod", "is_constructor", "is_factory", "flutter_build"}) {
    f.boolean(flag, functions, [flag](const F& r) { return extra_flag(r.extra, flag); });
  }
  f.text("accessor", functions, [](const F& r) { return extra_string(r.extra, "accessor"); });
  f.integer("branch_count", functions, [](const F& r) { return widen(r.branch_count); });
  f.integer("param_count", functions, [](const F& r) { return widen(r.param_count); });
  f.integer("max_nesting", functions, [](const F& r) { return widen(r.max_nesting); });
  f.boolean("is_recursive", functions, [](const F& r) { return r.is_recursive.value_or(false); });
  f.written_text("parameters", functions, [](const F& r) { return parameters_json(r.parameters); });

  // Any value under "nesting_depth" makes the column, even when no value reads as an integer.
  for (const F& r : functions) {
    if (r.extra.contains("nesting_depth")) {
      f.integer("nesting_depth", functions, [](const F& x) { return extra_int(x.extra, "nesting_depth"); });
      break;
    }
  }
  for (const std::string_view hint : kStringHints) {
    for (const F& r : functions) {
      if (extra_string(r.extra, hint)) {
        f.text(hint, functions, [hint](const F& x) { return extra_string(x.extra, hint); });
        break;
      }
    }
  }
  // Made only when some function's name is written by another's call or reference, and true only there. The
  // lookup of written names is the costliest part of the plan, so it is built with the columns, beside the
  // others (and itself on several threads), and the column's cell function owns it.
  f.boolean_if_decided("called_by_name", functions, [functions, parsed] {
    WrittenNames names(functions, parsed, tessel::graph::parallel::available_parallelism());
    auto cell = [written = std::move(names)](const F& r) -> std::optional<bool> {
      if (written.written_for(r)) return true;
      return std::nullopt;  // absent, as other marks a function does not carry
    };
    const bool any = std::any_of(functions.begin(), functions.end(), [&](const F& r) { return cell(r).has_value(); });
    return any ? std::optional(std::move(cell)) : std::nullopt;
  });
  return std::move(f).finish();
}

}  // namespace vantrel::ingest::load

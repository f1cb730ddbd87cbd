#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <filesystem>
#include <optional>

#include "graph/engine/graphs.hpp"

namespace vantrel::py {

// Hands a built graph to Python: saves it to `save_to` (or to a hand-off file removed afterwards) and
// returns what the `tessel` package's `load` makes of that file. Called with the interpreter lock held; a
// new reference, or null with the Python exception set.
PyObject* finish_python_build(tessel::graph::engine::Graph graph,
                              const std::optional<std::filesystem::path>& save_to, bool embed_skills);

// `tessel.load(path)`; RuntimeError with an install hint when `tessel` cannot be imported.
PyObject* load_graph_object(const std::string& path);

}  // namespace vantrel::py

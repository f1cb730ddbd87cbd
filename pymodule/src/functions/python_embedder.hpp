#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "graph/engine/embedder.hpp"

// A text embedder written in Python, registered with an engine for the length of one call: an object with a
// `dimension` (an int, or a method returning one) and an `embed(texts)` method returning one sequence of
// numbers per text, and optionally `load()`, `release()` and a `model_name` string. It is called from the
// thread that runs the statement, which takes the interpreter lock for each call.
namespace vantrel::py {

// The holder for `model`, or nullptr with a TypeError set when it lacks `dimension` or a callable `embed`.
// Called with the interpreter lock held.
std::shared_ptr<tessel::graph::engine::EmbedderHolder> python_embedder_holder(PyObject* model);

// What a graph MCP server started from Python calls to construct the embedder its manifest names:
// `host(settings)` with the block's JSON text, under the interpreter lock; the answer must be an object of the
// kind above. Its errors: the exception the host raised as "<type>: <message>", or what the answer lacks.
// Called with the interpreter lock held; the constructor may be called and dropped on any thread.
tessel::graph::engine::EmbedderConstructor python_embedder_constructor(PyObject* host);

}  // namespace vantrel::py

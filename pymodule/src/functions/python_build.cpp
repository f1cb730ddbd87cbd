#include "functions/python_build.hpp"

#include <string>

#include "binding/boundary.hpp"
#include "binding/python_ref.hpp"
#include "functions/handoff_file.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "text/utf8.hpp"

namespace vantrel::py {

namespace {

PyObject* save_and_load(tessel::graph::engine::Graph& graph, const std::string& path,
                        const tessel::graph::engine::SaveOptions& options = {}) {
  auto saved = tessel::graph::engine::save_graph(graph, std::filesystem::path(path), options);
  if (!saved) {
    raise_runtime_error(saved.error());
    return nullptr;
  }
  return load_graph_object(path);
}

}  // namespace

PyObject* load_graph_object(const std::string& path) {
  PythonRef name(PyUnicode_FromString("tessel"));
  if (!name) return nullptr;
  PythonRef module(PyImport_Import(name.get()));
  // An interrupt or an exit asked for during the import is the caller's, not a fault of the package.
  if (!module && !PyErr_ExceptionMatches(PyExc_Exception)) return nullptr;
  if (!module) {
    raise_runtime_error("vantrel.build() returns a tessel.KnowledgeGraph, but importing `tessel` failed (" +
                        describe_pending_exception() + "). Install it: `pip install 'tessel>=0.20.0,<0.21'`.");
    return nullptr;
  }
  PythonRef load(PyObject_GetAttrString(module.get(), "load"));
  if (!load) return nullptr;
  PythonRef argument(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "strict"));
  if (!argument) return nullptr;
  return PyObject_CallOneArg(load.get(), argument.get());
}

PyObject* finish_python_build(tessel::graph::engine::Graph graph,
                              const std::optional<std::filesystem::path>& save_to, bool embed_skills) {
  if (embed_skills) {
    tessel::graph::engine::Engine engine;
    if (auto embedded = tessel::graph::recipes::embed_code_review_skill(engine, graph); !embedded) {
      raise_runtime_error("could not embed the code-review skill: " + embedded.error().message());
      return nullptr;
    }
  }
  if (save_to) return save_and_load(graph, tessel::text::utf8_lossy(save_to->native()));
  auto handoff = HandoffFile::create();
  if (!handoff) {
    raise_runtime_error("temp file for handoff: " + handoff.error());
    return nullptr;
  }
  // The save replaces the hand-off file with a new one; it must stay owner-only like the file it replaces,
  // since it sits in a shared temporary directory. It goes when `handoff` does, after the load returned or
  // the save failed.
  tessel::graph::engine::SaveOptions options;
  options.create_mode = 0600;
  return save_and_load(graph, tessel::text::utf8_lossy(handoff->path().native()), options);
}

}  // namespace vantrel::py

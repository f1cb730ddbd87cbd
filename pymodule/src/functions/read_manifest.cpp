/*
 * Loads the project manifest and copies its fields into a new Python dict. The small converters
 * each return a new reference, or null with an exception set, and manifest_dict() gathers their
 * results and checks them together.
 */
#include "functions/read_manifest.hpp"

#include "binding/boundary.hpp"
#include "binding/bound_call.hpp"
#include "binding/python_ref.hpp"
#include "manifest/manifest_lookup.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::py {
namespace {

using ingest::ProjectManifest;
using ingest::SourceRoot;

PyObject* text_object(const std::string& text) {
  // Decoding is strict: bytes that are not valid UTF-8 give null with a UnicodeDecodeError set.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* optional_text_object(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return text_object(*text);
}

PyObject* text_list_object(const std::vector<std::string>& texts) {
  PythonRef list(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = text_object(texts[i]);
    // Returning early is fine with a half-filled list, because its remaining slots are null and
    // `list` frees the items already stored.
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* root_paths_object(const std::vector<SourceRoot>& roots) {
  std::vector<std::string> paths;
  paths.reserve(roots.size());
  for (const SourceRoot& root : roots) paths.push_back(ingest::path_text(root.path));
  return text_list_object(paths);
}

// The eleven keys, in this order; dependencies and extras are not exposed.
PyObject* manifest_dict(const ProjectManifest& manifest) {
  PythonRef dict(PyDict_New());
  if (!dict) return nullptr;
  // All the values are created before the first check, so the array may hold nulls beside
  // references that still need an owner.
  const std::pair<const char*, PyObject*> entries[] = {
      {"name", text_object(manifest.name)},
      {"version", optional_text_object(manifest.version)},
      {"description", optional_text_object(manifest.description)},
      {"languages", text_list_object(manifest.languages)},
      {"authors", text_list_object(manifest.authors)},
      {"license", optional_text_object(manifest.license)},
      {"repository_url", optional_text_object(manifest.repository_url)},
      {"manifest_path", text_object(manifest.manifest_path)},
      {"build_system", optional_text_object(manifest.build_system)},
      {"source_roots", root_paths_object(manifest.source_roots)},
      {"test_roots", root_paths_object(manifest.test_roots)},
  };
  bool failed = false;
  // The loop runs to the end even after a failure, since wrapping each value in `owned` is what
  // releases it. The dict takes its own reference on insertion. If the third value is null, the
  // first two are freed with the dict and the other eight are released without being inserted.
  for (const auto& [key, value] : entries) {
    PythonRef owned(value);
    if (failed || !owned || PyDict_SetItemString(dict.get(), key, owned.get()) < 0) failed = true;
  }
  return failed ? nullptr : dict.release();
}

}  // namespace

const char kReadManifestDoc[] =
    "read_manifest(project_root)\n--\n\n"
    "Read a project manifest and return a dict of project metadata, or `None`\n"
    "if no recognised manifest is found at `project_root`.";

PyObject* read_manifest(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<1>(kReadManifestSignature, args, nargs, kwnames, [](const auto& values) -> PyObject* {
    const auto found = ingest::load_project_manifest(std::get<std::filesystem::path>(values[0]));
    if (!found) {
      raise_runtime_error(found.error());
      return nullptr;
    }
    // The outer layer tells whether loading failed, the inner one whether there was a manifest to
    // load. Only the first case raises.
    if (!*found) Py_RETURN_NONE;
    return manifest_dict(**found);
  });
}

}  // namespace vantrel::py

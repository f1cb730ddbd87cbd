/*
 * Binds the single path argument, looks its language up in the parser registry and turns the
 * optional answer into a Python string or None.
 */
#include "functions/language_for_path.hpp"

#include "binding/bound_call.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::py {

const char kLanguageForPathDoc[] =
    "language_for_path(path)\n--\n\n"
    "Map a file path to its vantrel language identifier, or `None` if no parser\n"
    "handles the file.";

PyObject* language_for_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<1>(kLanguageForPathSignature, args, nargs, kwnames, [](const auto& values) -> PyObject* {
    const std::optional<std::string_view> language = ingest::language_of_path(std::get<std::string>(values[0]));
    if (!language) Py_RETURN_NONE;
    // A string_view need not end in a NUL, so the length is passed explicitly.
    return PyUnicode_FromStringAndSize(language->data(), static_cast<Py_ssize_t>(language->size()));
  });
}

}  // namespace vantrel::py

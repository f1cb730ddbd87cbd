/*
 * Turns one Python object into the ArgumentValue alternative that its kind asks for.
 * convert_argument picks the converter; each one either fills `out` and returns true, or returns
 * false with a Python exception set and `out` untouched. Temporary Python objects sit in
 * PythonRef, so the early returns release them.
 */
#include "binding/convert_argument.hpp"

#include <cstring>
#include <string_view>

#include "binding/python_ref.hpp"

namespace vantrel::py {
namespace {

bool type_error(const char* expected, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "expected %s, not %.200s", expected, Py_TYPE(value)->tp_name);
  return false;
}

bool convert_text(PyObject* value, std::string& out) {
  if (!PyUnicode_Check(value)) return type_error("str", value);
  Py_ssize_t size = 0;
  const char* bytes = PyUnicode_AsUTF8AndSize(value, &size);  // UnicodeEncodeError for lone surrogates
  if (bytes == nullptr) return false;
  // The buffer belongs to `value`, hence the copy. Passing the size keeps text after an embedded
  // NUL, which plain text allows.
  out.assign(bytes, static_cast<std::size_t>(size));
  return true;
}

// A path handed to the system ends at its first NUL byte, so a path holding one would name a shorter path.
// Refused with the wording of the os functions.
bool refuse_embedded_null(std::string_view bytes) {
  if (bytes.find('\0') == std::string_view::npos) return true;
  PyErr_SetString(PyExc_ValueError, "embedded null byte");
  return false;
}

bool convert_path(PyObject* value, ArgumentValue& out) {
  PythonRef fspath(PyOS_FSPath(value));
  if (!fspath) return false;
  // PyOS_FSPath also lets bytes through, so a bytes path is refused here.
  if (!PyUnicode_Check(fspath.get())) {
    PyErr_Format(PyExc_TypeError, "expected str or os.PathLike object returning str, not %.200s",
                 Py_TYPE(fspath.get())->tp_name);
    return false;
  }
  // The file-system encoding with surrogateescape keeps names that are not valid UTF-8, as os.fsencode does.
  PythonRef encoded(PyUnicode_EncodeFSDefault(fspath.get()));
  if (!encoded) return false;
  const std::string_view bytes(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
  if (!refuse_embedded_null(bytes)) return false;
  out = std::filesystem::path(std::string(bytes));
  return true;
}

// numpy's boolean scalar, recognised by its type without importing numpy.
bool is_numpy_bool(PyObject* value) {
  // numpy releases have used both spellings for this type.
  const char* name = Py_TYPE(value)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

bool convert_flag(PyObject* value, ArgumentValue& out) {
  // The type is checked first because PyObject_IsTrue takes any object: without this, 1 or "no"
  // would count as True.
  if (!PyBool_Check(value) && !is_numpy_bool(value)) return type_error("bool", value);
  const int truth = PyObject_IsTrue(value);
  if (truth < 0) return false;
  out = truth == 1;
  return true;
}

bool convert_count(PyObject* value, ArgumentValue& out) {
  // Accepts whatever has __index__, so True becomes 1, while 2.0 is a TypeError.
  PythonRef index(PyNumber_Index(value));
  if (!index) return false;
  const unsigned long long count = PyLong_AsUnsignedLongLong(index.get());  // OverflowError out of range
  // The error value equals the largest valid count, so only a pending exception tells them apart:
  // 2**64-1 is accepted, -1 is not.
  if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = static_cast<std::uint64_t>(count);
  return true;
}

// False has two meanings: not a sequence, or the lookup of the abstract class failed and left its
// exception set. An isinstance check that raises is cleared and counts as not a sequence.
bool is_sequence(PyObject* value) {
  if (PySequence_Check(value)) return true;
  PythonRef abc(PyImport_ImportModule("collections.abc"));
  if (!abc) return false;
  PythonRef sequence(PyObject_GetAttrString(abc.get(), "Sequence"));
  if (!sequence) return false;
  const int is = PyObject_IsInstance(value, sequence.get());
  if (is < 0) PyErr_Clear();
  return is == 1;
}

bool convert_text_list(PyObject* value, ArgumentValue& out) {
  // A str is itself a sequence of str: "abc" would otherwise become "a", "b", "c".
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "expected a sequence of str, not a str");
    return false;
  }
  if (!is_sequence(value)) {
    // Keeps a failed import's exception from being replaced by the TypeError below.
    if (PyErr_Occurred()) return false;
    return type_error("a sequence of str", value);
  }
  PythonRef iterator(PyObject_GetIter(value));
  if (!iterator) return false;
  std::vector<std::string> texts;
  while (PythonRef item{PyIter_Next(iterator.get())}) {
    std::string text;
    if (!convert_text(item.get(), text)) return false;
    texts.push_back(std::move(text));
  }
  // PyIter_Next returns null both at the end and on an error; only the pending exception shows
  // that iteration broke off, and then the partial list is discarded.
  if (PyErr_Occurred()) return false;
  out = std::move(texts);
  return true;
}

}  // namespace

bool convert_argument(PyObject* value, ArgumentKind kind, ArgumentValue& out) {
  switch (kind) {
    case ArgumentKind::path: return convert_path(value, out);
    case ArgumentKind::text: {
      std::string text;
      if (!convert_text(value, text)) return false;
      out = std::move(text);
      return true;
    }
    case ArgumentKind::path_text: {
      std::string text;
      if (!convert_text(value, text) || !refuse_embedded_null(text)) return false;
      out = std::move(text);
      return true;
    }
    case ArgumentKind::flag: return convert_flag(value, out);
    case ArgumentKind::count: return convert_count(value, out);
    case ArgumentKind::text_list: return convert_text_list(value, out);
    case ArgumentKind::object:
      out = BorrowedObject{value};
      return true;
  }
  // Each enumerator returns inside the switch, so only a value outside the enum gets here.
  PyErr_SetString(PyExc_SystemError, "internal error: entered unreachable code");
  return false;
}

}  // namespace vantrel::py

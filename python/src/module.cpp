// vprf._core: the library's fits, densities, grid files, runs, real-data
// readers, working-directory preparation and field, for Python. Arguments
// arrive already broadcast, converted and flattened by the pure Python
// layer (the modules of vprf/); the bindings, one file per concept, copy
// them into the library's records, release the interpreter lock while the
// library works and hand back numpy arrays.
#include <Python.h>

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <vprf/errors.hpp>

#include "bind_common.hpp"

#ifndef VPRF_VERSION
#define VPRF_VERSION ""
#endif

namespace {

namespace py = pybind11;

// Raises `type` with a message that may hold file names in any bytes: they
// are decoded as the file system's names are (undecodable bytes kept as
// surrogate escapes), never refused.
void raiseWithMessage(PyObject* type, const char* message) {
  PyObject* text = PyUnicode_DecodeFSDefault(message);
  if (text == nullptr) return;  // the decoding's own error stands
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Compiled core of the vprf package; use the functions of vprf itself.";

  static py::exception<vprf::InputError> inputError(m, "InputError", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const vprf::Error& e) {
      // Every input and output fault of the library, with its diagnostic.
      raiseWithMessage(inputError.ptr(), e.what());
    }
  });
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::filesystem::filesystem_error& e) {
      const std::string text = std::string(e.code().message()) + ": '" + e.path1().string() + "'";
      raiseWithMessage(e.code() == std::errc::no_such_file_or_directory ? PyExc_FileNotFoundError : PyExc_OSError,
                       text.c_str());
    }
  });

  vprf::python::bindFit(m);
  vprf::python::bindProfile(m);
  vprf::python::bindGrid(m);
  vprf::python::bindRuns(m);
  vprf::python::bindRealData(m);
  vprf::python::bindPrep(m);
  vprf::python::bindField(m);
  vprf::python::bindOrbits(m);
  vprf::python::bindTimes(m);
  m.attr("version") = std::string(VPRF_VERSION);
}

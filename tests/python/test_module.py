import importlib
import subprocess
import sys

from conftest import PYTHON_TREE


def extension_path():
    found = sorted((PYTHON_TREE / "vantrel").glob("vantrel.cpython-*.so"))
    assert found, f"no extension module under {PYTHON_TREE / 'vantrel'}"
    return found[0]


def test_package_reexports_the_extension():
    import vantrel
    import vantrel.vantrel as native

    assert vantrel.__version__ == "0.2.31"
    assert native.__version__ == "0.2.31"
    assert native.__all__[0] == "__version__"
    assert vantrel.__all__ == native.__all__
    for name in native.__all__:
        assert getattr(vantrel, name) is getattr(native, name)


def test_module_is_multi_phase_and_stateless():
    import vantrel.vantrel as native

    spec = importlib.util.find_spec("vantrel.vantrel")
    # Multi-phase initialisation lets the same extension create a second, independent module object.
    second = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(second)
    assert second is not native
    assert second.__all__ == native.__all__
    assert second.__all__ is not native.__all__
    assert "`vantrel.vantrel`" in native.__doc__


def test_only_pyinit_is_exported():
    out = subprocess.run(
        ["nm", "-D", "--defined-only", str(extension_path())], capture_output=True, text=True, check=True
    ).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert symbols == ["PyInit_vantrel"]


def run_with_package(code):
    return subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, check=True,
        env={"PYTHONPATH": str(PYTHON_TREE)},
    ).stdout.strip()


def test_import_starts_no_thread():
    assert run_with_package("import threading, vantrel; print(threading.active_count())") == "1"
    # The interpreter's own view misses native threads; the kernel's task list does not.
    assert run_with_package("import os, vantrel; print(len(os.listdir('/proc/self/task')))") == "1"

"""Packs the native extension into the wheel (pyproject.toml holds everything else).

The extension is built by the project's own CMake build, never by setuptools' compiler driver, so that the wheel
carries exactly what `make` builds and tests. The CMake build directory is `build/` of this checkout, the one
`make` uses, or the directory `VANTREL_BUILD_DIR` names (a relative name is taken from the checkout, where the
build runs); a directory not yet configured is configured as `make configure` does it, after `scripts/setup` has
installed what the build needs.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.errors import ExecError, FileError

SOURCE = pathlib.Path(__file__).resolve().parent


def cmake_build_dir():
    chosen = os.environ.get("VANTREL_BUILD_DIR")
    return (SOURCE / chosen).resolve() if chosen else SOURCE / "build"


def build_environment():
    """The compiler cache settings the Makefile gives its builds, so that a package build of this checkout reuses
    what `make` compiled (and a clone elsewhere what this one did)."""
    env = dict(os.environ)
    env["CCACHE_BASEDIR"] = str(SOURCE)
    env["CCACHE_NOHASHDIR"] = "true"
    return env


def run(command):
    try:
        subprocess.run(command, cwd=SOURCE, env=build_environment(), check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        raise ExecError(f"{' '.join(command)} failed: {error}") from error


def configured_source(build_dir):
    """The source tree a configured build directory was made from (CMAKE_HOME_DIRECTORY in its cache)."""
    with open(build_dir / "CMakeCache.txt", encoding="utf-8", errors="replace") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return pathlib.Path(line.split("=", 1)[1].strip())
    return None


def refuse_foreign_build_dir(build_dir):
    """A build directory configured from another checkout holds that checkout's extension: packing it would ship
    code these sources did not make."""
    source = configured_source(build_dir)
    if source is None or not source.exists() or not source.samefile(SOURCE):
        raise FileError(
            f"{build_dir} was configured from {source or 'an unknown source tree'}, not from {SOURCE}; "
            "set VANTREL_BUILD_DIR to a directory of this checkout"
        )


class CMakeExtension(Extension):
    """An extension module that a CMake target builds; it has no sources of setuptools' own."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        build_dir = cmake_build_dir()
        if not (build_dir / "CMakeCache.txt").is_file():
            # What `make configure` does, with the paths handed over as arguments rather than through make and
            # a shell, where a space or a `$` in them would change the command.
            run([str(SOURCE / "scripts" / "setup")])
            run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-G", "Ninja",
                 f"-DPython3_EXECUTABLE={sys.executable}"])
        refuse_foreign_build_dir(build_dir)
        # Up to date (nothing to do) when the directory was built by `make` from these sources. Ninja prints its
        # step counter ("[12/345] ...") on standard output, which pip shows with -v.
        run(["cmake", "--build", str(build_dir), "--target", ext.target])

        # The file name carries this interpreter's extension suffix: a directory configured for another
        # interpreter holds a module this one cannot import, and is refused rather than packed.
        built = build_dir / "python" / self.get_ext_filename(ext.name)
        if not built.is_file():
            raise FileError(
                f"{built} was not built: {build_dir} is configured for another Python than {sys.executable}; "
                "set VANTREL_BUILD_DIR to another directory"
            )
        packed = pathlib.Path(self.get_ext_fullpath(ext.name))
        packed.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, packed)
        # The debug sections are four fifths of the module; the wheel ships without them (symbols stay).
        run(["strip", "--strip-debug", str(packed)])


# setuptools' own intermediate files (the staged package tree, the egg-info record) live only as long as this
# run: the wheel is all that is kept, and the checkout and the CMake build directory stay as they were.
with tempfile.TemporaryDirectory(prefix="vantrel-wheel-") as intermediate:
    setup(
        ext_modules=[CMakeExtension("vantrel.vantrel", target="vantrel_extension")],
        cmdclass={"build_ext": BuildWithCMake},
        options={
            "build": {"build_base": os.path.join(intermediate, "build")},
            "egg_info": {"egg_base": intermediate},
        },
    )

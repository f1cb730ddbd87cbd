import os
import pathlib
import sys

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", REPO_ROOT / "build"))
PYTHON_TREE = BUILD_DIR / "python"

# The tests import the package the build assembled, never a copy installed elsewhere.
sys.path.insert(0, str(PYTHON_TREE))

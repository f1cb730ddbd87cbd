"""scripts/setup: what a user's install fetches, and what only the test suite's setup adds on top.

The script runs from a copy of the checkout's layout (the script and the real lock files, nothing else), with
stand-ins for dpkg-query, apt-get, sudo and npm first on PATH that record what they are asked for. The stand-in
npm installs what a grammar package from the registry holds: its C sources, beside the grammar built for Node.js
(prebuilds/) and for WebAssembly, which the build reads neither of.
"""

import os
import pathlib
import shutil
import subprocess

import pytest

from conftest import REPO_ROOT

# The npm folders of the checkout, each installed from its own lock file.
GRAMMARS = "third_party/tree-sitter"
TYPESCRIPT_CORPUS = "tests/corpus/typescript"
MCP_CLIENT_SDK = "tests/mcp"
NPM_FOLDERS = (GRAMMARS, TYPESCRIPT_CORPUS, MCP_CLIENT_SDK)

# What a stand-in grammar package holds after `npm ci`: the sources the build compiles, and what it does not read.
GRAMMAR_SOURCES = ("tree-sitter-demo/src/parser.c", "tree-sitter-demo/src/tree_sitter/parser.h")
GRAMMAR_BUILDS = ("tree-sitter-demo/prebuilds/linux-x64/tree-sitter-demo.node", "tree-sitter-demo/tree-sitter-demo.wasm",
                  "web-tree-sitter/tree-sitter.wasm")

STAND_INS = {
    # Every package is missing unless the test says all are installed.
    "dpkg-query": 'if [[ -n "${SETUP_ALL_INSTALLED:-}" ]]; then printf "install ok installed"; else exit 1; fi\n',
    "apt-get": 'echo "$*" >>"$SETUP_LOG/apt"\n',
    "sudo": 'exec "$@"\n',
    "npm": (
        'echo "$PWD $*" >>"$SETUP_LOG/npm"\n'
        "for file in " + " ".join(GRAMMAR_SOURCES + GRAMMAR_BUILDS) + "; do\n"
        '  mkdir -p "node_modules/$(dirname "$file")" && echo x >"node_modules/$file"\n'
        "done\n"
    ),
}


class Checkout:
    def __init__(self, root):
        self.root = root
        self.log = root.parent / "log"
        self.bin = root.parent / "bin"

    def setup(self, *arguments, all_installed=False):
        for name in ("apt", "npm"):
            (self.log / name).unlink(missing_ok=True)
        env = dict(os.environ, PATH=f"{self.bin}:{os.environ['PATH']}", SETUP_LOG=str(self.log))
        if all_installed:
            env["SETUP_ALL_INSTALLED"] = "1"
        return subprocess.run([str(self.root / "scripts" / "setup"), *arguments], env=env, capture_output=True,
                              text=True, timeout=120)

    def npm_calls(self):
        """Each `npm` call as (folder relative to the checkout, arguments)."""
        path = self.log / "npm"
        calls = []
        for line in path.read_text().splitlines() if path.exists() else []:
            folder, _, arguments = line.partition(" ")
            calls.append((pathlib.Path(folder).relative_to(self.root).as_posix(), arguments.split()))
        return calls

    def apt_packages(self):
        """The packages `apt-get install` was asked for."""
        path = self.log / "apt"
        packages = set()
        for line in path.read_text().splitlines() if path.exists() else []:
            words = line.split()
            if words and words[0] == "install":
                packages.update(word for word in words[1:] if not word.startswith("-"))
        return packages


@pytest.fixture
def checkout(tmp_path):
    root = tmp_path / "checkout"
    (root / "scripts").mkdir(parents=True)
    shutil.copy2(REPO_ROOT / "scripts" / "setup", root / "scripts" / "setup")
    for folder in NPM_FOLDERS:
        (root / folder).mkdir(parents=True)
        shutil.copyfile(REPO_ROOT / folder / "package-lock.json", root / folder / "package-lock.json")
    checkout = Checkout(root)
    checkout.log.mkdir()
    checkout.bin.mkdir()
    for name, body in STAND_INS.items():
        (checkout.bin / name).write_text("#!/usr/bin/env bash\n" + body)
        (checkout.bin / name).chmod(0o755)
    return checkout


# Debian packages only the test suite's oracles and corpora need: the heaviest of what `--tests` adds.
TEST_ONLY_PACKAGES = ["python3-pytest", "python3-pytest-xdist", "openjdk-17-jdk-headless", "openjdk-17-source",
                      "rustc", "cargo", "golang-go", "r-base-core", "php-cli"]
# Debian packages the product's build cannot do without.
BUILD_PACKAGES = ["cmake", "ninja-build", "ccache", "python3-dev", "libzstd-dev", "libicu-dev"]

SETUPS = [
    ("product", [], [GRAMMARS]),
    ("with_tests", ["--tests"], [GRAMMARS, TYPESCRIPT_CORPUS, MCP_CLIENT_SDK]),
]


@pytest.mark.parametrize("arguments, npm_folders", [case[1:] for case in SETUPS], ids=[case[0] for case in SETUPS])
def test_setup_fetches_test_material_only_for_the_test_suite(checkout, arguments, npm_folders):
    done = checkout.setup(*arguments)
    assert done.returncode == 0, done.stderr
    calls = checkout.npm_calls()
    assert [folder for folder, _ in calls] == npm_folders
    # Install scripts would download or compile what the lock file does not pin.
    assert all(npm_arguments[:2] == ["ci", "--ignore-scripts"] for _, npm_arguments in calls), calls
    for folder in NPM_FOLDERS:
        installed = (checkout.root / folder / "node_modules").is_dir()
        assert installed == (folder in npm_folders), folder

    packages = checkout.apt_packages()
    assert set(BUILD_PACKAGES) <= packages
    with_tests = bool(arguments)
    assert {name: name in packages for name in TEST_ONLY_PACKAGES} == {name: with_tests for name in TEST_ONLY_PACKAGES}


def test_setup_keeps_the_grammar_sources_and_drops_their_prebuilt_forms(checkout):
    done = checkout.setup()
    assert done.returncode == 0, done.stderr
    modules = checkout.root / GRAMMARS / "node_modules"
    assert {name: (modules / name).exists() for name in GRAMMAR_SOURCES + GRAMMAR_BUILDS} == {
        **{name: True for name in GRAMMAR_SOURCES}, **{name: False for name in GRAMMAR_BUILDS}}
    assert not (modules / "tree-sitter-demo" / "prebuilds").exists()


def test_setup_installs_again_only_a_folder_whose_lock_file_changed(checkout):
    first = checkout.setup("--tests")
    assert first.returncode == 0, first.stderr

    again = checkout.setup("--tests", all_installed=True)
    assert again.returncode == 0, again.stderr
    assert (checkout.npm_calls(), checkout.apt_packages(), again.stderr) == ([], set(), "")

    with open(checkout.root / MCP_CLIENT_SDK / "package-lock.json", "a") as lock:
        lock.write("\n")
    changed = checkout.setup("--tests", all_installed=True)
    assert changed.returncode == 0, changed.stderr
    assert [folder for folder, _ in checkout.npm_calls()] == [MCP_CLIENT_SDK]


def test_setup_refuses_an_unknown_argument(checkout):
    refused = checkout.setup("--test")
    assert (refused.returncode, refused.stdout, refused.stderr) == (2, "", "usage: scripts/setup [--tests]\n")
    assert (checkout.npm_calls(), checkout.apt_packages()) == ([], set())

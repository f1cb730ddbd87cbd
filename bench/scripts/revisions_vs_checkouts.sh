#!/bin/sh
# Times one 20-revision build (`vantrel build --revs`) of a medium repository made here against 20 working-tree
# builds of checkouts of the same revisions, prepared beforehand (the road without revision builds, before any
# merge by hand), run in turn so that both see the same machine; prints farm-bench's ratio and peaks.
# The repository is a copy of a few standard-library packages whose history touches a few files per commit.
# usage: bench/scripts/revisions_vs_checkouts.sh [build dir] [runs]
set -eu
BUILD_DIR=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
CLI="$BUILD_DIR/bin/vantrel-cli"
STDLIB=/usr/lib/python3.11
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

REPO="$OUT/medium"
mkdir -p "$REPO"
for package in email json asyncio concurrent xml; do cp -r "$STDLIB/$package" "$REPO/$package"; done
find "$REPO" -name __pycache__ -prune -exec rm -rf {} +
cd "$REPO"
git init -q
git config user.email bench@example.invalid
git config user.name bench
git add -A
git commit -q -m r1
git tag r1
FILES=$(git ls-files '*.py' | head -n 40)
i=2
while [ "$i" -le 20 ]; do
  # Each revision adds a function to two files and drops the last line of a third.
  n=0
  for file in $FILES; do
    n=$((n + 1))
    case $(((n + i) % 20)) in
      0|1) printf '\n\ndef added_in_r%s_%s(value):\n    return value\n' "$i" "$n" >> "$file" ;;
      2) sed -i '$d' "$file" ;;
    esac
  done
  git commit -q -am "r$i"
  git tag "r$i"
  i=$((i + 1))
done
REVS=$(i=1; while [ "$i" -le 20 ]; do printf 'r%s ' "$i"; i=$((i + 1)); done)
for rev in $REVS; do
  git worktree add -q "$OUT/checkouts/$rev/medium" "$rev"
done
cd "$OUT"

cat > "$OUT/one_by_one.sh" <<SCRIPT
#!/bin/sh
set -e
for rev in $REVS; do "$CLI" build "$OUT/checkouts/\$rev/medium" --output "$OUT/\$rev.tsl" >/dev/null; done
SCRIPT
chmod +x "$OUT/one_by_one.sh"
echo "files: $(git -C "$REPO" ls-files | wc -l), revisions: 20"
# shellcheck disable=SC2086
farm-bench -n "$RUNS" --timeout 1200 --vs "$OUT/one_by_one.sh" -- "$CLI" build "$REPO" --revs $REVS --output "$OUT/multi.tsl"

#!/usr/bin/env bash
# Fails when clang-tidy (the checks of .clang-tidy) finds anything in a C++ source file of
# the repository or in one of our headers. Uses the compile database and the moc and uic
# output of the test build, so it runs after `cmake --build --preset test`. Given files,
# checks only those.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build-test
if [ ! -f "$db/compile_commands.json" ]; then
  echo "No $db/compile_commands.json: run cmake --preset test && cmake --build --preset test first." >&2
  exit 1
fi
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp')
fi
# Our headers only: not Qt's, GoogleTest's or the generated ones in the build folders.
# The fuzz targets are not in this database; clang-tidy takes their flags from their
# neighbours.
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$+?(){}|]/\\&/g')
filter="^$root/(app|bench|cipher|fuzz|jet4|platform|store|tests|tools|ui)/"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export db filter logs
# Two at a time, each file's output kept apart so that the report reads file by file.
failed=0
# shellcheck disable=SC2016 # the inner shell expands them
printf '%s\0' "${files[@]}" | xargs -0 -P2 -n1 sh -c '
  log="$logs/$(printf "%s" "$1" | tr / %).log"
  clang-tidy --quiet -p "$db" --header-filter="$filter" "$1" >"$log" 2>&1 || echo "$1" >>"$log.failed"
' sh || failed=1
for f in "$logs"/*.failed; do
  [ -e "$f" ] || continue
  failed=1
  grep -Ev '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' "${f%.failed}" || true
done
# A finding in a header shows once for every file that includes it: counted once.
findings=$(cat "$logs"/*.log | { grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' || true; } |
  sort -u | wc -l)
if ((failed)); then
  echo "clang-tidy: $findings finding(s) in ${#files[@]} files; fix them or, for a false positive, NOLINT(check) with the reason." >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"

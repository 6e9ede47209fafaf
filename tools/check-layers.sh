#!/usr/bin/env bash
# Fails when an include of our own headers is not written from the repository root, or when
# a folder includes from a layer it must not know: each layer sees only the ones below it.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders its code may include from (besides its own). Tests, benchmarks and
# fuzz targets may include anything.
declare -A allowed=(
  [cipher]=""
  [jet4]=""
  [platform/core]=""
  [platform/widgets]="platform/core"
  [store]="platform/core jet4 cipher"
  [ui]="store platform/core platform/widgets"
  [app]="ui store platform/core platform/widgets"
  [tools/encipher]="cipher"
  [tools/mkdb]="tools/encipher store jet4 cipher"
  [tools/jet4dump]="jet4"
  [tools/lookup]="store platform/core jet4"
  [tools/stardict]="store platform/core jet4"
  [tools/rawpicture]=""
)

status=0
while IFS= read -r file; do
  while IFS= read -r included; do
    case "$included" in
      *.moc | ui_*.h) continue ;;
      */*) ;;
      *)
        echo "$file: \"$included\" is not written from the repository root" >&2
        status=1
        continue
        ;;
    esac
    [[ -e "$included" ]] || { echo "$file: \"$included\" does not exist" >&2; status=1; }
    for folder in "${!allowed[@]}"; do
      [[ "$file" == "$folder"/* ]] || continue
      ok=0
      for other in "$folder" ${allowed[$folder]}; do
        [[ "$included" == "$other"/* ]] && ok=1
      done
      if ((!ok)); then
        echo "$file: includes \"$included\", which $folder must not know" >&2
        status=1
      fi
    done
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h')
if ((status)); then
  exit 1
fi
echo "layers: every include is written from the root and runs down a layer or stays"

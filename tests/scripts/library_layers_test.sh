#!/usr/bin/env bash
# The runtime's libraries form layers, as CMakeLists.txt declares them:
#   1. the declared graph (each library's own vantrel_* link libraries) has
#      no cycle;
#   2. every symbol a library's archive takes from another of the libraries
#      comes from one below it in that graph (directly or further down), so
#      no call runs upward behind the declarations;
#   3. a library's sources include another subsystem's public header only
#      when they may use that subsystem, and nothing under runtime/,
#      benchmark/ or bench/ includes a header of another subsystem's folder
#      except its public runtime/<sub>/<sub>.h: the rest is private to the
#      folder (and its tests).
# Arguments (CMake passes them, see tests/CMakeLists.txt):
#   SOURCE_DIR NAME=ARCHIVE=DEPS=SOURCES ...
# with DEPS and SOURCES separated by colons.
set -euo pipefail
export LC_ALL=C
source_dir=$1
shift
failures=0
fail() { echo "library_layers_test: $*" >&2; failures=$((failures + 1)); }

declare -A archive_of deps_of sources_of
names=()
for entry in "$@"; do
  IFS='=' read -r name archive deps sources <<< "$entry"
  names+=("$name")
  archive_of[$name]=$archive
  # Only the runtime's own libraries count; system and imported ones do not.
  own=()
  IFS=':' read -ra listed <<< "$deps"
  for d in "${listed[@]}"; do [[ "$d" == vantrel_* ]] && own+=("$d"); done
  deps_of[$name]="${own[*]:-}"
  sources_of[$name]=$sources
done
is_library() { [[ -n "${archive_of[$1]+set}" ]]; }

# Libraries below one (its transitive declared dependencies); exits the
# search at a cycle, which check 1 reports.
declare -A below_of
closure() {  # name
  local start=$1 todo=($1) seen=" " n d
  while ((${#todo[@]})); do
    n=${todo[0]}; todo=("${todo[@]:1}")
    for d in ${deps_of[$n]}; do
      [[ "$seen" == *" $d "* ]] && continue
      seen+="$d "
      todo+=("$d")
    done
  done
  below_of[$start]=$seen
}
for n in "${names[@]}"; do closure "$n"; done

# 1. No cycle: no library lies below itself.
for n in "${names[@]}"; do
  [[ "${below_of[$n]}" == *" $n "* ]] && fail "$n depends on itself through ${deps_of[$n]}"
done

# 2. Symbols. A strong definition (text, data, bss, read-only) names the
# library that owns a symbol; weak ones (inline functions, templates) are
# everyone's.
work=$(mktemp -d /tmp/library-layers-XXXXXX)
trap 'rm -rf "$work"' EXIT
for n in "${names[@]}"; do
  [ -f "${archive_of[$n]}" ] || { fail "$n: no archive ${archive_of[$n]}"; continue; }
  nm --defined-only "${archive_of[$n]}" 2>/dev/null |
    awk '$2 ~ /^[TDBRG]$/ {print $3}' | sort -u > "$work/$n.defined"
  nm --undefined-only "${archive_of[$n]}" 2>/dev/null |
    awk 'NF == 2 && $1 == "U" {print $2}' | sort -u > "$work/$n.used"
done
for n in "${names[@]}"; do
  [ -f "$work/$n.used" ] || continue
  for m in "${names[@]}"; do
    [ "$n" = "$m" ] && continue
    [ -f "$work/$m.defined" ] || continue
    taken=$(comm -12 "$work/$n.used" "$work/$m.defined" | head -n 3 | c++filt | paste -sd ';' -)
    if [ -n "$taken" ] && [[ "${below_of[$n]}" != *" $m "* ]]; then
      fail "$n uses $m, which it does not link: $taken"
    fi
  done
done

# 3. Includes. The library owning a subsystem's public header: the one
# whose sources define that folder's code (runtime/core/ has two layers; its
# header belongs to the lower one, vantrel_core).
library_of_folder() {  # subsystem folder name
  case $1 in
    core) echo vantrel_core ;;
    *) echo "vantrel_$1" ;;
  esac
}
for n in "${names[@]}"; do
  IFS=':' read -ra files <<< "${sources_of[$n]}"
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    while IFS= read -r sub; do
      owner=$(library_of_folder "$sub")
      is_library "$owner" || continue
      [ "$owner" = "$n" ] && continue
      [[ "${below_of[$n]}" == *" $owner "* ]] ||
        fail "${f#"$source_dir"/} ($n) includes runtime/$sub/$sub.h but does not link $owner"
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"runtime/\([a-z0-9_]*\)/\1\.h".*|\1|p' "$f")
  done
done
while IFS= read -r -d '' f; do
  rel=${f#"$source_dir"/}
  while IFS= read -r header; do
    sub=${header%%/*}
    file=${header#*/}
    [ "$file" = "$sub.h" ] && continue
    [[ "$rel" == runtime/"$sub"/* ]] && continue
    fail "$rel includes runtime/$header, private to runtime/$sub/"
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"runtime/\([^"]*\)".*|\1|p' "$f")
done < <(find "$source_dir/runtime" "$source_dir/benchmark" "$source_dir/bench" \
              -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

if ((failures)); then
  echo "library_layers_test: $failures fault(s)" >&2
  exit 1
fi
echo "library_layers_test: ${#names[@]} libraries in layers, internals private"

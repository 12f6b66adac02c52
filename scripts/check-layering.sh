#!/bin/sh
# Fails when a file includes a header of a folder it may not include, as docs/layering.txt
# writes the directions down (the same list CMake turns into each target's include path).
# Usage: scripts/check-layering.sh [source folder]
set -eu
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
rules="$root/docs/layering.txt"
[ -f "$rules" ] || { echo "check-layering: $rules is missing" >&2; exit 2; }

status=0
# Every top-level folder with C++ sources has a line in the list.
for dir in "$root"/*/; do
    folder=$(basename "$dir")
    [ "$folder" = build ] && continue
    case "$folder" in build-*) continue ;; esac
    if find "$dir" \( -name '*.h' -o -name '*.cpp' \) -print -quit | grep -q . \
        && ! grep -q "^$folder:" "$rules"; then
        echo "check-layering: docs/layering.txt has no line for $folder/" >&2
        status=1
    fi
done

grep -E '^[a-z]+:' "$rules" | while IFS=: read -r folder allowed; do
    [ -d "$root/$folder" ] || continue
    case " $allowed " in *" * "*) continue ;; esac
    find "$root/$folder" \( -name '*.h' -o -name '*.cpp' \) -print | sort | while read -r file; do
        grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | while IFS= read -r line; do
            target=$(printf '%s\n' "$line" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
            case "$target" in
                */*) ;;
                *) continue ;; # a header beside the file
            esac
            top=${target%%/*}
            case "$top" in
                ..|.) echo "${file#$root/}:${line%%:*}: includes \"$target\" by a relative path" ;;
                "$folder") ;;
                *)
                    [ -d "$root/$top" ] || continue
                    case " $allowed " in
                        *" $top "*) ;;
                        *) echo "${file#$root/}:${line%%:*}: $folder/ may not include \"$target\" (docs/layering.txt: $folder:$allowed)" ;;
                    esac
                    ;;
            esac
        done
    done
done > "${TMPDIR:-/tmp}/check-layering.$$"

if [ -s "${TMPDIR:-/tmp}/check-layering.$$" ]; then
    cat "${TMPDIR:-/tmp}/check-layering.$$" >&2
    status=1
fi
rm -f "${TMPDIR:-/tmp}/check-layering.$$"
[ $status -eq 0 ] && echo "check-layering: every include follows docs/layering.txt"
exit $status

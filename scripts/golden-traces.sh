#!/usr/bin/env bash
# Keeps a set of golden traces of the sample movie and compares a build against them: every host
# operation each component calls when it is opened, when the window view reads it, and in a few
# edits (propwin trace, docs/trace.md).
#
#   scripts/golden-traces.sh save FOLDER     [--propwin PATH] [--library PATH]
#   scripts/golden-traces.sh compare FOLDER  [--propwin PATH] [--library PATH]
#
# save writes FOLDER/<component>-<action>.jsonl; compare runs the same actions and, for each, says
# "same" or the first call that differs, and exits 1 when any differs (2 for a missing trace or bad
# usage). The default propwin is the native build's (build/native/bin/propwin); --library is the
# plug-in library to trace (a path, or a name beside propwin), the shipped one by default.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 save|compare FOLDER [--propwin PATH] [--library PATH]" >&2; exit 2; }
[ $# -ge 2 ] || usage
mode=$1 folder=$2
shift 2
propwin=build/native/bin/propwin library=()
while [ $# -gt 0 ]; do
  case $1 in
    --propwin) propwin=$2; shift ;;
    --library) library=(--library "$2"); shift ;;
    *) usage ;;
  esac
  shift
done
case $mode in save | compare) ;; *) usage ;; esac
[ -x "$propwin" ] || { echo "$0: no propwin at $propwin (build the native preset first)" >&2; exit 2; }
movie=examples/sample-movie.json

# name|component|action words. The streaming panel's rows are live measures of a sampler on the
# real clock, so its window view is left out: its values differ from run to run.
actions=()
for component in xfrm visl anno rsrc taud misc strm hint; do
  actions+=("$component-open|$component|open")
  [ "$component" = strm ] || actions+=("$component-window|$component|window")
done
actions+=(
  "visl-width-locked|visl|set paro true widt 200"
  "visl-height|visl|set hght 100"
  "xfrm-turn|xfrm|set rocw 1"
)

mkdir -p "$folder"
differ=0
for entry in "${actions[@]}"; do
  IFS='|' read -r name component words <<<"$entry"
  # shellcheck disable=SC2086  # the action's words are split on purpose
  if [ "$mode" = save ]; then
    "$propwin" trace --movie "$movie" "$component" $words "${library[@]}" --save "$folder/$name.jsonl" >/dev/null
    echo "saved $folder/$name.jsonl"
  else
    [ -f "$folder/$name.jsonl" ] || { echo "$name: no golden trace $folder/$name.jsonl" >&2; exit 2; }
    set +e
    result=$("$propwin" trace --movie "$movie" "$component" $words "${library[@]}" --against "$folder/$name.jsonl" 2>&1)
    status=$?
    set -e
    if [ $status -eq 0 ]; then
      echo "$name: same"
    else
      echo "$name: $result"
      differ=1
    fi
  fi
done
exit $differ

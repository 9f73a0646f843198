#!/usr/bin/env bash
# A release as a user gets it: packs the build with cpack, unpacks the archive into an empty
# folder and checks what it holds (the layout, nothing that names the build or source folder, no
# run path, no compiler runtime DLL, the changelog at this version); then, with the source and
# build folders hidden (a mount namespace of its own), runs the unpacked propwin: --version, the
# window view and a get on the installed sample with the installed library, and propwin validate.
# A Windows build's propwin.exe runs under Wine, in a prefix of its own.
#
#   install-test.sh --build DIR --source DIR --version X.Y.Z --package NAME
#                   [--windows --objdump OBJDUMP]
#
# Run by CTest as release_install (cmake/Release.cmake). Exit 0 when every check passed.
set -euo pipefail

build= source= version= package= windows=0 objdump= inside=0 hidden=0 tmp=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift ;;
    --source) source=$2; shift ;;
    --version) version=$2; shift ;;
    --package) package=$2; shift ;;
    --windows) windows=1 ;;
    --objdump) objdump=$2; shift ;;
    --inside) inside=1; tmp=$2; shift ;;  # the second half (below)
    --hidden) hidden=1 ;;                 # ... in a namespace that hides the two folders
    *) echo "install-test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$build" ] && [ -n "$source" ] && [ -n "$version" ] && [ -n "$package" ] ||
  { echo "usage: install-test.sh --build DIR --source DIR --version X.Y.Z --package NAME [--windows --objdump OBJDUMP]" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# Runs the unpacked propwin with the arguments given, from the folder $here; its output (CR
# removed) in $out, its exit status in $rc.
run_propwin() {
  rc=0
  if [ "$windows" = 1 ]; then
    out=$(cd "$here" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" \
            sh "$tmp/tools/wine-run.sh" --prefix "$tmp/wine-prefix" "$root/bin/propwin.exe" "$@" 2>&1) || rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
  else
    out=$(cd "$here" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" "$root/bin/propwin" "$@" 2>&1) || rc=$?
  fi
}

# expect_run WHAT TEXT... : the last run exited 0 and said every TEXT.
expect_run() {
  local what=$1 text; shift
  if [ "$rc" != 0 ]; then
    fail "$what: exit status $rc"; printf '%s\n' "$out" | tail -20 >&2; return
  fi
  for text in "$@"; do
    if ! printf '%s\n' "$out" | grep -qF -- "$text"; then
      fail "$what: no \"$text\" in its output"; printf '%s\n' "$out" | tail -20 >&2; return
    fi
  done
  ok "$what"
}

if [ "$inside" = 1 ]; then
  # ---- second half: the source and build folders are hidden from here on ---------------------
  root="$tmp/user/$package"
  if [ "$hidden" = 1 ] && { [ -e "$build/CMakeCache.txt" ] || [ -e "$source/CMakeLists.txt" ]; }; then
    fail "the build and source folders are still visible"
  fi
  if [ "$windows" = 1 ]; then
    sample=examples/sample-movie.json here=$root
    if ! sh "$tmp/tools/wine-run.sh" --prefix "$tmp/wine-prefix" --init; then
      echo "install-test.sh: no Wine prefix could be made" >&2; exit 1
    fi
  else
    sample=$root/share/Pelloquin/examples/sample-movie.json here=$tmp/home
  fi

  run_propwin --version
  expect_run "propwin --version says $version" "propwin $version, "
  # The window view: every panel, each read through the installed library.
  run_propwin --movie "$sample"
  expect_run "the window view of the installed sample" "xfrm on the track 1 (Video, vide)" "visl on the track 1" \
    "anno on the movie" "rsrc on the movie" "taud on the track 3" "misc on the movie" "strm on the track 6" \
    "hint on the track 5" "sample-video.mov (/media/sample/sample-video.mov)" "a picture ("
  if printf '%s\n' "$out" | grep -q "cannot load"; then fail "the window view: $out"; fi
  run_propwin get --movie "$sample" anno
  expect_run "get of the sample's annotations" "Title" "Sample"
  run_propwin validate
  expect_run "propwin validate of the installed library" " passed, 0 failed"

  [ "$windows" = 1 ] && sh "$tmp/tools/wine-run.sh" --prefix "$tmp/wine-prefix" --kill
  [ "$failures" = 0 ] || { echo "$failures check(s) failed in the installed tree" >&2; exit 1; }
  exit 0
fi

# ---- first half: pack, unpack, look at the files --------------------------------------------
build=$(cd "$build" && pwd -P)
source=$(cd "$source" && pwd -P)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pelloquin-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/packages" "$tmp/user" "$tmp/home" "$tmp/tools"

if [ "$windows" = 1 ]; then archive=$package.zip; else archive=$package.tar.gz; fi
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/packages" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2; echo "install-test.sh: cpack failed" >&2; exit 1
fi
if [ ! -f "$tmp/packages/$archive" ]; then
  fail "cpack made no $archive:"; ls "$tmp/packages" >&2; exit 1
fi
ok "cpack made $archive ($(du -k "$tmp/packages/$archive" | cut -f1) KiB)"
# cmake reads both kinds of archive, so no unzip is needed.
(cd "$tmp/user" && cmake -E tar xf "$tmp/packages/$archive")
root="$tmp/user/$package"
[ -d "$root" ] || { fail "the archive has no top folder $package"; ls "$tmp/user" >&2; exit 1; }

if [ "$windows" = 1 ]; then
  expected=(bin/propwin.exe bin/Pelloquin.kpa bin/Kinetrope.kts examples/sample-movie.json examples/mask.png
            README.md CHANGELOG.md docs/movie-format.md docs/window.png)
  changelog=$root/CHANGELOG.md
else
  expected=(bin/propwin lib/Pelloquin/propwin lib/Pelloquin/Pelloquin.kpa lib/Pelloquin/Kinetrope.kts
            share/Pelloquin/examples/sample-movie.json share/Pelloquin/examples/mask.png
            share/doc/Pelloquin/README.md share/doc/Pelloquin/CHANGELOG.md
            share/doc/Pelloquin/docs/movie-format.md share/doc/Pelloquin/docs/window.png)
  changelog=$root/share/doc/Pelloquin/CHANGELOG.md
  if [ "$(readlink "$root/bin/propwin")" != ../lib/Pelloquin/propwin ]; then
    fail "bin/propwin is not the relative link ../lib/Pelloquin/propwin"
  fi
fi
missing=0
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || { fail "the archive has no $f"; missing=1; }
done
[ "$missing" = 0 ] && ok "the layout: ${expected[*]}"

# Nothing names the folders the release was made in (debug information, run paths, text).
if hits=$(grep -rlF -e "$build" -e "$source" "$root"); then
  fail "files that name the build or source folder: $hits"
else
  ok "no file names $source or $build"
fi

# The images need nothing of the build machine: no run path (ELF), only system DLLs (PE).
while IFS= read -r -d '' f; do
  magic=$(head -c 4 "$f" | od -An -c | tr -d ' ')
  if [ "$magic" = '177ELF' ]; then
    if readelf -d "$f" | grep -Eq 'RPATH|RUNPATH'; then fail "$f has a run path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"; fi
  elif [ "$windows" = 1 ] && [ "${magic:0:2}" = MZ ]; then
    imports=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
    if printf '%s\n' "$imports" | grep -Eiq '^(libgcc|libstdc\+\+|libwinpthread|libgomp|libssp)'; then
      fail "$f needs a compiler runtime DLL: $(echo $imports)"
    fi
  fi
done < <(find "$root" -type f -print0)
ok "no run paths and no compiler runtime DLLs"

# The changelog's newest entry is this version.
newest=$(grep -m1 -E '^## ' "$changelog" || true)
if [[ "$newest" =~ ^\#\#\ \[?${version//./\\.}\]?([^0-9.]|$) ]]; then
  ok "CHANGELOG.md begins at $version"
else
  fail "CHANGELOG.md's newest entry is \"$newest\", not $version"
fi

# ---- the second half with the source and build folders hidden -----------------------------
cp "$0" "$tmp/tools/install-test.sh"
cp "$source/scripts/wine-run.sh" "$tmp/tools/wine-run.sh"
args=(--build "$build" --source "$source" --version "$version" --package "$package" --inside "$tmp")
[ "$windows" = 1 ] && args+=(--windows)
hide="mount -t tmpfs -o ro,size=4k pelloquin-hidden \"\$1\""
case $build/ in "$source"/*) ;; *) hide="$hide && mount -t tmpfs -o ro,size=4k pelloquin-hidden \"\$2\"" ;; esac
ns=()
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  ns=(unshare -m --propagation private)
elif unshare -rm --propagation private true 2>/dev/null; then
  ns=(unshare -rm --propagation private)
fi
rc=0
if [ ${#ns[@]} -gt 0 ]; then
  "${ns[@]}" sh -c "$hide && shift 2 && exec bash \"\$@\"" hide "$source" "$build" \
    "$tmp/tools/install-test.sh" "${args[@]}" --hidden || rc=$?
else
  echo "note: no mount namespace here (unshare -m refused); the installed tree runs with the build folder in place" >&2
  bash "$tmp/tools/install-test.sh" "${args[@]}" || rc=$?
fi
[ "$rc" = 0 ] || failures=$((failures + 1))

if [ "$failures" != 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
echo "the release installs and runs from $root"

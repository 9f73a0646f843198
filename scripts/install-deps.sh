#!/bin/sh
# Installs the build and test dependencies on Debian 12 (run as root).
#
#   scripts/install-deps.sh           native build: compiler, CMake, Ninja,
#                                     GoogleTest/GoogleMock, Google Benchmark, JSON,
#                                     stb (image files), CLI11 (propwin's command line),
#                                     cpp-httplib (propwin serve); clang and libFuzzer for
#                                     the fuzzers; Chromium, its WebDriver and Selenium for
#                                     the browser tests of propwin serve, and npm with
#                                     axe-core (tools/propwin/serve/test-deps), the
#                                     accessibility checker those tests run in the page
#   scripts/install-deps.sh --win32   also the 32-bit Windows cross build:
#                                     mingw-w64 (posix threads) and Wine
#
# Idempotent: installs only what is missing, and runs apt-get update only
# when there is something to install.  Exits 0 when everything is present.
set -eu

win32=0
for arg in "$@"; do
  case $arg in
    --win32) win32=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: must run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# googletest: GoogleTest sources (/usr/src/googletest), which the cross build
# compiles because libgtest-dev holds libraries for the build machine only.
native_pkgs="cmake ninja-build g++ libgtest-dev googletest libgmock-dev libbenchmark-dev valgrind nlohmann-json3-dev libstb-dev libcli11-dev libcpp-httplib-dev"
# The page of propwin serve in a real browser: headless Chromium driven over WebDriver by
# Selenium under /usr/bin/python3.
browser_pkgs="chromium chromium-driver python3-selenium"
# npm, for the packages the browser tests run inside the page (a Node.js that ships its own npm
# is kept as it is).
command -v npm >/dev/null || browser_pkgs="$browser_pkgs npm"
# clang with its runtime libraries (libFuzzer, the sanitizers) for the fuzzers.
fuzz_pkgs="clang libclang-rt-dev"
win32_pkgs="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32"

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing() {
  out=""
  for p in "$@"; do
    installed "$p" || out="$out $p"
  done
  echo "$out"
}

need_update=0
apt_install() {
  # $1: extra apt-get options; the rest: packages
  opts=$1; shift
  [ $# -gt 0 ] || return 0
  if [ $need_update -eq 0 ]; then
    apt-get update -q
    need_update=1
  fi
  echo "install-deps.sh: installing $*"
  # shellcheck disable=SC2086
  apt-get install -y -q $opts "$@"
}

# shellcheck disable=SC2046,SC2086
apt_install --no-install-recommends $(missing $native_pkgs $fuzz_pkgs $browser_pkgs)

if [ $win32 -eq 1 ]; then
  # wine32 is an i386 package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    need_update=0   # the i386 package lists are not there yet
  fi
  # With recommends: this is the set the Wine test setup was verified with.
  # Adding i386 can upgrade amd64 libraries too, since multiarch packages
  # must be at the same version on both architectures.
  # shellcheck disable=SC2046,SC2086
  apt_install "" $(missing $win32_pkgs)
fi

# axe-core for the browser tests, as the lock file of tools/propwin/serve/test-deps pins it, into
# its node_modules (not committed).
test_deps="$(dirname "$0")/../tools/propwin/serve/test-deps"
if [ ! -f "$test_deps/node_modules/axe-core/axe.min.js" ]; then
  echo "install-deps.sh: installing axe-core into $test_deps"
  (cd "$test_deps" && npm ci --no-audit --no-fund)
fi

# Report what the builds will use.
for tool in cmake ninja g++ clang++ chromium chromedriver npm; do
  command -v $tool >/dev/null || { echo "install-deps.sh: $tool missing after install" >&2; exit 1; }
done
[ -f /usr/src/googletest/CMakeLists.txt ] || { echo "install-deps.sh: /usr/src/googletest missing" >&2; exit 1; }
if [ $win32 -eq 1 ]; then
  for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix i686-w64-mingw32-windres \
              i686-w64-mingw32-objdump wine wineserver wineboot; do
    command -v $tool >/dev/null || { echo "install-deps.sh: $tool missing after install" >&2; exit 1; }
  done
fi
echo "install-deps.sh: dependencies present"

#!/bin/sh
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR)
# and for gtest_discover_tests.
#
#   wine-run.sh [--prefix DIR] program.exe [args...]   run a program
#   wine-run.sh [--prefix DIR] --init                   only create the prefix
#   wine-run.sh [--prefix DIR] --kill                   stop the prefix's wineserver
#
# All processes of one build tree share one private 32-bit prefix (DIR, else
# $WINEPREFIX).  The first caller creates it under an flock; concurrent callers
# wait on the lock and then reuse it.  No X display is used or needed.
#
# WINE_RUN_DEBUG (default -all) becomes WINEDEBUG; WINE_RUN_SERVER_PERSIST (default
# 10) is how long the server outlives its last process; WINE_RUN_WINVER (default
# win10) is the Windows version a new prefix reports.
#
# The session (wineserver plus services.exe, winedevice.exe, plugplay.exe ...)
# is started here with /dev/null as stdio.  Left to itself, the first wine
# process would start it, and those system processes would keep that process's
# stderr, i.e. CTest's output pipe, open until the server shuts down; CTest
# (and execute_process during test discovery) then waits for them.
set -eu

if [ "${1-}" = --prefix ]; then
  [ $# -ge 2 ] || { echo "wine-run.sh: --prefix needs a directory" >&2; exit 2; }
  WINEPREFIX=$2
  shift 2
fi
if [ -z "${WINEPREFIX-}" ]; then
  echo "wine-run.sh: no prefix: pass --prefix DIR or set WINEPREFIX" >&2
  exit 2
fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] (--init | --kill | program.exe [args...])" >&2; exit 2; }

case $WINEPREFIX in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG="${WINE_RUN_DEBUG:--all}"
# No Mono/Gecko install prompts, no menu/desktop-file generation.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
# The wineserver stays up this many seconds after the last client exits, so a
# sequential run of many short test processes reuses one server.
persist="${WINE_RUN_SERVER_PERSIST:-10}"

if [ "$1" = --kill ]; then
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true   # fails when none runs
  fi
  exit 0
fi

marker=$WINEPREFIX/.kt-prefix-ready
if [ ! -e "$marker" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -e "$marker" ]; then
    rm -rf "$WINEPREFIX"
    if ! wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 9>&-; then
      echo "wine-run.sh: creating the Wine prefix $WINEPREFIX failed; see $WINEPREFIX.log" >&2
      exit 1
    fi
    # Graphics=null: no display is needed, yet windows can still be created
    # (without it CreateWindow fails when there is no X server).  The Windows
    # version is Wine's default for a 32-bit prefix (7) unless set here.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$WINEPREFIX.log" 2>&1 9>&-
    wine winecfg.exe -v "${WINE_RUN_WINVER:-win10}" </dev/null >>"$WINEPREFIX.log" 2>&1 9>&-
    # The registry is written out when the server exits; wait for that.
    wineserver -w 9>&-
    touch "$marker"
  fi
  exec 9>&-
fi

[ "$1" = --init ] && exit 0

# Start the session unless it runs already.  Under the lock, so that a process
# which finds a server running knows that the session was started detached.
# Every child gets 9>&-: a long-lived server or service holding the lock's
# file description would hold the flock too, and stall every later test.
exec 9>"$WINEPREFIX.lock"
flock 9
rc=0
wineserver -p"$persist" </dev/null >/dev/null 2>&1 9>&- || rc=$?
if [ $rc -eq 0 ]; then
  # We started the server: let a throw-away process start the system processes.
  wine hostname.exe </dev/null >/dev/null 2>&1 9>&- || true
elif [ $rc -ne 2 ]; then   # 2: a server for this prefix is already running
  echo "wine-run.sh: wineserver failed to start ($rc)" >&2
  exit 1
fi
exec 9>&-

# Wine 8.0's own loader process is now and then killed by SIGSEGV (exit status 139) while a
# program exits, after the program has finished, when the machine is loaded with many Wine
# processes at once. A Windows program's own crash never ends that way: Wine reports it as an
# unhandled exception and the program exits with the exception's code. Only that status is run
# once more, and said so on standard error.
rc=0
wine "$@" || rc=$?
if [ $rc -eq 139 ]; then
  echo "wine-run.sh: the Wine process died by SIGSEGV (status 139); running $1 once more" >&2
  rc=0
  wine "$@" || rc=$?
fi
exit $rc

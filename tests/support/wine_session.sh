#!/bin/sh
# Starts or stops the wineserver that the Windows tests share.
#   wine_session.sh start|stop WINE64 WINESERVER
# WINEPREFIX comes from the environment. Left to the tests, every test would
# start its own server and wine's services, and ctest would wait seconds for
# them to let go of its output pipe; so every stream here goes to /dev/null.
set -u
action=$1 wine64=$2 wineserver=$3
case $action in
  start)
    # The server will not start in a prefix folder that does not exist yet.
    mkdir -p "$WINEPREFIX" || exit 1
    # A minute's persistence: it outlives the gaps between the tests, and a
    # run cut short leaves no server behind for long.
    "$wineserver" -p60 </dev/null >/dev/null 2>&1
    status=$?
    # 2: one is running already, left over from an interrupted run.
    if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
      echo "wineserver -p failed with status $status"
      exit 1
    fi
    # Creates the prefix on the first run (some seconds), then only boots it.
    if ! "$wine64" wineboot.exe -i </dev/null >/dev/null 2>&1; then
      echo "wineboot -i failed"
      exit 1
    fi
    ;;
  stop)
    # Status 1 only says that no server was running.
    "$wineserver" -k </dev/null >/dev/null 2>&1
    "$wineserver" -w </dev/null >/dev/null 2>&1
    ;;
  *)
    echo "usage: wine_session.sh start|stop WINE64 WINESERVER"
    exit 1
    ;;
esac

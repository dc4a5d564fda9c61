#!/bin/sh
# Runs the page's browser tests with the network off: in a network namespace
# of their own, where only the loopback device is up (for WebDriver,
# Marionette and the tests' own web server; the tests start their X server
# inside the namespace too). Where
# no namespace can be made (not root, user namespaces off), they run on the
# host's network, and say so; the tests' own check that the page requested
# nothing holds either way.
set -eu
run='ip link set lo up && exec /usr/bin/python3 "$0" "$@"'
if unshare --net true 2>/dev/null; then
  exec unshare --net sh -c "$run" "$@"
elif unshare --user --map-root-user --net true 2>/dev/null; then
  exec unshare --user --map-root-user --net sh -c "$run" "$@"
fi
echo "run_page_test: no network namespace to be had; running on the host's network" >&2
exec /usr/bin/python3 "$@"

#!/bin/sh
# isolated-test.sh COMMAND...: runs one test in network and mount namespaces of its own, with a
# loopback interface of its own and a private /tmp. A test that needs a fixed port (the demo
# depot's web site and helper daemon) or a fixed name in /tmp (the Depot app's command channel)
# then meets no other test of this run and no test run of another checkout on this machine, so
# such tests run side by side instead of one at a time. The build chooses this wrapper only where
# the namespaces can be made (as root); elsewhere such tests take a lock instead.
exec unshare --net --mount sh -c '
  ip link set lo up || exit 1
  mount -t tmpfs -o mode=1777 orlumo-test-tmp /tmp || exit 1
  exec "$@"' isolated-test "$@"

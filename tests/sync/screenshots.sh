#!/usr/bin/env bash
# Screenshots of the sync folders and sync conflicts screens for a person to look at, rendered
# under Xvfb where Material backgrounds render fully. They land in the build tree:
# <build>/tests/sync/artefacts/. Usage: tests/sync/screenshots.sh <build dir>
set -euo pipefail
build=${1:?usage: $0 <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec "$root/scripts/with-test-peers" xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
  "$build/tests/sync/sync_qml_tests" -input "$here/qml" SyncScreens::test_screenshots

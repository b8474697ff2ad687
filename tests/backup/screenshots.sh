#!/usr/bin/env bash
# Screenshots of the backup screens for a person to look at, rendered under Xvfb where Material
# backgrounds render fully. They land in the build tree: <build>/tests/backup/artefacts/.
# Usage: tests/backup/screenshots.sh <build dir>
set -euo pipefail
build=${1:?usage: $0 <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec "$root/scripts/with-test-peers" xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
  "$build/tests/backup/backup_qml_tests" -input "$here/qml" BackupControllerPage::test_screenshots

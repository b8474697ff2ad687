#!/usr/bin/env bash
# Screenshots of the connect screen, "/" and "/about" (light and dark) for a person to look at,
# rendered under Xvfb where Material backgrounds render fully. They land in the build tree:
# <build>/tests/shell/artefacts/. Usage: tests/shell/screenshots.sh <build dir>
set -euo pipefail
build=${1:?usage: $0 <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec "$root/scripts/with-test-peers" xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
  "$build/tests/shell/shell_qml_tests" -input "$here/qml" Shell::test_screensShowTheThemeColours

#!/usr/bin/env bash
# Screenshots of the four account entry screens for a person to look at, rendered under Xvfb where
# Material backgrounds render fully. They land in <build>/tests/account/artefacts/.
# Usage: tests/account/screenshots.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$build/tests/account/artefacts"
exec "$root/scripts/with-test-peers" xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
  TESSARY_SCREENSHOTS="$build/tests/account/artefacts" \
  "$build/tests/account/account_qml_tests" -input "$here/qml" AccountScreens::test_screenshots

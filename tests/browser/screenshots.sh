#!/usr/bin/env bash
# Screenshots of the listing views (list and grid with a selected entry and an offline badge, a
# grid of thumbnails, the image preview, the
# empty root, an empty offline folder, the error view, the picker's empty view, search results)
# and of the browser screens (home as list and grid, the destination picker, a folder with its back
# button, the selection bar with the entry menu open, the sort menu) and the search screen (the
# type picker, filtered results, a rebuild under way) and the create and rename dialog (renaming, a
# storage error under the field) for a person to look at, rendered under Xvfb where Material
# backgrounds render fully. They land in the build tree: <build>/tests/browser/artefacts/.
# Usage: tests/browser/screenshots.sh <build dir>, inside scripts/with-test-peers (the search
# screen's index is walked from the S3 test server).
set -euo pipefail
build=${1:?usage: $0 <build dir>}
here=$(cd "$(dirname "$0")" && pwd)
for shots in tst_ListingScreenshots.qml tst_BrowserScreenshots.qml tst_SearchScreenshots.qml \
  tst_EntrySheetScreenshots.qml; do
  xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
    "$build/tests/browser/browser_qml_tests" -input "$here/qml/$shots"
done

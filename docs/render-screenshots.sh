#!/usr/bin/env bash
# Renders the pictures in docs/ from the real widgets (offscreen platform).
# Usage: bash docs/render-screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/tools/orlumo-screenshot"
cmake --build "$build" --target orlumo-screenshot >/dev/null
export QT_QPA_PLATFORM=offscreen
"$tool" window "$root/docs/installer-window.png"
"$tool" error-box "$root/docs/error-box.png"
"$tool" try-again "$root/docs/try-again-box.png"
# The same window and error box as a Japanese system shows them.
"$tool" --language ja window "$root/docs/installer-window-ja.png"
"$tool" --language ja error-box "$root/docs/error-box-ja.png"

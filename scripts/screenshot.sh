#!/usr/bin/env bash
# Makes docs/screenshot.png and docs/batch-review.png (and both at 144 dots per inch): the program's own window, under a virtual X display, on a demo
# logbook and the demo site (served on 127.0.0.1), after the take-over of a route page with a new
# comment, and the review of "Alle Wege dieser Seite" on the demo start page; and
# docs/setup-dialog.png, the set-up dialog of the first start. Nothing of the user's
# configuration is touched.
#   SCREENSHOT_BUILD_DIR   build directory (default: build)
#   SCREENSHOT_PAGE        route page of demo-site/wege/ to take over (default: weg/1.html)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SCREENSHOT_BUILD_DIR:-build}"
page="${SCREENSHOT_PAGE:-weg/1.html}"

bash scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j2 --target make_screenshot zackenwelt-logbook

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export LOGBOOK_ENGINE_CONFIG="$work/aliases.ini"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$build_dir/zackenwelt-logbook" demo "$work/demo-logbook.sqlite" >/dev/null
"$build_dir/zackenwelt-logbook" register HEFTBASIS "$work/demo-logbook.sqlite" >/dev/null

# A free port, chosen by the system; the server is asked for a page until it answers.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory demo-site >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/wege/')" 2>/dev/null && break
  sleep 0.2
done

export ZACKENWELT_START_URL="http://127.0.0.1:$port/wege/"
if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start as root with its sandbox on; this run turns it off for itself.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" "http://127.0.0.1:$port/wege/$page" docs/screenshot.png
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --batch docs/batch-review.png
# The same at a desktop's 150 % text setting (before the batch below saves into the demo logbook).
QT_FONT_DPI=144 xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build_dir/make_screenshot" "http://127.0.0.1:$port/wege/$page" docs/screenshot-144dpi.png
QT_FONT_DPI=144 xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build_dir/make_screenshot" --batch docs/batch-review-144dpi.png
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --batch-saved docs/batch-review-saved.png
echo "docs/screenshot.png, docs/batch-review.png, docs/batch-review-saved.png and both at 144 dots per inch written"
# "Neues auf meinen Wegen" after a batch over the start page: its progress, its review.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --seen-progress docs/seen-progress.png
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --seen-review docs/seen-review.png
echo "docs/seen-progress.png and docs/seen-review.png written"
# The dialog names where the demo logbook would go; the picture shows a user's home, not $work.
XDG_DATA_HOME=/home/anna/.local/share xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --setup-dialog /home/anna/Steigheft/logbuch.sqlite docs/setup-dialog.png
# The file dialog opens in the home folder: one of the run's own, with a logbook in it.
mkdir -p "$work/home/Steigheft" && cp "$work/demo-logbook.sqlite" "$work/home/Steigheft/logbuch.sqlite"
HOME="$work/home" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/make_screenshot" --file-dialog docs/file-dialog.png
echo "docs/setup-dialog.png and docs/file-dialog.png written"

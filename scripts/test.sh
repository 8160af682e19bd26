#!/usr/bin/env bash
# Sets up everything and runs every test: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# Every process the tests start inherits this mark; at the end none may still run.
BREVILO_TEST_RUN=$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
export BREVILO_TEST_RUN
started_processes() {  # prints the process ids still running with this run's mark, but this shell's
  local environ pid entry
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ]; } && continue
    { while IFS= read -r -d '' entry; do
      [ "$entry" = "BREVILO_TEST_RUN=$BREVILO_TEST_RUN" ] && { echo "$pid"; break; }
    done <"$environ"; } 2>/dev/null || true
  done
}
end_started_processes() {  # ends what the tests left running; false if there was any
  local pids pid
  pids=$(started_processes)
  [ -z "$pids" ] && return 0
  for pid in $pids; do
    echo "-- left running by the tests: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  kill $pids 2>/dev/null || true
  sleep 1
  kill -9 $(started_processes) 2>/dev/null || true
  return 1
}
trap 'end_started_processes >/dev/null || true' EXIT
fuzz_seconds=${BREVILO_FUZZ_SECONDS:-60}
summary=()

# Every test run gets a D-Bus session of its own with a fresh, unlocked keyring, and a home folder
# of its own, so that the credential store tests use a real store and touch nothing of the user's.
in_session() {  # home folder, command...: runs the command in a D-Bus session with a keyring
  local home=$1
  shift
  local status=0
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" dbus-run-session -- sh -c \
    'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@" || status=$?
  # The keyring daemon leaves its session on its own and outlives the bus: it is ended here.
  local environ
  for environ in /proc/[0-9]*/environ; do
    [ "$(cat "${environ%environ}comm" 2>/dev/null)" = gnome-keyring-d ] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "HOME=$home" && kill "$(basename "${environ%/environ}")" 2>/dev/null
  done
  return "$status"
}
run_ctest() {  # build folder, label
  local log home
  log=$(mktemp)
  home=$(mktemp -d)
  if in_session "$home" ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 600 2>&1 | tee "$log"; then :; fi
  rm -rf "$home"
  local total failed
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -n1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
  rm -f "$log"
  if [ -z "$total" ]; then echo "ctest in $1 did not finish"; exit 1; fi
  summary+=("$2: $((total - failed)) passed, $failed failed")
  [ "$failed" -eq 0 ] || { printf '%s\n' "${summary[@]}"; exit 1; }
}

# The install step, the Debian package made from it, and the programs as the package installs
# them: lintian finds no errors, apt could install it here, the desktop files validate, and the
# desktop entry's command opens the main window.
check_package() {  # build folder
  local build=$1 scratch prefix root deb desktop metainfo shot command status
  scratch=$(mktemp -d)
  prefix=$scratch/prefix
  root=$scratch/root
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for path in bin/brevilo bin/brevilo-pages share/man/man1/brevilo.1.gz share/man/man1/brevilo-pages.1.gz \
      share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/*.png \
      share/icons/hicolor/scalable/apps/*.svg share/applications/*.desktop share/metainfo/*.metainfo.xml; do
    compgen -G "$prefix/$path" >/dev/null || { echo "the install step put no $path in place"; exit 1; }
  done

  rm -f "$build"/brevilo_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  deb=$(echo "$build"/brevilo_*.deb)
  echo "-- $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
  echo "-- Depends: $(dpkg-deb -f "$deb" Depends)"
  local tags
  tags=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  echo "-- lintian: ${tags:-no tags}"
  lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian finds errors in the package"; exit 1; }
  apt-get install --simulate -q "$(realpath "$deb")" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; echo "the package does not install here"; exit 1; }

  dpkg -x "$deb" "$root"
  desktop=$(echo "$root"/usr/share/applications/*.desktop)
  metainfo=$(echo "$root"/usr/share/metainfo/*.metainfo.xml)
  desktop-file-validate "$desktop"
  appstreamcli validate --no-net "$metainfo"
  # AppStream takes screenshots by URL: the tests made the one it names, which a release publishes.
  shot=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
  [ -s "$build/screenshots/${shot##*/}" ] || { echo "the tests made no screenshot ${shot##*/}"; exit 1; }

  "$root"/usr/bin/brevilo-pages --help >/dev/null
  env -u DISPLAY -u WAYLAND_DISPLAY "$root"/usr/bin/brevilo --version
  env -u DISPLAY -u WAYLAND_DISPLAY "$root"/usr/bin/brevilo --help | grep -q BREVILO_CONFIG_DIR

  # The command of the desktop entry, offscreen, on a configuration folder of its own. A second
  # start hands over to the first only once the first one's main window is shown and its event
  # loop runs; it then ends at once, where a start that found none would open a window and stay.
  command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[a-zA-Z]//g')
  mkdir -p "$scratch/home" "$scratch/config"
  cat >"$scratch/run.sh" <<'EOF'
# The program itself, not a shell around it, is the one to end afterwards.
sh -c "exec $1" & first=$!
for _ in $(seq 200); do [ -e "$BREVILO_CONFIG_DIR/Brevilo.lock" ] && break; sleep 0.1; done
# A first start of a fresh session may still be setting up (font caches, say): ask again.
status=1
for _ in 1 2 3 4 5 6; do
  if timeout 10 sh -c "$1"; then status=0; break; fi
done
kill -0 "$first" || status=1
kill "$first"; wait "$first"
exit "$status"
EOF
  status=0
  in_session "$scratch/home" env PATH="$root/usr/bin:$PATH" BREVILO_CONFIG_DIR="$scratch/config" QT_QPA_PLATFORM=offscreen \
    sh "$scratch/run.sh" "$command" >"$scratch/run.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/run.log"; echo "the installed brevilo showed no main window ($status)"; exit 1; }
  echo "-- the installed brevilo showed its main window"
  rm -rf "$scratch"
}

echo "== the code's form"
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror ||
  { echo "the code's form differs from .clang-format: run clang-format-14 -i on the files named above"; exit 1; }
summary+=("form: as .clang-format says")

echo "== build and test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVILO_BENCH=ON -DBREVILO_WERROR=ON >/dev/null
cmake --build build/release -j"$jobs"
run_ctest build/release tests

echo "== install, Debian package, and the programs as the package installs them"
check_package build/release
summary+=("package: installed, lintian without errors, installed programs run")

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVILO_SANITIZE=ON -DBREVILO_BENCH=OFF -DBREVILO_WERROR=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_ctest build/sanitize sanitized

echo "== the tests that need no window under ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVILO_TSAN=ON -DBREVILO_BENCH=OFF \
  -DBREVILO_WERROR=ON >/dev/null
tsan_tests=(TestThreads TestTransferScope TestSafeReplace TestRecordStore TestSitePages TestPageTool TestDraftStore TestKnownHosts TestPageHistory TestFullDisk
  TestSecureTransfers TestPublish)
cmake --build build/tsan -j"$jobs" --target "${tsan_tests[@]}" UploadChild brevilo-pages fork-only
tsan_passed=0
for name in "${tsan_tests[@]}"; do
  home=$(mktemp -d)
  if ! in_session "$home" env TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan/tsan.supp" \
      build/tsan/tests/fork-only build/tsan/tests/"$name" >build/tsan/"$name".log 2>&1; then
    tail -n 80 build/tsan/"$name".log
    summary+=("thread sanitizer: $tsan_passed passed, $name failed")
    printf '%s\n' "${summary[@]}"
    exit 1
  fi
  rm -rf "$home"
  echo "-- $name: $(tail -n 1 build/tsan/"$name".log)"
  tsan_passed=$((tsan_passed + 1))
done
summary+=("thread sanitizer: $tsan_passed test programs without a report")

echo "== everything again with a second compiler, its warnings as errors"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVILO_BENCH=ON \
  -DBREVILO_WERROR=ON >/dev/null
cmake --build build/clang -j"$jobs"
summary+=("clang: everything builds without a warning")

echo "== fuzz targets, ${fuzz_seconds}s each"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBREVILO_FUZZ=ON -DBREVILO_TESTS=OFF -DBREVILO_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"
# Seeds: the sample site's pages (also with LF line ends) and the cases kept in fuzz/corpus.
seed() {  # target, sample pages...
  local work=build/fuzz/corpus-$1 page
  rm -rf "$work" && mkdir -p "$work"
  cp fuzz/corpus/"$1"/* "$work"/ 2>/dev/null || true
  shift
  for page in "$@"; do
    cp samples/site/"$page" "$work"/
    tr -d '\r' < samples/site/"$page" > "$work"/lf-"$page"
  done
}
seed record_stream
seed news_page index.html
seed link_index linkdata.html
seed link_page clubs.html gear.html
seed ftp_replies
fuzz_passed=0
for name in record_stream news_page link_index link_page ftp_replies; do
  work=build/fuzz/corpus-$name
  echo "-- $name"
  if ! build/fuzz/fuzz/"$name" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix=build/fuzz/ -print_final_stats=0 "$work" 2>build/fuzz/$name.log; then
    tail -n 60 build/fuzz/$name.log
    summary+=("fuzz: $fuzz_passed passed, 1 failed")
    printf '%s\n' "${summary[@]}"
    exit 1
  fi
  tail -n 2 build/fuzz/$name.log
  fuzz_passed=$((fuzz_passed + 1))
done
summary+=("fuzz: $fuzz_passed passed, 0 failed")

if end_started_processes; then
  summary+=("processes: none left running")
else
  summary+=("processes: the tests left some running")
  printf '%s\n' "${summary[@]}"
  exit 1
fi
printf '%s\n' "${summary[@]}"

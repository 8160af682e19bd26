#!/usr/bin/env bash
# Sets up everything and runs every test: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${BREVILO_FUZZ_SECONDS:-60}
summary=()

# Every test run gets a D-Bus session of its own with a fresh, unlocked keyring, and a home folder
# of its own, so that the credential store tests use a real store and touch nothing of the user's.
run_ctest() {  # build folder, label
  local log home
  log=$(mktemp)
  home=$(mktemp -d)
  if HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" dbus-run-session -- sh -c \
      'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh \
      ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 600 2>&1 | tee "$log"; then :; fi
  rm -rf "$home"
  local total failed
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -n1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
  rm -f "$log"
  if [ -z "$total" ]; then echo "ctest in $1 did not finish"; exit 1; fi
  summary+=("$2: $((total - failed)) passed, $failed failed")
  [ "$failed" -eq 0 ] || { printf '%s\n' "${summary[@]}"; exit 1; }
}

echo "== build and test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVILO_BENCH=ON >/dev/null
cmake --build build/release -j"$jobs"
run_ctest build/release tests

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVILO_SANITIZE=ON -DBREVILO_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build/sanitize sanitized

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
fuzz_passed=0
for name in record_stream news_page link_index link_page; do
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

printf '%s\n' "${summary[@]}"

# Sourced by the scale scripts in bench/ with `root` set to the repository:
# builds scarpix for Release in BUILD_DIR (default build-release) and times
# whole runs of it. Sets build, runs (RUNS, default 3), sizes (SIZES, default
# "1000 10000 100000 1000000") and work, a temporary directory removed at exit.
# With COMPARE set to another scarpix (say, one built from an earlier commit
# in a directory of its own), every timed input is run by it too and its
# files must be byte for byte those of the timed runs. With SCARPIX set to an
# executable, that one is timed instead of a build of this tree.
build="${BUILD_DIR:-$root/build-release}"
runs="${RUNS:-3}"
sizes=(${SIZES:-1000 10000 100000 1000000})

if [ -n "${SCARPIX:-}" ]; then
  # A scarpix built elsewhere, timed as it is.
  build="$(mktemp -d)"
  ln -s "$(realpath "$SCARPIX")" "$build/scarpix"
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target scarpix >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"; [ -z "${SCARPIX:-}" ] || rm -rf "$build"' EXIT

# new_input: an empty $work/input for the files of the next size, and no
# runs timed yet.
new_input() {
  mkdir -p "$work/input"
  rm -rf "$work/input"/*
  best=""
  cpu=""
  peak=0
}

# timed_run LABEL: one run of scarpix in $work/run, a fresh copy of
# $work/input (the commands rewrite their files, so every run starts from the
# same ones). Stops the script unless the command completed. Keeps in best the
# shortest elapsed seconds so far, in cpu the processor seconds of that run,
# and in peak the largest resident memory of any run in kB.
timed_run() {
  rm -rf "$work/run"
  cp -r "$work/input" "$work/run"
  local started="$EPOCHREALTIME"
  TEMP="$work/run" /usr/bin/time -f '%U %S %M' -o "$work/time" "$build/scarpix" >/dev/null
  local ended="$EPOCHREALTIME"
  if [ "$(tr -d ' \r\n' < "$work/run/SCXCMD" | tail -c 1)" != "1" ]; then
    echo "$1: the command did not complete" >&2
    exit 1
  fi
  local seconds user system kilobytes
  read -r user system kilobytes < "$work/time"
  # The elapsed time to the millisecond (time itself gives hundredths).
  seconds="$(awk "BEGIN { printf \"%.3f\", $ended - $started }")"
  if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then
    best="$seconds"
    cpu="$(awk "BEGIN { print $user + $system }")"
  fi
  [ "$kilobytes" -gt "$peak" ] && peak="$kilobytes"
  return 0
}

# peak_mb: the largest resident memory of the runs timed, in MB.
peak_mb() {
  awk "BEGIN { print $peak / 1024 }"
}

# compare_with_other LABEL: with COMPARE set, runs that scarpix once on a
# fresh copy of $work/input and stops the script unless it leaves every file
# byte for byte as the last timed run did.
compare_with_other() {
  [ -n "${COMPARE:-}" ] || return 0
  rm -rf "$work/other"
  cp -r "$work/input" "$work/other"
  TEMP="$work/other" "$COMPARE" >/dev/null
  if ! diff -r "$work/run" "$work/other" >/dev/null; then
    echo "$1: $COMPARE wrote other bytes" >&2
    exit 1
  fi
}

# factor NOW BEFORE: NOW / BEFORE with two decimals, or - without BEFORE.
factor() {
  if [ -z "$2" ] || awk "BEGIN { exit !($2 <= 0) }"; then echo -; else awk "BEGIN { printf \"%.2f\", $1 / $2 }"; fi
}

#!/usr/bin/env bash
# Runs the Windows scarpix.exe under Wine in a virtual X display (Xvfb) and
# holds it against the Linux build:
#   - every case folder (samples/*/ and tests/wine/cases/*/, each an exchange
#     directory with its SCXCMD) is run by both builds; every exchange file,
#     the exit code and the console output must match byte for byte;
#   - the status window is on the screen, captioned, placed and styled as the
#     window kit promises, while the driver waits for a CommandFile the host
#     still holds; a screenshot of it is saved;
#   - a CommandFile held by the host on every attempt ends in the silent stop;
#   - a large ENH ended from the Windows side at several moments leaves the
#     PointFile as the host wrote it or complete, the flag only beside the
#     complete result, and the next run clears what the killed one left;
#   - a failing run shows the "ERROR" box; dismissed, the run ends with exit
#     code 4 and the CommandFile as the host wrote it.
#
# Usage: tests/wine/run_wine_tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR...
# Each WINDOWS_BUILD_DIR holds a scarpix.exe. All of them are checked as
# files (GUI program, no DLL beside it, and on 32-bit x86 no x87 arithmetic in
# Scarpix's own code); the first one that this machine can execute is run
# under Wine. A 32-bit exe needs a machine that runs 32-bit
# x86 code; on one that does not, pass a 64-bit build as well.
# The screenshot goes to the run's WINDOWS_BUILD_DIR as wine-status-window.png.
#
# Needs: wine (wine64 for a 64-bit exe), xvfb-run, xdotool, ImageMagick's
# import, and the mingw-w64 compiler of the exe's architecture (for the
# stand-in host, wine_host.cpp). Ends with "N passed, M failed"; the exit code
# is non-zero when anything failed.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

# ---------------------------------------------------------------- results
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   - $1"; }
fail() {
    failed=$((failed + 1))
    echo "FAIL - $1"
    [ $# -gt 1 ] && printf '       %s\n' "${@:2}"
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# The screen the window kit centres on; the status window's left edge is
# 1024 / 2 - 87 = 425 and its top edge 768 / 2 = 384.
screen_width=1024
screen_height=768
status_title='Scarpix DEMO ...'
status_pattern='^Scarpix DEMO \.\.\.$'

# Z: is Wine's drive for the Unix root.
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }

# "i386", "x86-64" or "" from the PE header of an executable.
pe_machine() {
    local offset machine
    offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return
    [ -n "$offset" ] || return
    machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
    case $machine in
        014c) echo i386 ;;
        8664) echo x86-64 ;;
    esac
}

mingw_prefix() { [ "$1" = i386 ] && echo i686-w64-mingw32 || echo x86_64-w64-mingw32; }

# The Wine loader for the machine type. Debian's "wine" command falls back on
# the 64-bit loader, which cannot start an i386 exe, so the 32-bit loader is
# named directly.
wine_loader() {
    if [ "$1" = i386 ]; then
        [ -x /usr/lib/wine/wine ] && echo /usr/lib/wine/wine
    else
        for w in "$(command -v wine64)" /usr/lib/wine/wine64 "$(command -v wine)"; do
            [ -n "$w" ] && [ -x "$w" ] && { echo "$w"; return; }
        done
    fi
}

# An exe the tests can run: a GUI program that needs no DLL beyond those of
# Windows itself.
check_exe() {
    local exe=$1 machine objdump headers dlls extra
    machine=$(pe_machine "$exe")
    if [ -z "$machine" ]; then
        fail "$exe is a Windows executable"
        return
    fi
    objdump=$(mingw_prefix "$machine")-objdump
    if ! command -v "$objdump" >/dev/null; then
        fail "$exe: $objdump is installed"
        return
    fi
    headers=$("$objdump" -p "$exe")
    dlls=$(echo "$headers" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
    extra=$(echo "$dlls" | tr ' ' '\n' | grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL|' || true)
    if echo "$headers" | grep -E '^Subsystem\s+0+2\s' >/dev/null && [ -z "$extra" ]; then
        pass "$exe ($machine): GUI program, needs only $dlls"
    else
        fail "$exe ($machine): GUI program that needs only the system DLLs" "imports: $dlls"
    fi
    # On 32-bit x86 every number of Scarpix's own must be computed with SSE2,
    # as on x86-64: x87 arithmetic would round through 80-bit intermediates.
    # x87 loads, stores and integer conversions are exact and may remain.
    if [ "$machine" = i386 ]; then
        local x87
        x87=$("$(mingw_prefix "$machine")-objdump" -d -C "$exe" | awk '
            /^[0-9a-f]+ <.*>:$/ { own = ($0 ~ /<scarpix::/) }
            own && /\tf(add|sub|subr|mul|div|divr|sqrt|prem|prem1|scale|rndint|sin|cos|patan|yl2x)[a-z]*[ \t]/ { n++ }
            END { print n + 0 }')
        if [ "$x87" -eq 0 ]; then
            pass "$exe: Scarpix's own code does its arithmetic in SSE2, none in x87"
        else
            fail "$exe: Scarpix's own code does its arithmetic in SSE2, none in x87" \
                "$x87 x87 arithmetic instructions"
        fi
    fi
}

# ------------------------------------------------------- outside the display
if [ "${1:-}" != --inside ]; then
    if [ $# -lt 2 ]; then
        echo "usage: $0 LINUX_BUILD_DIR WINDOWS_BUILD_DIR..." >&2
        exit 2
    fi
    linux_build=$(cd "$1" && pwd) || exit 2
    shift
    chosen=""
    for dir in "$@"; do
        exe=$(cd "$dir" 2>/dev/null && pwd)/scarpix.exe
        if [ ! -f "$exe" ]; then
            fail "$dir holds scarpix.exe"
            continue
        fi
        check_exe "$exe"
        [ -n "$chosen" ] && continue
        machine=$(pe_machine "$exe")
        loader=$(wine_loader "$machine")
        if [ -n "$loader" ] && "$loader" --version >/dev/null 2>&1; then
            chosen=$exe
        else
            echo "note - $exe ($machine) is not run: this machine has no Wine that executes $machine code"
        fi
    done
    [ -x "$linux_build/scarpix" ] || fail "$linux_build holds the Linux scarpix"
    [ -n "$chosen" ] || fail "one of the Windows builds can run under Wine here"
    for tool in xvfb-run xdotool import "$(mingw_prefix "$(pe_machine "${chosen:-x}")")-g++"; do
        command -v "$tool" >/dev/null || fail "$tool is installed"
    done
    [ "$failed" -eq 0 ] || finish

    work=$(mktemp -d /tmp/scarpix-wine.XXXXXX)
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    cleanup() {
        local server
        server=$(dirname "$(wine_loader "$(pe_machine "$chosen")")")/wineserver
        [ -x "$server" ] || server=$(command -v wineserver)
        [ -n "$server" ] && WINEPREFIX=$work/prefix "$server" -k >/dev/null 2>&1
        rm -rf "$work"
    }
    trap cleanup EXIT
    xvfb-run -a -s "-screen 0 ${screen_width}x${screen_height}x24" \
        bash "${BASH_SOURCE[0]}" --inside "$linux_build" "$chosen" "$work" "$passed"
    exit
fi

# -------------------------------------------------------- inside the display
linux_build=$2
exe=$3
work=$4
passed=$5
machine=$(pe_machine "$exe")
wine=$(wine_loader "$machine")
win_exe=$(windows_path "$exe")
artifacts=$(dirname "$exe")
echo "running $exe ($machine) with $wine"

host_exe=$work/wine_host.exe
if ! "$(mingw_prefix "$machine")-g++" -std=c++20 -O2 -static -o "$host_exe" "$here/wine_host.cpp" 2>"$work/host-build.log"; then
    fail "the stand-in host builds" "$(cat "$work/host-build.log")"
    finish
fi
host() { timeout 60 "$wine" "$host_exe" "$@"; }

# A fresh prefix; Wine draws the window frames itself (there is no window
# manager), so the X window is the whole Windows window, caption included.
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 "$wine" wineboot -i >"$work/boot.log" 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$work/boot.log" 2>&1
if [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
    fail "the Wine prefix initialises" "$(tail -5 "$work/boot.log")"
    finish
fi

# ------------------------------------------------------------ case folders
# Runs the Linux scarpix in $1 and scarpix.exe in $2 (copies of one case);
# the console output goes to console.out beside each.
run_both() {
    (cd "$1" && TEMP="$1" timeout 60 "$linux_build/scarpix" >"$1.console" 2>"$1.err")
    echo $? >"$1.rc"
    host run "$(windows_path "$2")" "$win_exe" >"$2.console" 2>"$2.err"
    echo $? >"$2.rc"
}

# Every file of the two folders, the exit code and the console output agree.
compare_runs() {
    local name=$1 linux=$2 windows=$3 differences=()
    local linux_files windows_files
    linux_files=$(cd "$linux" && ls -A)
    windows_files=$(cd "$windows" && ls -A)
    [ "$linux_files" = "$windows_files" ] ||
        differences+=("files: Linux [$(echo $linux_files)] Windows [$(echo $windows_files)]")
    for file in $linux_files; do
        [ -f "$windows/$file" ] || continue
        cmp -s "$linux/$file" "$windows/$file" ||
            differences+=("$file differs: $(cmp "$linux/$file" "$windows/$file" 2>&1 | head -1)")
    done
    [ "$(cat "$linux.rc")" = "$(cat "$windows.rc")" ] ||
        differences+=("exit code: Linux $(cat "$linux.rc"), Windows $(cat "$windows.rc")")
    cmp -s "$linux.console" "$windows.console" ||
        differences+=("console output differs: Linux $(od -c "$linux.console" | head -3)"
                      "Windows $(od -c "$windows.console" | head -3)")
    if [ ${#differences[@]} -eq 0 ]; then
        pass "case $name: exit code $(cat "$windows.rc"), exchange files and console output as the Linux build's"
    else
        fail "case $name: the same bytes as the Linux build" "${differences[@]}"
    fi
}

cases=()
for dir in "$root"/samples/*/ "$here"/cases/*/; do
    [ -f "$dir/SCXCMD" ] && cases+=("${dir%/}")
done
for dir in "${cases[@]}"; do
    name=$(basename "$(dirname "$dir")")-$(basename "$dir")
    mkdir -p "$work/linux/$name" "$work/windows/$name"
    # The exchange files only, not a sample's expected/ folder.
    find "$dir" -maxdepth 1 -type f -exec cp {} "$work/linux/$name/" \;
    find "$dir" -maxdepth 1 -type f -exec cp {} "$work/windows/$name/" \;
    run_both "$work/linux/$name" "$work/windows/$name"
    compare_runs "$name" "$work/linux/$name" "$work/windows/$name"
done
tin_case=$here/cases/tin

# ------------------------------------------------------------ status window
# The host holds the CommandFile, so the driver keeps retrying with its
# window up; the host lets go 1.2 s after it has seen the window, well within
# the driver's 100 attempts, and the command then completes.
dir=$work/window
mkdir -p "$dir"
cp -R "$tin_case/." "$dir/"
timeout 120 "$wine" "$host_exe" hold "$(windows_path "$dir")" "$win_exe" "$(windows_path "$dir/SCXCMD")" 1200 \
    >"$dir.out" 2>"$dir.err" &
host_pid=$!
window=""
for _ in $(seq 1 1200); do
    window=$(xdotool search --name "$status_pattern" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
done
geometry=""
if [ -n "$window" ]; then
    import -window root "$artifacts/wine-status-window.png" 2>/dev/null
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
    title=$(xdotool getwindowname "$window" 2>/dev/null)
fi
wait "$host_pid"
host_rc=$?
if [ -n "$window" ] && [ "$title" = "$status_title" ]; then
    pass "the status window \"$status_title\" is on the display while the driver waits for the CommandFile"
else
    fail "the status window \"$status_title\" is on the display while the driver waits for the CommandFile" \
        "host exit code $host_rc, output: $(cat "$dir.out")"
fi
expected="left=425 top=384 client=175x1 screen=${screen_width}x${screen_height} caption=1 sizing=1"
expected+=" sysmenu=0 minimize=0 maximize=0 menu=0 visible=1 normal=1 owner=0"
if [ "$(head -1 "$dir.out" | tr -d '\r')" = "$expected" ]; then
    pass "status window: caption and sizing border only, client 175 x 1, at (425, 384), shown normally"
else
    fail "status window: caption and sizing border only, client 175 x 1, at (425, 384), shown normally" \
        "expected: $expected" "got:      $(head -1 "$dir.out")"
fi
read -r x y width height <<<"$(echo "$geometry" | sed 's/[A-Z]*=//g')"
if [ -n "${x:-}" ] && [ "$x" -eq 425 ] && [ "$y" -eq 384 ] && [ "$width" -gt 175 ] && [ "$height" -lt 40 ]; then
    pass "on the X display the window is a caption bar alone at (425, 384): $geometry"
else
    fail "on the X display the window is a caption bar alone at (425, 384)" "geometry: $geometry"
fi
if [ "$host_rc" -eq 0 ] && cmp -s "$dir/SCXCMD" "$work/linux/cases-tin/SCXCMD" &&
    cmp -s "$dir/SCARPIX.3DF" "$work/linux/cases-tin/SCARPIX.3DF" &&
    [ -z "$(xdotool search --name "$status_pattern" 2>/dev/null)" ]; then
    pass "once the host lets go the command completes and the window is gone"
else
    fail "once the host lets go the command completes and the window is gone" \
        "host exit code $host_rc" "$(ls -l "$dir")"
fi

# ------------------------------------------------------------- killed runs
dir=$work/killed
mkdir -p "$dir"
printf 'ENH 400000 0\r\n' >"$dir.cmd"
awk 'BEGIN { printf "XYZ\r\n"; for (s = 0; s < 200000; s++) { c = int(s / 100); k = s % 100;
     printf "%d %d %d\r\n%d %d %d\r\n", k, c, k % 7, k + 1, c, (k + 1) % 7 } }' >"$dir.xyz"
lay_out() { cp "$dir.cmd" "$1/SCXCMD" && cp "$dir.xyz" "$1/SCARPIX.XYZ"; }
lay_out "$dir"
(cd "$dir" && TEMP="$dir" timeout 120 "$linux_build/scarpix" >/dev/null 2>&1)
# The whole run on the Windows side, then ends at moments spread over it.
whole=$work/killed-whole
mkdir -p "$whole"
# The shorter of two whole runs, so that a slow first start does not spread
# the moments beyond the run.
run_ms=
for _ in 1 2; do
    lay_out "$whole"
    started=$(date +%s%N)
    host run "$(windows_path "$whole")" "$win_exe" >/dev/null 2>&1
    took=$((($(date +%s%N) - started) / 1000000))
    [ -z "$run_ms" ] || [ "$took" -lt "$run_ms" ] && run_ms=$took
done
interrupted=0
broken=()
for percent in 10 25 40 55 70 85 95; do
    ms=$((run_ms * percent / 100))
    killed=$work/killed-$percent
    mkdir -p "$killed"
    lay_out "$killed"
    host kill "$(windows_path "$killed")" "$win_exe" "$ms" >/dev/null 2>&1
    [ $? -eq 99 ] && interrupted=$((interrupted + 1))
    if cmp -s "$killed/SCXCMD" "$dir/SCXCMD"; then
        cmp -s "$killed/SCARPIX.XYZ" "$dir/SCARPIX.XYZ" || broken+=("${ms} ms: the flag beside an incomplete PointFile")
    elif ! cmp -s "$killed/SCXCMD" "$dir.cmd"; then
        broken+=("${ms} ms: SCXCMD neither the host's nor flagged")
    fi
    cmp -s "$killed/SCARPIX.XYZ" "$dir.xyz" || cmp -s "$killed/SCARPIX.XYZ" "$dir/SCARPIX.XYZ" ||
        broken+=("${ms} ms: SCARPIX.XYZ neither the host's nor complete ($(stat -c %s "$killed/SCARPIX.XYZ") bytes)")
done
if [ "$interrupted" -gt 0 ] && [ ${#broken[@]} -eq 0 ]; then
    pass "a large ENH ($run_ms ms) ended at $interrupted moments of its run: every file the host's or complete"
else
    fail "a large ENH ended part-way: every file the host's or complete" "ended part-way: $interrupted" "${broken[@]}"
fi
lay_out "$killed"
host run "$(windows_path "$killed")" "$win_exe" >/dev/null 2>&1
if cmp -s "$killed/SCXCMD" "$dir/SCXCMD" && cmp -s "$killed/SCARPIX.XYZ" "$dir/SCARPIX.XYZ" &&
    [ -z "$(ls "$killed" | grep SCXNEW)" ]; then
    pass "the next run completes and leaves nothing of the tool's own"
else
    fail "the next run completes and leaves nothing of the tool's own" "$(ls -l "$killed")"
fi

# ------------------------------------------------------------- silent stop
dir=$work/silent
mkdir -p "$dir"
cp -R "$tin_case/." "$dir/"
host hold "$(windows_path "$dir")" "$win_exe" "$(windows_path "$dir/SCXCMD")" -1 >"$dir.out" 2>"$dir.err"
host_rc=$?
if [ "$host_rc" -eq 0 ] && cmp -s "$dir/SCXCMD" "$tin_case/SCXCMD" && [ ! -e "$dir/SCARPIX.3DF" ]; then
    pass "a CommandFile held on every attempt: silent stop, exit code 0, file untouched, no command run"
else
    fail "a CommandFile held on every attempt: silent stop, exit code 0, file untouched, no command run" \
        "exit code $host_rc" "$(ls -l "$dir")"
fi

# ---------------------------------------------------------- failure report
dir=$work/failure
mkdir -p "$dir"
printf 'TIN 45 0\r\n' >"$dir/SCXCMD"
cp "$dir/SCXCMD" "$dir.written"
timeout 120 "$wine" "$host_exe" run "$(windows_path "$dir")" "$win_exe" >"$dir.out" 2>"$dir.err" &
host_pid=$!
box_report=$(timeout 90 "$wine" "$host_exe" box 2>/dev/null | tr -d '\r')
box=$(xdotool search --name '^ERROR$' 2>/dev/null | head -1)
if [[ "$box_report" =~ ^owner=0\ foreground=1\ buttons=1\ \(OK\)\ icons=0\ text=.*SCARPIX\.XYZ ]]; then
    pass "a missing PointFile brings up the \"ERROR\" box: no owner, in front, one OK button, no icon, names the file"
else
    fail "a missing PointFile brings up the \"ERROR\" box: no owner, in front, one OK button, no icon, names the file" \
        "box: ${box_report:-none}"
fi
if [ -n "$box" ] && [ -n "$(xdotool search --name "$status_pattern" 2>/dev/null)" ]; then
    pass "the status window stays on the display while the box is up"
else
    fail "the status window stays on the display while the box is up"
fi
[ -n "$box" ] && xdotool key --window "$box" Return 2>/dev/null
for _ in $(seq 1 300); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid"
    fail "the box dismissed with the Return key ends the run"
else
    wait "$host_pid"
    host_rc=$?
    if [ "$host_rc" -eq 4 ] && cmp -s "$dir/SCXCMD" "$dir.written"; then
        pass "the box dismissed, the run ends with exit code 4 and the CommandFile as the host wrote it"
    else
        fail "the box dismissed, the run ends with exit code 4 and the CommandFile as the host wrote it" \
            "exit code $host_rc" "$(od -c "$dir/SCXCMD" | head -2)"
    fi
fi

[ -f "$artifacts/wine-status-window.png" ] && echo "screenshot: $artifacts/wine-status-window.png"
finish

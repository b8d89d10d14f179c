#!/usr/bin/env bash
# Every program answers --help and --version on stdout with exit code 0, and
# names an unknown option as unknown with exit code 2, wherever it stands. The
# panel is run with no display to reach: had it started Qt for these, it could
# not have answered.
#
#   command_line_test.sh VERSION NAME=PATH...
set -uo pipefail
version=$1
shift
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# run PROGRAM ARGS...: sets $code, output in $out and $err.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$@" >"$out" 2>"$err" </dev/null
    code=$?
}

for pair in "$@"; do
    name=${pair%%=*}
    program=${pair#*=}

    run "$program" --help
    [ "$code" -eq 0 ] || fail "$name --help exits $code: $(cat "$err")"
    grep -q "^Usage: $name" "$out" || fail "$name --help does not start its usage with 'Usage: $name'"

    run "$program" --version
    [ "$code" -eq 0 ] || fail "$name --version exits $code: $(cat "$err")"
    [ "$(cat "$out")" = "$name $version" ] || fail "$name --version says '$(cat "$out")'"

    # The panel sees what is left once Qt has taken its own options: it needs
    # a platform for that, and must end before it opens a window.
    platform=()
    [ "$name" = KV-840 ] && platform=(env QT_QPA_PLATFORM=offscreen)
    for args in "--no-such-option" "--help-me" "-Z"; do
        run "${platform[@]}" "$program" $args
        [ "$code" -eq 2 ] || fail "$name $args exits $code, not 2"
        grep -q "unknown option:\? $args\$" "$err" || fail "$name $args: '$(head -n1 "$err")'"
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "command lines of $# programs behave"

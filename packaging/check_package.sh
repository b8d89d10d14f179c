#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as an operator's
# machine would see it: file name, control fields, file list, maintainer
# scripts, lintian, the desktop entry and AppStream metadata, the service's
# unit, configuration and manual page, and the programs started from the
# unpacked tree (the panel as an ordinary user and as root, with its settings
# under ~/.config/KV-840, connected to the packaged simulator and logging into
# ~/.local/share/KV-840).
#
#   check_package.sh CPACK CPACK_CONFIG WORK_DIR VERSION APP_ID COMMAND...
#
# COMMAND...: the command-line programs the package must hold (kv840-sim, and
# kv840ctl when it is built). Nothing is installed on this machine.
set -euo pipefail

cpack=$1
config=$2
work=$3
version=$4
app_id=$5
commands=("${@:6}")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work"
run=$(mktemp -d /tmp/kv840-package.XXXXXX)
sim_pid=
panel_pid=
service_pid=
cleanup() {
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null && wait "$panel_pid" 2>/dev/null
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    chmod -R u+w "$run" 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT

# --- The package ------------------------------------------------------------------------------
if ! "$cpack" --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/KV-840_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
    ls -l "$work/out" >&2
    echo "FAIL: no $(basename "$deb")" >&2
    exit 1
fi
pass "package $(basename "$deb")"

# --- Control fields ---------------------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    if [ "$value" = "$2" ]; then pass "$1: $value"; else fail "$1 is '$value', not '$2'"; fi
}
expect_field Package kv840
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section electronics
expect_field Priority optional
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 3 ] || fail "Description has no long text"
depends=$(field Depends)
echo "Depends: $depends"
depends_on() { [[ ", $depends," == *", $1 (>= "*")"* ]]; }
# adduser makes kv840d's user in postinst.
[[ ", $depends," == *", adduser,"* ]] || fail "Depends lacks adduser"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    depends_on "$package" || fail "Depends lacks '$package (>= ...)'"
done
# lum_io travels inside the package: nothing may ask for it from outside.
[[ "$depends" != *lum* ]] || fail "Depends names lum_io"
[[ "$(field Recommends)" == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n"

# --- File list --------------------------------------------------------------------------------
dpkg-deb --contents "$deb" | awk '{ name = $6; for (i = 7; i <= NF; i++) name = name " " $i; print substr($1, 1, 1), name }' |
    sed 's| -> .*||; s|^\(.\) \./|\1 /|' >"$work/contents"
grep -v '^d' "$work/contents" | cut -c3- | sort >"$work/files"
ma=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
{
    printf '%s\n' /usr/lib/kv840/KV-840 /usr/lib/kv840/liblum_io.so /usr/bin/KV-840 \
        /usr/share/kv840/help/kv840rus.html /usr/share/kv840/help/kv840eng.html \
        /usr/lib/kv840/kv840rus.html /usr/lib/kv840/kv840eng.html \
        /usr/include/kv840/lum_io.h "/usr/lib/$ma/pkgconfig/lum_io.pc" \
        "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
        "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
        /usr/share/doc/kv840/copyright /usr/share/doc/kv840/changelog.gz \
        /usr/share/man/man1/KV-840.1.gz \
        /usr/lib/kv840/kv840d /usr/bin/kv840d /usr/lib/systemd/system/kv840d.service \
        /etc/kv840/kv840d.conf /usr/share/doc/kv840/examples/kv840d.conf.example \
        /usr/share/man/man8/kv840d.8.gz
    for command in "${commands[@]}"; do
        printf '%s\n' "/usr/share/man/man1/$command.1.gz" "/usr/bin/$command"
        # Programs that use lum_io live beside it.
        [ "$command" = kv840-sim ] || echo "/usr/lib/kv840/$command"
    done
} | sort >"$work/expected"
if diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
    pass "file list ($(wc -l <"$work/files") files)"
else
    fail "file list differs from the expected one (- missing, + unexpected):"
    cat "$work/files.diff" >&2
fi

# --- Reproducible -----------------------------------------------------------------------------
# A second package from the same tree is the same file: every time stamp is the
# changelog's date, not the build's.
if "$cpack" --config "$config" -B "$work/again" >"$work/cpack-again.log" 2>&1 &&
    cmp "$deb" "$work/again/$(basename "$deb")"; then
    pass "a second package of the same tree is the same file"
else
    fail "a second package of the same tree differs"
fi
if [ -n "${KV840_SOURCE_DATE_EPOCH:-}" ]; then
    stamps=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)
    expected_stamp=$(TZ=UTC date -d "@$KV840_SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
    if [ "$stamps" = "$expected_stamp" ]; then
        pass "every file dated $expected_stamp UTC (the changelog's)"
    else
        fail "file dates are not only the changelog's $expected_stamp: $(echo "$stamps" | head -n3)"
    fi
fi

# --- Maintainer scripts -----------------------------------------------------------------------
# Only kv840d's: its user and its unit. The library lies in a private directory
# that ldconfig never reads, so none of them runs it.
control=$work/control
rm -rf "$control"
dpkg-deb --control "$deb" "$control"
members=
for member in "$control"/*; do
    case ${member##*/} in control | md5sums) ;; *) members+="${member##*/} " ;; esac
done
if [ "$members" = "conffiles postinst postrm prerm " ]; then
    pass "control members: conffiles and kv840d's postinst, postrm, prerm"
else
    fail "control members besides control and md5sums are '$members'"
fi
[ "$(cat "$control/conffiles" 2>/dev/null)" = /etc/kv840/kv840d.conf ] ||
    fail "conffiles is not /etc/kv840/kv840d.conf alone"
! grep -l ldconfig "$control"/post* "$control"/prerm 2>/dev/null || fail "a maintainer script runs ldconfig"

# The scripts run with every command they call replaced by a stand-in that
# logs its arguments, on this machine without a running systemd
# (/run/systemd/system is only tested by the scripts, never faked here).
# deb-systemd-helper answers was-enabled and debian-installed as $enabled says.
stubs=$run/stubs
calls=$run/calls
users=$run/users
mkdir -p "$stubs"
for command in adduser deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$command" "$calls" >"$stubs/$command"
done
echo "echo kv840 >>'$users'" >>"$stubs/adduser"
# shellcheck disable=SC2016 # the stand-ins expand their own arguments
echo 'case "$*" in *was-enabled* | *debian-installed*) [ "$KV840_ENABLED" = 1 ] ;; esac' \
    >>"$stubs/deb-systemd-helper"
# shellcheck disable=SC2016
printf '#!/bin/sh\n[ "$1" = passwd ] && grep -qx "$2" "%s" 2>/dev/null\n' "$users" >"$stubs/getent"
chmod +x "$stubs"/*
script_calls() { # USERS ENABLED SCRIPT ARGS...: the calls it made, or FAILED
    printf '%s' "$1" >"$users"
    : >"$calls"
    if env PATH="$stubs:/usr/bin:/bin" KV840_ENABLED="$2" sh -e "$control/$3" "${@:4}" >/dev/null 2>&1; then
        tr '\n' ';' <"$calls"
    else
        echo FAILED
    fi
}
# Case: users before, enabled, script and arguments | calls that must be there | calls that must not.
while IFS='|' read -r case must never; do
    read -r before enabled script args <<<"$case"
    [ "$before" = - ] && before=
    # shellcheck disable=SC2086 # the arguments are words
    answer=$(script_calls "$before" "$enabled" "$script" $args)
    ok=1
    [ "$answer" != FAILED ] || ok=0
    for word in $must; do [[ "$answer" == *"${word//_/ }"* ]] || ok=0; done
    for word in $never; do [[ "$answer" != *"${word//_/ }"* ]] || ok=0; done
    if [ $ok -eq 1 ]; then pass "$script $args: $answer"; else fail "$script $args: $answer"; fi
done <<'EOF_CASES'
- 0 postinst configure          |adduser_--system_--group update-state |enable_ deb-systemd-invoke systemctl
kv840 0 postinst configure 1.3  |update-state                          |adduser enable_ deb-systemd-invoke
kv840 1 postinst configure 1.3  |unmask enable_kv840d.service          |adduser deb-systemd-invoke
kv840 1 prerm upgrade 1.5       |                                      |deb-systemd-invoke adduser
kv840 1 prerm remove            |                                      |adduser
kv840 1 postrm remove           |mask_kv840d.service                   |adduser
kv840 0 postrm purge            |purge_kv840d.service                  |adduser
EOF_CASES

# --- lintian ----------------------------------------------------------------------------------
if TZ=UTC lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian: no errors or warnings ($(grep -c '^[IP]:' "$work/lintian.log" || true) other remarks)"
else
    fail "lintian reports errors or warnings:"
    cat "$work/lintian.log" >&2
fi

# --- Unpacked tree ----------------------------------------------------------------------------
root=$run/root
dpkg-deb --extract "$deb" "$root"
chmod 755 "$run"

# Every library a packaged binary loads comes from a package named in Depends
# (with the version dpkg-shlibdeps found), except lum_io, which is inside.
needed=$(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print |
    xargs -r objdump -p | awk '$1 == "NEEDED" { print $2 }' | sort -u | grep -vx liblum_io.so || true)
for soname in $needed; do
    owner=$( (dpkg -S "*/$ma/$soname" || dpkg -S "*/$soname") 2>/dev/null | head -n1 | cut -d: -f1)
    if [ -z "$owner" ]; then
        fail "no package on this machine holds $soname"
    elif depends_on "$owner"; then
        pass "$soname: Depends on $owner"
    else
        fail "$soname comes from $owner, which Depends lacks"
    fi
done
if desktop-file-validate "$root/usr/share/applications/$app_id.desktop"; then
    pass "desktop entry valid"
else
    fail "desktop-file-validate"
fi
if appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml" \
    >"$work/appstream.log" 2>&1; then
    pass "AppStream metadata valid"
else
    fail "appstreamcli validate:"
    cat "$work/appstream.log" >&2
fi
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/man8/*.8.gz; do
    for section in NAME SYNOPSIS DESCRIPTION; do
        if ! zcat "$page" | grep -q "^\.SH $section"; then
            fail "$(basename "$page") has no $section section"
        fi
    done
done
# --- The service ------------------------------------------------------------------------------
# Its page documents every key of the example (commented-out keys included)
# and the signals, exit codes and files an administrator looks up.
page8=$(zcat "$root/usr/share/man/man8/kv840d.8.gz")
for section in CONFIGURATION "MQTT TOPICS" SIGNALS "EXIT STATUS" FILES; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$page8" || fail "kv840d(8) has no $section section"
done
example=$root/usr/share/doc/kv840/examples/kv840d.conf.example
keys=$(sed -n 's/^#\?\([a-z_]*\) = .*/\1/p' "$example" | sort -u)
[ -n "$keys" ] || fail "no keys found in $example"
undocumented=
for key in $keys; do
    grep -qx "\.B $key" <<<"$page8" || undocumented+=" $key"
done
if [ -z "$undocumented" ]; then
    pass "kv840d(8) documents the $(wc -w <<<"$keys") keys of the example"
else
    fail "kv840d(8) lacks the keys:$undocumented"
fi
unit=$root/usr/lib/systemd/system/kv840d.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
if [ "$exec_start" = "/usr/bin/kv840d --config /etc/kv840/kv840d.conf" ] &&
    grep -qx 'User=kv840' "$unit" && grep -qx 'SupplementaryGroups=dialout' "$unit" &&
    grep -qx 'StateDirectory=kv840' "$unit" && ! grep -q '^PrivateDevices=yes' "$unit"; then
    pass "kv840d.service runs the packaged kv840d on its conffile as kv840 with dialout"
else
    fail "kv840d.service does not run /usr/bin/kv840d as kv840 with dialout and /var/lib/kv840"
fi
# systemd-analyze checks every directive and that the command is executable;
# it reads the installed system's units, so the copy it checks runs the
# unpacked program. Anything it says (an unknown key is only a warning) fails.
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$run/unit"
    sed "s|/usr/bin/kv840d|$root/usr/bin/kv840d|" "$unit" >"$run/unit/kv840d.service"
    if systemd-analyze verify --man=no "$run/unit/kv840d.service" >"$work/verify.log" 2>&1 &&
        [ ! -s "$work/verify.log" ]; then
        pass "systemd-analyze verify kv840d.service"
    else
        fail "systemd-analyze verify kv840d.service:"
        cat "$work/verify.log" >&2
    fi
else
    echo "skipped: systemd-analyze verify (no systemd-analyze on this machine)"
fi
# The conffile is good as installed (so that systemctl start works once its
# port is right), and so is the example.
for config in "$root/etc/kv840/kv840d.conf" "$example"; do
    if "$root/usr/bin/kv840d" --check --config "$config" >"$work/check.log" 2>&1; then
        pass "kv840d --check ${config#"$root"}: $(cat "$work/check.log")"
    else
        fail "kv840d --check ${config#"$root"}:"
        cat "$work/check.log" >&2
    fi
done

# The menu entry starts the launcher of this package and shows its icon.
entry="$root/usr/share/applications/$app_id.desktop"
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$exec_command" ] && [ -e "$root/usr/bin/$exec_command" ] ||
    fail "the desktop entry starts '$exec_command', which is not in /usr/bin"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "the desktop entry's icon '$icon' is not in the hicolor theme"
if [ "$(readlink "$root/usr/bin/KV-840")" = ../lib/kv840/KV-840 ]; then
    pass "launcher /usr/bin/KV-840"
else
    fail "/usr/bin/KV-840 is not a relative link to the program"
fi
for help in kv840rus.html kv840eng.html; do
    [ -f "$root/usr/lib/kv840/$help" ] || fail "$help is not reachable beside the program"
done

# An integrator's program built with lum_io.pc: it compiles against the packaged
# header, links the packaged library and finds it at run time through the run
# path the file sets (/usr/lib/kv840; for this run, the unpacked copy).
cat >"$run/client.c" <<'EOF_C'
#include <lum_io.h>
#include <stdio.h>
int main(void) {
    printf("lum_io %d\n", DLL_GetVersion());
    return DLL_GetVersion() == LUM_IO_VERSION ? 0 : 1;
}
EOF_C
pc=(env PKG_CONFIG_LIBDIR="$root/usr/lib/$ma/pkgconfig" pkg-config)
libs=$("${pc[@]}" --libs lum_io || true)
[[ " $libs " == *" -L/usr/lib/kv840 -Wl,-rpath,/usr/lib/kv840 -llum_io "* ]] ||
    fail "pkg-config --libs lum_io gives '$libs'"
if flags=$("${pc[@]}" --define-variable=prefix="$root/usr" --cflags --libs lum_io) &&
    # shellcheck disable=SC2086 # the flags are words
    cc -o "$run/client" "$run/client.c" $flags >"$work/client.log" 2>&1 &&
    env -u LD_LIBRARY_PATH "$run/client" >>"$work/client.log" 2>&1; then
    pass "a program built with pkg-config lum_io runs ($(tail -n1 "$work/client.log"))"
else
    fail "building or running a program with pkg-config lum_io (flags: ${flags:-none}):"
    cat "$work/client.log" >&2
fi

# Everything else runs from the unpacked tree only: no build tree on the library path.
unset LD_LIBRARY_PATH
# The panel answers both without a display.
for command in KV-840 kv840d "${commands[@]}"; do
    if env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$command" --help >"$work/$command-help.txt" 2>&1 &&
        grep -q "^Usage: $command" "$work/$command-help.txt"; then
        pass "$command --help"
    else
        fail "$command --help:"
        cat "$work/$command-help.txt" >&2
    fi
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$command" --version 2>&1) || true
    [ "$answer" = "$command $version" ] || fail "$command --version says '$answer'"
done

# The panel started from the package, as an ordinary user and (where this runs
# as root) as root, who may write into /usr/lib/kv840 and still must not: each
# home holds the only settings, with logging on. Connecting at start to the
# packaged simulator proves that the panel found liblum_io.so through $ORIGIN
# and read ~/.config/KV-840/settings.ini; the database must appear under
# ~/.local/share/KV-840, and nothing in the program's directory.
users=()
if [ "$(id -u)" -eq 0 ]; then
    users=(nobody root)
else
    # The unpacked tree belongs to this user: take the write bit away as an
    # installed /usr/lib would.
    chmod -R a-w "$root/usr/lib/kv840"
    users=("$(id -un)")
fi
before=$(ls -A "$root/usr/lib/kv840")

"$root/usr/bin/kv840-sim" --tcp 127.0.0.1:0 --verbose >"$run/sim.out" 2>"$run/sim.err" &
sim_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^kv840-sim: TCP 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$run/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$run/sim.err" >&2; echo "FAIL: the simulator did not start" >&2; exit 1; }

run_panel() {
    local user=$1
    local home=$run/home-$user runtime=$run/runtime-$user
    local as_user=()
    mkdir -p "$home/.config/KV-840" "$runtime"
    chmod 700 "$runtime"
    printf '[SETTINGS]\r\ncom_name=TCP/IP\r\ntcp_adr=127.0.0.1\r\ntcp_port=%s\r\nwin_autoconn=1\r\nwin_language=1\r\ndb_bEnable=True\r\ndb_dwTime=1\r\n' \
        "$port" >"$home/.config/KV-840/settings.ini"
    if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
        as_user=(setpriv "--reuid=$(id -u "$user")" "--regid=$(id -g "$user")" --clear-groups --)
        chown -R "$(id -u "$user"):$(id -g "$user")" "$home" "$runtime"
    fi
    local polls_before
    polls_before=$(grep -c '^kv840-sim: rx 01 03 00 00 00 02 ' "$run/sim.err" || true)
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
        "${as_user[@]}" "$root/usr/bin/KV-840" >"$run/panel-$user.log" 2>&1 &
    panel_pid=$!

    # The splash shows for four seconds before the main window connects; the
    # first row is logged a logging period after that.
    local database=$home/.local/share/KV-840/Database/KV840_db.mdb
    local connected=0 logged=0
    for _ in $(seq 600); do
        if [ "$(grep -c '^kv840-sim: rx 01 03 00 00 00 02 ' "$run/sim.err" || true)" -gt "$polls_before" ]; then
            connected=1
        fi
        if [ $connected -eq 1 ] && [ -e "$database" ]; then
            logged=1
            break
        fi
        kill -0 "$panel_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ $connected -eq 1 ]; then
        pass "KV-840 as $user: read ~/.config/KV-840/settings.ini and polls the simulator"
    else
        fail "KV-840 as $user did not connect to the simulator; its output:"
        cat "$run/panel-$user.log" >&2
    fi
    if [ $logged -eq 1 ]; then
        pass "KV-840 as $user logs into ~/.local/share/KV-840/Database"
    else
        fail "KV-840 as $user made no $database"
    fi
    if kill -0 "$panel_pid" 2>/dev/null; then
        kill "$panel_pid"
        wait "$panel_pid" 2>/dev/null || true
        panel_pid=
    else
        fail "KV-840 as $user ended by itself:"
        cat "$run/panel-$user.log" >&2
    fi
    local after
    after=$(ls -A "$root/usr/lib/kv840")
    [ "$before" = "$after" ] || fail "KV-840 as $user wrote into its own directory: $after"
}
for user in "${users[@]}"; do
    run_panel "$user"
done

# The service as systemd runs it, less systemd: the packaged kv840d in the
# foreground as an unprivileged user, on a configuration of the packaged
# simulator, must poll it, log a row and end cleanly on SIGTERM.
service_dir=$run/service
mkdir -p "$service_dir"
printf '[link sim]\ntype = tcp\nhost = 127.0.0.1\nport = %s\n\n[device relay1]\nlink = sim\naddress = 1\nperiod_s = 1\nlog_file = %s/relay1.mdb\n' \
    "$port" "$service_dir" >"$service_dir/kv840d.conf"
as_service=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody "$service_dir"
    as_service=(setpriv "--reuid=$(id -u nobody)" "--regid=$(id -g nobody)" --clear-groups --)
fi
requests_before=$(grep -c '^kv840-sim: rx 01 ' "$run/sim.err" || true)
env -i PATH=/usr/bin:/bin "${as_service[@]}" "$root/usr/bin/kv840d" --config "$service_dir/kv840d.conf" \
    >"$run/kv840d.log" 2>&1 &
service_pid=$!
logged=0
# The log is read as the service's user and read-only: a file that root made
# first, or a -shm file of root's, would lock the service out of its own log.
rows() {
    [ -e "$service_dir/relay1.mdb" ] &&
        "${as_service[@]}" sqlite3 -readonly "$service_dir/relay1.mdb" 'select count(*) from KV840_table' 2>/dev/null ||
        echo 0
}
for _ in $(seq 600); do
    if [ "$(grep -c '^kv840-sim: rx 01 ' "$run/sim.err" || true)" -gt "$requests_before" ] &&
        [ "$(rows)" -gt 0 ]; then
        logged=1
        break
    fi
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
done
if [ $logged -eq 1 ]; then
    pass "kv840d polls the simulator and logs relay1.mdb"
else
    fail "kv840d did not poll and log; its output:"
    cat "$run/kv840d.log" >&2
fi
if kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid"
    # A generous bound: the machine may be busy.
    for _ in $(seq 100); do kill -0 "$service_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$service_pid" 2>/dev/null; then
        fail "kv840d still runs 10 s after SIGTERM"
        kill -KILL "$service_pid"
    fi
    status=0
    wait "$service_pid" || status=$?
    if [ $status -eq 0 ]; then pass "kv840d ends with 0 on SIGTERM"; else fail "kv840d ended with $status on SIGTERM"; fi
else
    wait "$service_pid" || true
    fail "kv840d ended by itself; its output:"
    cat "$run/kv840d.log" >&2
fi
service_pid=

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"

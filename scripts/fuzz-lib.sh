# shellcheck shell=bash
# Sourced by scripts/fuzz (and by scripts/test for the short run): builds the
# fuzz tree with clang and libFuzzer and runs its targets. Needs KV840_ROOT and
# scripts/deps.sh sourced.

kv840_fuzz_dir() {
    echo "${KV840_FUZZ_DIR:-$KV840_ROOT/build-fuzz}"
}

# Configures (once) and builds the fuzz tree; prints how long the build took.
kv840_fuzz_build() {
    local dir
    dir=$(kv840_fuzz_dir)
    kv840_install_deps "${KV840_FUZZ_PACKAGES[@]}"
    local start=$SECONDS
    kv840_build "$dir" -DKV840_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    echo "fuzz build: $((SECONDS - start)) s"
}

# The short run: builds the fuzz tree and runs each target briefly over its
# seeds (CTest label "fuzz"), so that every change proves they build and start.
kv840_fuzz_ci() {
    kv840_fuzz_build
    ctest --test-dir "$(kv840_fuzz_dir)" -L fuzz --output-on-failure -j "$(nproc)"
}

# The names of the targets built in the fuzz tree.
kv840_fuzz_targets() {
    local exe
    for exe in "$(kv840_fuzz_dir)"/bin/*_fuzz; do
        [ -x "$exe" ] && basename "$exe" _fuzz
    done
}

# Runs one target for SECONDS on a working copy of its seeds; crash, leak and
# time-out inputs land in findings/NAME/; tests/fuzz/NAME.dict, when there is
# one, gives the fuzzer the format's tokens. Writes the log to logs/NAME.log.
kv840_fuzz_run_one() {
    local name=$1 seconds=$2
    local dir
    dir=$(kv840_fuzz_dir)
    mkdir -p "$dir/corpus/$name" "$dir/findings/$name" "$dir/logs"
    cp -n "$KV840_ROOT/tests/fuzz/corpus/$name/"* "$dir/corpus/$name/" 2>/dev/null || true
    local dict=()
    if [ -f "$KV840_ROOT/tests/fuzz/$name.dict" ]; then
        dict=(-dict="$KV840_ROOT/tests/fuzz/$name.dict")
    fi
    local start=$SECONDS status=0
    (cd "$dir" &&
        UBSAN_OPTIONS="print_stacktrace=1" "bin/${name}_fuzz" -max_total_time="$seconds" \
            -timeout=25 -print_final_stats=1 -artifact_prefix="findings/$name/" "${dict[@]}" \
            "corpus/$name") >"$dir/logs/$name.log" 2>&1 || status=$?
    echo "$((SECONDS - start)) $status" >"$dir/logs/$name.result"
}

# One line per target: executions, time, corpus size and findings. Returns 1
# when any target crashed or left a finding.
kv840_fuzz_report() {
    local dir failed=0 name
    dir=$(kv840_fuzz_dir)
    printf '%-12s %12s %8s %8s %9s  %s\n' target executions seconds corpus findings status
    for name in "$@"; do
        local execs time status findings corpus
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$name.log" | tail -n 1)
        read -r time status <"$dir/logs/$name.result"
        findings=$(find "$dir/findings/$name" -type f | wc -l)
        corpus=$(find "$dir/corpus/$name" -type f | wc -l)
        printf '%-12s %12s %8s %8s %9s  %s\n' "$name" "${execs:-?}" "$time" "$corpus" \
            "$findings" "$([ "$status" -eq 0 ] && echo ok || echo "exit $status")"
        if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
            failed=1
        fi
    done
    if [ "$failed" -ne 0 ]; then
        echo "findings are in $dir/findings/, logs in $dir/logs/"
    fi
    return "$failed"
}

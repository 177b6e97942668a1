#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer)
# in build-fuzz and runs each of them from its seed corpus, its regression inputs and its dictionary.
#
#   tools/fuzz.sh                      every target for a short fixed number of runs (the test command's check)
#   tools/fuzz.sh --runs 10000000      every target until ten million executions (the long run)
#   tools/fuzz.sh --runs N state_stream host_chunk   only the targets named
#
# Options: --runs N (executions per target, default 500), --time S (stop each target after S seconds as
# well), --jobs N (targets run side by side, default 1),
# --no-build (use the fuzzers already built). New inputs the fuzzers find go to build-fuzz/work/<target>
# (kept between runs, never into the repository); a fault's input is written to
# build-fuzz/artifacts/<target>/, and the script stops with an error. Keep a fixed fault's input as a
# regression case in tests/fuzz/regressions/<target>/: the ordinary test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=500
seconds=0
jobs=1
build=1
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --time) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=(state_stream host_chunk preset_xml legacy_preset properties_file localization_file vst3_bundle)
fi

if [ "$build" = 1 ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUVO_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DDUVO_BUILD_TESTS=OFF -DDUVO_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
    local target=$1
    local work=build-fuzz/work/$target artifacts=build-fuzz/artifacts/$target
    mkdir -p "$work" "$artifacts"
    local inputs=("$work" "tests/fuzz/corpus/$target")
    [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
    local options=(-runs="$runs" -max_len=20000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
    [ -f "tests/fuzz/dict/$target.dict" ] && options+=(-dict="tests/fuzz/dict/$target.dict")
    [ "$seconds" != 0 ] && options+=(-max_total_time="$seconds")
    if "build-fuzz/tests/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" >"build-fuzz/$target.log" 2>&1; then
        echo "fuzz $target: $(grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec)' \
            "build-fuzz/$target.log" | tr '\n' ' ')$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "build-fuzz/$target.log" | tail -1)"
    else
        echo "fuzz $target: FAULT (see build-fuzz/$target.log and $artifacts/)" >&2
        tail -40 "build-fuzz/$target.log" >&2
        return 1
    fi
}

failed=0
running=0
for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"

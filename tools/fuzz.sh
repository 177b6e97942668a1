#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer)
# in build-fuzz and runs each of them from its seed corpus, its regression inputs and its dictionary.
#
#   tools/fuzz.sh                      every target for a short fixed number of runs (the test command's check)
#   tools/fuzz.sh --runs 10000000      every target until ten million executions (the long run)
#   tools/fuzz.sh --runs N state_stream host_chunk   only the targets named
#   nice -n 19 tools/fuzz.sh --runs 10000000 --workers 2 --jobs 2 state_stream legacy_preset
#                                      two targets side by side, each with two fuzzer processes sharing one
#                                      corpus (four cores, at low priority)
#
# Options: --runs N (executions per target, default 500), --time S (stop each target after S seconds as
# well), --jobs N (targets run side by side, default 1), --build-jobs N (parallel compile jobs, default the
# number of processors), --workers N (fuzzer processes per target, sharing its corpus and splitting its runs;
# each writes build-fuzz/<target>.<k>.log, default 1), --no-build (use the fuzzers already built),
# --framework-objects DIR (link the framework's objects of the release build in DIR instead of compiling
# them: cmake/DuvoSanitizerBuild.cmake), --unity (a unity build: cmake/UnityBuild.cmake). New inputs the
# fuzzers find go to build-fuzz/work/<target> (kept between runs, never into the repository); a fault's input
# is written to build-fuzz/artifacts/<target>/, and the script stops with an error. Keep a fixed fault's
# input as a regression case in tests/fuzz/regressions/<target>/: the ordinary test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=500
seconds=0
jobs=1
build_jobs=$(nproc)
workers=1
build=1
extra_options=()
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --time) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --build-jobs) build_jobs="$2"; shift 2 ;;
        --workers) workers="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        --framework-objects) extra_options+=("-DDUVO_FRAMEWORK_OBJECTS_FROM=$(realpath "$2")"); shift 2 ;;
        --unity) extra_options+=(-DDUVO_UNITY_BUILD=ON); shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=(state_stream host_chunk preset_xml legacy_preset properties_file localization_file vst3_bundle)
fi

if [ "$build" = 1 ]; then
    # Only the fuzzers named are built (no tests, no benchmarks); ccache is used when it is installed.
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUVO_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DDUVO_BUILD_TESTS=OFF -DDUVO_BUILD_BENCH=OFF "${launcher[@]}" "${extra_options[@]}" >/dev/null
    cmake --build build-fuzz -j"$build_jobs" --target "${targets[@]/#/fuzz_}"
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One fuzzer process: run_worker <target> <log> <runs>.
run_worker() {
    local target=$1 log=$2 count=$3
    local work=build-fuzz/work/$target artifacts=build-fuzz/artifacts/$target
    local inputs=("$work" "tests/fuzz/corpus/$target")
    [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
    # An input runs for milliseconds; the timeout leaves room for a low-priority process on a loaded machine,
    # which can stand still for seconds.
    local options=(-runs="$count" -max_len=20000 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
    [ -f "tests/fuzz/dict/$target.dict" ] && options+=(-dict="tests/fuzz/dict/$target.dict")
    [ "$seconds" != 0 ] && options+=(-max_total_time="$seconds")
    "build-fuzz/tests/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1
}

# Sums a statistic over the logs of a target's workers.
stat_sum() {
    local name=$1; shift
    awk -v name="stat::$name:" '$1 == name { sum += $2 } END { print sum + 0 }' "$@"
}

run_target() {
    local target=$1
    local artifacts=build-fuzz/artifacts/$target
    mkdir -p "build-fuzz/work/$target" "$artifacts"
    local logs=() pids=() fault=0
    if [ "$workers" = 1 ]; then
        logs=("build-fuzz/$target.log")
    else
        for ((k = 1; k <= workers; ++k)); do logs+=("build-fuzz/$target.$k.log"); done
    fi
    # The workers share the corpus folder: each reloads what the others add.
    for log in "${logs[@]}"; do
        run_worker "$target" "$log" $(((runs + workers - 1) / workers)) &
        pids+=($!)
    done
    # A fault in one worker stops the others.
    local left=${#pids[@]}
    while [ "$left" -gt 0 ]; do
        if ! wait -n; then
            fault=1
            kill "${pids[@]}" 2>/dev/null || true
        fi
        left=$((left - 1))
    done
    if [ "$fault" = 0 ]; then
        echo "fuzz $target: stat::number_of_executed_units: $(stat_sum number_of_executed_units "${logs[@]}")" \
            "stat::average_exec_per_sec: $(stat_sum average_exec_per_sec "${logs[@]}")" \
            "$(grep -ohE 'cov: [0-9]+ ft: [0-9]+' "${logs[@]}" | sort -t' ' -k2,2n -k4,4n | tail -1)"
    else
        echo "fuzz $target: FAULT (see ${logs[*]} and $artifacts/)" >&2
        for log in "${logs[@]}"; do tail -40 "$log" >&2; done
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

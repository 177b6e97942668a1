#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the release build (warnings as errors)
# with every test; every fuzz target for a short fixed number of runs; then the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (without the tests that count heap calls on the audio
# thread: their tables take minutes there, and the sanitizer's own timing changes when rebuilds land), and
# the multi-threaded ones under ThreadSanitizer.
#
# The framework is compiled twice: by the release build, whose objects the fuzz and AddressSanitizer builds
# link (cmake/DuvoSanitizerBuild.cmake says what that gives up), and by the ThreadSanitizer build, which must
# see both sides of every synchronisation. Every build is a unity build of the layers and of the test
# programs (cmake/UnityBuild.cmake), and the test programs' own sources compile at -O1 (tests/CMakeLists.txt
# names the exception). Only the release build makes every program (the tools and the benchmarks must keep
# compiling); the other passes build just the programs they run, and the sanitizer builds compile with line
# tables only (-g1): enough for the sanitizers' stack traces, and shorter to compile than -g. Our libraries
# stay at -O2 there: at -O1 the sanitized engine runs so much slower that tests waiting for a 7.1.4 rebuild
# on a loaded machine ran into their limits (cmake/DuvoSanitizerBuild.cmake says what else those builds
# leave out and why). The CPU time of each pass is printed at the end.
#
# DUVO_JOBS sets the parallel compile jobs (default: the number of processors), DUVO_TEST_JOBS the tests
# and fuzz targets run side by side (default: four, or fewer processors); DUVO_SKIP_FUZZ=1 and
# DUVO_SKIP_SANITIZERS=1 leave those passes out. ccache is used when it is installed (CCACHE_DISABLE=1
# turns it off).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=${DUVO_JOBS:-$(nproc)}
# Tests run at most four at a time. Many of them map much fresh memory (the engine's rebuilds, every
# allocation under AddressSanitizer), and on the virtual machines this runs on such processes slow each
# other down as more run at once: on eight processors the release tests took 223 s and 25.5 CPU-minutes
# eight at a time, 313 s and 18.3 CPU-minutes four at a time; the AddressSanitizer tests 155 s and 19.0
# against 172 s and 10.4. Compiling shows no such loss and keeps every processor.
test_jobs=${DUVO_TEST_JOBS:-$((jobs < 4 ? jobs : 4))}

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DDUVO_BUILD_BENCH=OFF -DDUVO_UNITY_BUILD=ON)

# Sets cpu_now to the CPU time (user + system) of this script's finished child processes so far, in
# seconds. `times` runs in this shell: in a command substitution it would report the subshell's children.
cpu_now=0
read_cpu_time() {
    local report
    report=$(mktemp)
    times >"$report"
    cpu_now=$(awk 'NR == 2 {
        n = split($0, f, /[ ms]+/); total = 0
        for (i = 1; i + 1 <= n; i += 2) if (f[i] != "") total += f[i] * 60 + f[i + 1]
        printf "%.0f\n", total }' "$report")
    rm -f "$report"
}
pass_report=()
pass_started=0
# pass_done <name>: notes the CPU time since the previous call.
pass_done() {
    read_cpu_time
    pass_report+=("$(awk -v name="$1" -v s="$((cpu_now - pass_started))" \
        'BEGIN { printf "%-28s %6.1f CPU-minutes", name, s / 60 }')")
    pass_started=$cpu_now
}
reruns=()
summary() {
    [ ${#pass_report[@]} -gt 0 ] || return 0
    echo
    echo "== CPU time per pass"
    printf '%s\n' "${pass_report[@]}"
    read_cpu_time
    awk -v s="$cpu_now" 'BEGIN { printf "%-28s %6.1f CPU-minutes\n", "all (with set-up)", s / 60 }'
    if [ ${#reruns[@]} -gt 0 ]; then
        echo
        echo "== Tests that failed once under AddressSanitizer and passed when run again (flaky: look into them):"
        printf '   %s\n' "${reruns[@]}"
    fi
}

# The editor tests and the host's editor screenshots need an X display: without one, a virtual one runs
# for the length of this script. The X server picks a free display and writes its number when it accepts
# connections. It does not reset when its last client leaves (-noreset): editor test programs start and
# end on it many at a time, and a reset between two of them would drop the window-manager atoms one has
# just made.
cleanup() { :; }
trap 'summary; cleanup' EXIT
if [ -z "${DISPLAY:-}" ]; then
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    cleanup() { kill "$xvfb_pid" 2>/dev/null || true; rm -f "$ready"; }
    for _ in $(seq 100); do
        [ -s "$ready" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$ready" ]; then
        echo "run-tests: the virtual X display (Xvfb) did not start; the editor tests need one." >&2
        echo "run-tests: check that xvfb is installed, or set DISPLAY to a running X server." >&2
        exit 1
    fi
    export DISPLAY=":$(head -1 "$ready")"
    echo "run-tests: virtual X display $DISPLAY"
fi

# The committed factory presets must match their generator.
python3 tools/make_factory_presets.py --check

# Release: everything, every test.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUVO_WERROR=ON -DDUVO_UNITY_BUILD=ON "${launcher[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$test_jobs"
pass_done "release build and tests"

# Every reader of outside bytes under libFuzzer for a short fixed number of runs (clang, ASan + UBSan).
if [ "${DUVO_SKIP_FUZZ:-0}" != "1" ]; then
    bash tools/fuzz.sh --jobs "$test_jobs" --build-jobs "$jobs" --unity --framework-objects build
    pass_done "fuzz build and runs"
fi

if [ "${DUVO_SKIP_SANITIZERS:-0}" != "1" ]; then
    # Slowed down several times and driven faster than real time, the engine's real-time workers would
    # keep both cores of a small machine busy and starve the normal-priority threads that deliver
    # rebuilds (a 7.1.4 test then waits for a rebuild beyond its limit): here they run at normal priority.
    export DUVO_WORKER_PRIORITY=normal
    cmake -S . -B build-asan -G Ninja -DDUVO_SANITIZE=ON "${sanitizer_flags[@]}" "${launcher[@]}" \
        -DDUVO_FRAMEWORK_OBJECTS_FROM="$PWD/build"
    cmake --build build-asan -j"$jobs" --target duvo_test_programs
    # The bad-input tables run their 7.1.4 rows here with NaN only: the other bad values take the same
    # code over the same twelve channels (their stereo rows run here, and every row runs in the release
    # pass), and the 7.1.4 rows were the larger part of this pass's time.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$test_jobs" -LE gui \
        -E 'RealTimeContract|BadInput\.[A-Za-z]+/(PlusInf|MinusInf|Huge|Denormal)[A-Za-z]+_[A-Za-z]+_714_'
    # The framework loads the X libraries at run time and unloads them at exit, so what they keep for the
    # process shows up as leaks of an unknown module: the editor tests run without the leak check. Slowed
    # down several times and sharing one X server, an editor test that fails is run once more before it
    # counts (each failed run's output still shows in the log, and the summary at the end names it); the
    # release pass above runs them once.
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$test_jobs" -L gui -E 'AddsNoAllocation'; then
        failed_log=build-asan/Testing/Temporary/LastTestsFailed.log
        mapfile -t first_failures < <(cut -d: -f2- "$failed_log")
        echo "run-tests: running the editor tests that failed under AddressSanitizer once more:" \
            "${first_failures[*]}"
        ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir build-asan --output-on-failure -j"$test_jobs" --rerun-failed
        reruns+=("${first_failures[@]}")
    fi
    pass_done "AddressSanitizer pass"

    # ThreadSanitizer over the suites that run several threads: the pool, the update sequencer, the
    # listener, translator and planner concurrency tests, the engine's latency, stress, lifecycle and
    # concurrent-update tests (with the designs handed over from their threads, also while the engine
    # rests), and the editor's: notifications from other threads, opening and closing the editor while
    # audio runs, the level meter fed at audio rate, presets loaded while audio runs; the workers'
    # doorbells and scheduling, the hand-over of latency chunks and hops between the audio thread and the
    # workers, rebuilds across a re-prepare, the table of threads inside process calls (a host's large pool,
    # a full table), the guard of the published early reflections, and the length desks (block partitions
    # built on an update thread that runs designs on the same desk between builds, taken by the filter that
    # asked).
    cmake -S . -B build-tsan -G Ninja -DDUVO_TSAN=ON -DDUVO_WERROR=OFF "${sanitizer_flags[@]}" "${launcher[@]}"
    cmake --build build-tsan -j"$jobs" --target core_tests reverb_tests ui_tests editor_tests
    threaded='ThreadPool|UpdateSequencer|ListenersMayComeAndGoWhileAnotherThreadNotifies'
    threaded+='|LocalizationTest\.(InstallingWhileReadingIsSafe|TranslatorInUseOutlivesItsReplacement)'
    threaded+='|TransformsPlannedConcurrently|Reverberation[A-Za-z.]*(Stress|Latency)|ReverberationLifecycle\.'
    threaded+='|Reverberation\.NoChangeIsLostWhileAnUpdateRuns|RandomReverbTest\.|InputCapture\.|ReverberationRebuild\.RebuildsPrimedOffTheAudioThread'
    threaded+='|ReverberationRebuild\.DispersionBackOn|FdnReverbTest\.InputEqualizerChange'
    threaded+='|ProcessorEditorWrapper\.OpeningAndClosing|LevelMeterThreads\.'
    threaded+='|ProcessorUIFixture\.(ChangesFrom|ABurst|SettingsAndFormat)'
    threaded+='|ProductEditor\.(FormatFromAnotherThread|EveryFactoryPresetLoads)'
    threaded+='|AnalyzerOutputList\.|RealtimeThread\.|ReverberationOffline\.|PlanningByOtherCode'
    threaded+='|RealTimeContract\.ProcessNeverWaitsForALockHeldByAnotherThread|WholeSetting\.'
    threaded+='|WorkerSignal\.|HostScheduling\.|LatencyHandOver\.|HopHandOver\.|EngineAtRest\.'
    threaded+='|RebuildAcrossPrepares|ThreadSet\.|RealTimeContract\.ProcessNeverWaitsForTheGuardOfTheParameterPath/[A-Za-z0-9]+Stereo'
    threaded+='|ProcessingThread\.|RealTimeContractCrowdedHost\.'
    threaded+='|FirFilterDesk\.|BlockLengths\.NoHeapCallAtAnyLengthWhileRebuildsLand/StereoNetwork512'
    threaded+='|SteadyLengthsInTurn\.EachLengthIsAskedForOncePerDesk/StereoNetworkThreeLengthsEqPeak'
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$test_jobs" -R "$threaded"
    pass_done "ThreadSanitizer pass"
fi

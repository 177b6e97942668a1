#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the release build (warnings as errors)
# with every test; every fuzz target for a short fixed number of runs; then the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (without the tests that count heap calls on the audio
# thread: their tables take minutes there, and the sanitizer's own timing changes when rebuilds land), and
# the multi-threaded ones under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

# The editor tests and the host's editor screenshots need an X display: without one, a virtual one runs
# for the length of this script.
if [ -z "${DISPLAY:-}" ]; then
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi

# The committed factory presets must match their generator.
python3 tools/make_factory_presets.py --check

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUVO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Every reader of outside bytes under libFuzzer for a short fixed number of runs (clang, ASan + UBSan).
if [ "${DUVO_SKIP_FUZZ:-0}" != "1" ]; then
    bash tools/fuzz.sh --jobs "$jobs"
fi

if [ "${DUVO_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUVO_SANITIZE=ON -DDUVO_BUILD_BENCH=OFF
    cmake --build build-asan -j"$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'slow|gui' -E 'RealTimeContract'
    # The framework loads the X libraries at run time and unloads them at exit, so what they keep for the
    # process shows up as leaks of an unknown module: the editor tests run without the leak check. Slowed
    # down several times and sharing one X server, an editor test that fails is run once more before it
    # counts (each failed run's output still shows in the log); the release pass above runs them once.
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" -L gui -LE slow -E 'AddsNoAllocation' \
        --repeat until-pass:2

    # ThreadSanitizer over the suites that run several threads: the pool, the update sequencer, the
    # listener, translator and planner concurrency tests, the engine's latency, stress, lifecycle and
    # concurrent-update tests (with the designs handed over from their threads), and the editor's: notifications from other threads, opening and closing the
    # editor while audio runs, the level meter fed at audio rate, presets loaded while audio runs.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUVO_TSAN=ON -DDUVO_WERROR=OFF \
        -DDUVO_BUILD_BENCH=OFF
    cmake --build build-tsan -j"$jobs" --target core_tests reverb_tests ui_tests editor_tests
    threaded='ThreadPool|UpdateSequencer|ListenersMayComeAndGoWhileAnotherThreadNotifies'
    threaded+='|LocalizationTest\.(InstallingWhileReadingIsSafe|TranslatorInUseOutlivesItsReplacement)'
    threaded+='|TransformsPlannedConcurrently|Reverberation[A-Za-z.]*(Stress|Latency)|ReverberationLifecycle\.'
    threaded+='|Reverberation\.NoChangeIsLostWhileAnUpdateRuns|RandomReverbTest\.|InputCapture\.|ReverberationRebuild\.RebuildsPrimedOffTheAudioThread'
    threaded+='|ReverberationRebuild\.DispersionBackOn|FdnReverbTest\.InputEqualizerChange'
    threaded+='|ProcessorEditorWrapper\.OpeningAndClosing|LevelMeterThreads\.'
    threaded+='|ProcessorUIFixture\.(ChangesFrom|ABurst|SettingsAndFormat)'
    threaded+='|ProductEditor\.(FormatFromAnotherThread|EveryFactoryPresetLoads)'
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R "$threaded"
fi

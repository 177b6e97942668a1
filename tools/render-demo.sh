#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: installs the packages the build needs, builds the VST3 plug-in
# and the command-line host, installs the bundle into ~/.vst3 and renders the built-in demonstration
# (a few plucked notes and hits) through the installed plug-in to a WAV file.
#
#   bash tools/render-demo.sh                       # dovidevar-demo.wav in the project folder
#   bash tools/render-demo.sh --preset Cathedral --layout 7.1.4 --output cathedral-714.wav
#
# Arguments go to duvo-host (see build/tools/duvo-host --help). DUVO_BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build="${DUVO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target install_vst3 duvo-host

bundle="$HOME/.vst3/Dovidevar Immersive 2.vst3"
echo "Installed the plug-in: $bundle"
"$build/tools/duvo-host" --plugin "$bundle" --preset "Concert Hall" --output "$PWD/dovidevar-demo.wav" "$@"

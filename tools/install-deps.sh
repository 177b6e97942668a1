#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (Debian 12).
#
# Runs apt-get directly as root and through sudo otherwise; without either it stops and names the missing
# packages. apt-get waits up to ten minutes for the package manager's lock: a freshly booted machine often
# runs its unattended upgrades just then.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev locales
    juce-modules-source juce-tools libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev xvfb xauth python3
    fonts-roboto-unhinted fonts-font-awesome clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A locale with a decimal comma, so the tests can show that number texts ignore the host's locale (without
# one they skip those checks).
comma_locale=de_DE.UTF-8
has_comma_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
if [ ${#missing[@]} -eq 0 ] && has_comma_locale; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        if [ ${#missing[@]} -eq 0 ]; then
            echo "install-deps: the locale $comma_locale is not generated; without root its tests skip" >&2
            exit 0
        fi
        echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
        echo "install-deps: installing them needs root, and sudo is not installed. As root, run:" >&2
        echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
# The package lists: once per run (DUVO_APT_UPDATED=1 when the caller has just updated them). The lists have
# a lock of their own that older apt releases do not wait for: a few tries, half a minute apart.
if [ ${#missing[@]} -gt 0 ] && [ "${DUVO_APT_UPDATED:-0}" != "1" ]; then
    for attempt in 1 2 3 4 5; do
        "${apt[@]}" update && break
        if [ "$attempt" = 5 ]; then
            echo "install-deps: apt-get update failed five times" >&2
            exit 1
        fi
        echo "install-deps: apt-get update failed (another package manager running?); trying again in 30 s" >&2
        sleep 30
    done
fi
if [ ${#missing[@]} -gt 0 ]; then
    "${apt[@]}" install -y "${missing[@]}"
fi
if ! has_comma_locale; then
    "${as_root[@]}" sed -i "s/^# *$comma_locale UTF-8/$comma_locale UTF-8/" /etc/locale.gen
    "${as_root[@]}" locale-gen >/dev/null
fi

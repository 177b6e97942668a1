#!/bin/sh
# Runs a test program (the arguments after the first) with a home folder of its own, made inside the folder
# given first and removed when the program ends; exits with the program's status. CTest runs test programs
# side by side, and the plug-in keeps per-user files (its properties file holds the editor's size and the
# processing latency): with one home for all, a test could read what another one had just saved.
base=$1
shift
home=$(mktemp -d "$base/run.XXXXXX") || exit 1
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share "$@"
status=$?
rm -rf "$home"
exit $status

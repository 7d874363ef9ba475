#!/usr/bin/env bash
# Runs a command under an X server of its own. Xvfb chooses a free display
# number itself and writes it to a pipe (-displayfd), so that tests started
# in parallel never race for one, as `xvfb-run -a` does when two of them
# probe the same number at once. The server ends with the command.
#
# Usage: run_in_xvfb.sh COMMAND [ARG...]; XVFB_SCREEN sets the screen
# (default 1600x1000x24).
set -u

screen="${XVFB_SCREEN:-1600x1000x24}"
dir="$(mktemp -d)" || exit 1
server=""
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 130' INT TERM

mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The pipe opens once both ends are there; the number comes once the server
# takes connections, and end of file when it could not start.
display=""
read -r -t 60 display <"$dir/display"
if [ -z "$display" ]; then
    echo "run_in_xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi

DISPLAY=":$display" "$@"

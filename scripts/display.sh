# Sourced: makes sure DISPLAY names a running X server, starting Xvfb when
# there is none. Sets TARNIX_XVFB_PID when it started one.
ensure_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    echo "display: no X display available, starting Xvfb on :$n"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    TARNIX_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "display: Xvfb did not start" >&2
    return 1
}

stop_display() {
    if [ -n "${TARNIX_XVFB_PID:-}" ]; then
        kill "$TARNIX_XVFB_PID" 2>/dev/null || true
        wait "$TARNIX_XVFB_PID" 2>/dev/null || true
    fi
}

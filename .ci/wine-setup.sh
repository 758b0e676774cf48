#!/bin/bash
# Prepares this machine to cross-build for 64-bit Windows and run the tests
# under Wine. Source it in bash from the repository's top, so the variables
# stay set for cmake and ctest:
#     . .ci/wine-setup.sh
# The prefix is $WINE64_PREFIX (by default ~/.wine-mingw64); its wine server
# keeps running after the build, until
#     WINEPREFIX=$WINE64_PREFIX /usr/lib/wine/wineserver -k
# Safe to run again: installs, prefix and server are reused when present.
# Works without a terminal or standard input (CI).
# With WINE_SETUP_ARCH=win32 (.ci/wine32-setup.sh) it does the same for
# 32-bit Windows, in the prefix $WINE32_PREFIX (by default ~/.wine-mingw32).
# Both scripts can be sourced in one shell, in either order: each sets
# WINEPREFIX from its own prefix variable, and the windows and windows-i686
# test presets take theirs from WINE64_PREFIX and WINE32_PREFIX.

wine_setup_main() {
    local log_dir=${WINE_SETUP_LOG_DIR:-${TMPDIR:-/tmp}/wine-setup${WINE_SETUP_ARCH:+-$WINE_SETUP_ARCH}}
    mkdir -p "$log_dir" || return 1

    # Debian's wine64 and wine32 put their programs in /usr/lib/wine, not on
    # PATH; the 'wine' package only adds a /usr/bin wrapper, not needed here.
    # The wineserver script runs the 64-bit server, which serves both kinds
    # of prefix.
    export WINESERVER=/usr/lib/wine/wineserver
    export WINE64_PREFIX=${WINE64_PREFIX:-$HOME/.wine-mingw64}
    export WINE32_PREFIX=${WINE32_PREFIX:-$HOME/.wine-mingw32}
    local compiler packages
    if [ "${WINE_SETUP_ARCH:-win64}" = win32 ]; then
        export WINE=/usr/lib/wine/wine
        export WINEPREFIX=$WINE32_PREFIX
        export WINEARCH=win32
        compiler=i686-w64-mingw32-g++-posix
        packages=(g++-mingw-w64-i686 wine32:i386)
    else
        export WINE=/usr/lib/wine/wine64
        export WINEPREFIX=$WINE64_PREFIX
        export WINEARCH=win64
        compiler=x86_64-w64-mingw32-g++-posix
        packages=(g++-mingw-w64-x86-64 wine64)
    fi
    # No Wine diagnostics mixed into the programs' stderr.
    export WINEDEBUG=-all
    # Without this an unhandled fault starts Wine's debugger, which dumps to stdout.
    export WINEDLLOVERRIDES=winedbg.exe=d

    # Another apt-get may hold the package locks for a while: wait for it
    # (up to 5 minutes an attempt, ten attempts), as .ci/run does.
    wine_setup_apt_get() {
        local attempt
        for attempt in 1 2 3 4 5 6 7 8 9 10; do
            if DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@" \
                    </dev/null >>"$log_dir/apt.log" 2>&1; then
                return 0
            fi
            echo "wine-setup: apt-get $1 failed (attempt $attempt), retrying" >&2
            sleep 30
        done
        return 1
    }

    local start=$SECONDS
    if ! command -v "$compiler" >/dev/null || [ ! -x "$WINE" ]; then
        echo "wine-setup: installing ${packages[*]}"
        : >"$log_dir/apt.log"
        if [ "$WINEARCH" = win32 ]; then
            # wine32 comes from the i386 architecture's package lists.
            dpkg --add-architecture i386 && wine_setup_apt_get update -q || {
                echo "wine-setup: adding i386 failed, see $log_dir/apt.log" >&2
                return 1
            }
        fi
        # One attempt first (it still waits for the locks): the package
        # lists may be missing or stale on a fresh machine, which an update
        # mends.
        if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q \
                --no-install-recommends "${packages[@]}" </dev/null >>"$log_dir/apt.log" 2>&1; then
            wine_setup_apt_get update -q &&
                wine_setup_apt_get install -y -q --no-install-recommends "${packages[@]}" || {
                echo "wine-setup: apt-get failed, see $log_dir/apt.log" >&2
                return 1
            }
        fi
        echo "wine-setup: installed in $((SECONDS - start)) s"
    fi

    start=$SECONDS
    if [ ! -f "$WINEPREFIX/.update-timestamp" ]; then
        # First run creates the prefix and prints its own lines on stderr.
        # (The registry files appear only when the server saves them, later.)
        "$WINE" wineboot --init </dev/null >"$log_dir/wineboot.log" 2>&1 || {
            echo "wine-setup: wineboot failed, see $log_dir/wineboot.log" >&2
            return 1
        }
        # Let that first, short-lived server save the prefix and end: a
        # persistent server started before the prefix exists ends up with two
        # sets of Wine's services that keep restarting each other.
        "$WINESERVER" -w </dev/null >/dev/null 2>&1
        echo "wine-setup: prefix $WINEPREFIX created in $((SECONDS - start)) s"
    fi

    # Persistent, so each run does not restart it and Wine's services.
    # Its standard streams are closed: it keeps its stderr open forever,
    # which would hold a caller's pipe (ctest, $(...)) and hang it.
    # A second start for the same prefix just fails: one is already there.
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true

    # Warm-up with closed streams: the services it starts stay alive with
    # the server, and must not inherit a test's pipe or that test hangs.
    "$WINE" cmd /c exit 0 </dev/null >/dev/null 2>&1 || {
        echo "wine-setup: warm-up run failed" >&2
        return 1
    }
    echo "wine-setup: ready (WINE=$WINE WINEPREFIX=$WINEPREFIX)"
}

wine_setup_main
wine_setup_status=$?
unset -f wine_setup_main wine_setup_apt_get
(exit $wine_setup_status)

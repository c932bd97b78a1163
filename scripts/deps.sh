#!/usr/bin/env bash
# Debian packages needed to build and test lifesim, and the check that installs them.
# Sourced by scripts/run, scripts/test and .ci/run; it only defines things and runs nothing.

# Repo root, from this file's own location, so callers work from any directory.
LIFESIM_ROOT="$(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build, the tests, the benchmarks and the fuzz build need.
# Add new libraries here (SDL2, Bullet, Recast, imgui, ...) with the -dev package name.
LIFESIM_DEPS=(
    build-essential
    cmake
    pkg-config
    g++
    libspdlog-dev
    nlohmann-json3-dev
    libsimdjson-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    # clang with its runtime libraries: libFuzzer and the sanitizers for the fuzz preset.
    # The -14 matches the clang that Debian 12 ships; change both together on a newer release.
    clang
    libclang-rt-14-dev
    # Navigation mesh building (Recast) and agents (Detour, DetourCrowd).
    librecast-dev
    # Physics: rigid bodies, contacts, ray casts and wheeled vehicles (Bullet).
    libbullet-dev
    # Font used for on-screen text.
    fonts-dejavu-core
    # The window front end: SDL2 (window, input, sound), OpenGL/EGL headers and Mesa's drivers
    # (software rendering where there is no GPU), Dear ImGui (developer inspector, glyph baking) and
    # stb (PNG screenshots).
    libsdl2-dev
    libgl-dev
    libegl-dev
    libgl1-mesa-dri
    libegl-mesa0
    libimgui-dev
    libstb-dev
    # A virtual X display for the window tests on machines without one.
    xvfb
    xauth
)

# Parallel jobs for builds and tests: $LIFESIM_JOBS when it is a whole number >= 1, else every core.
lifesim_jobs() {
    local j="${LIFESIM_JOBS:-}"
    if [[ -z "$j" ]]; then
        nproc
    elif [[ "$j" =~ ^[1-9][0-9]*$ ]]; then
        echo "$j"
    else
        echo "lifesim: LIFESIM_JOBS must be a whole number >= 1, got '$j'" >&2
        return 1
    fi
}

# Set once apt-get update has run in this shell, so repeated checks don't refresh the lists again.
LIFESIM_APT_UPDATED=${LIFESIM_APT_UPDATED:-0}

# Prints the packages from LIFESIM_DEPS that dpkg does not report as installed, one a line.
lifesim_missing_deps() {
    local pkg status
    for pkg in "${LIFESIM_DEPS[@]}"; do
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        if [[ "$status" != "install ok installed" ]]; then
            printf '%s\n' "$pkg"
        fi
    done
}

# Makes sure every package in LIFESIM_DEPS is installed.
# As root it installs the missing ones; otherwise it prints the command to run (with sudo, or su -c
# where there is no sudo) and returns 1.
# Without dpkg (not Debian) it lists the packages and returns 0, leaving CMake to say what is missing.
lifesim_ensure_deps() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "lifesim: dpkg-query not found (not a Debian system); not checking packages." >&2
        echo "lifesim: the build expects the equivalents of: ${LIFESIM_DEPS[*]}" >&2
        return 0
    fi

    local missing=()
    mapfile -t missing < <(lifesim_missing_deps)
    if ((${#missing[@]} == 0)); then
        return 0
    fi

    if [[ "$(id -u)" != 0 ]]; then
        echo "lifesim: ${#missing[@]} required Debian package(s) missing; install them with:" >&2
        if command -v sudo >/dev/null 2>&1; then
            echo "sudo apt-get install ${missing[*]}"
        else
            echo "su -c 'apt-get install ${missing[*]}'"
        fi
        return 1
    fi

    echo "lifesim: installing missing packages: ${missing[*]}" >&2
    if [[ "$LIFESIM_APT_UPDATED" != 1 ]]; then
        apt-get update
        LIFESIM_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"

    mapfile -t missing < <(lifesim_missing_deps)
    if ((${#missing[@]} > 0)); then
        echo "lifesim: still missing after apt-get install: ${missing[*]}" >&2
        return 1
    fi
}

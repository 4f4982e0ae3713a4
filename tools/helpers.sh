# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # the lists are for the tools that source this
# The shell helpers that the tools and the release tests share, sourced
# from the top of the clone.

# Installs those of the given Debian packages that are missing, with sudo
# unless already root, and without recommends (Wine's would upgrade the
# installed Mesa, for one).
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    # apt fails at once where another apt holds its locks: the tools' own
    # installs (two tools started at once, or CI's builds beside its tests)
    # wait for each other instead, on dpkg's folder of this system, and
    # for whatever else holds dpkg's lock (an unattended upgrade) for a while.
    local wait_for_dpkg=(-o DPkg::Lock::Timeout=600)
    flock /var/lib/dpkg "${sudo[@]}" apt-get "${wait_for_dpkg[@]}" update -q
    flock /var/lib/dpkg "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_dpkg[@]}" \
        install -y -q --no-install-recommends "${missing[@]}"
    # Some font packages add files after fontconfig's cache was built and
    # leave it stale; every program would then rescan the fonts at start,
    # under fontconfig's lock, and a window manager could take seconds.
    if command -v fc-cache >/dev/null; then "${sudo[@]}" fc-cache -s; fi
}

# The Debian mirror this machine's apt uses, where it says; Debian's own
# otherwise. KORVATH_DEBIAN_MIRROR overrides it.
debian_mirror() {
    local mirror=${KORVATH_DEBIAN_MIRROR:-}
    if [ -z "$mirror" ] && [ -r /etc/apt/sources.list.d/debian.sources ]; then
        mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' \
            /etc/apt/sources.list.d/debian.sources | head -n 1)
    fi
    if [ -z "$mirror" ] && [ -r /etc/apt/sources.list ]; then
        mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\/debian\)[[:space:]].*/\2/p' \
            /etc/apt/sources.list | head -n 1)
    fi
    echo "${mirror:-http://deb.debian.org/debian}"
}

# The cache the tools keep their Qt builds and Qt's sources in, outside
# the clone.
korvath_cache() { echo "${KORVATH_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvath}"; }

# Builds of the cache's Qts (tools/qt-build) may run at once: a
# developer's two tools, CI's builds beside its tests. One Qt of a kind is
# built at a time, and a second build of it waits for the first and then
# takes what it built. Every build holds the cache's own lock shared (file
# descriptor 8) while it runs, and its kind's lock (9) alone.
hold_qt_cache() { # CACHE NAME
    exec 8>"$1/lock" 9>"$1/lock-$2"
    flock -s 8
    if ! flock -n 9; then
        echo "tools/qt-build: waiting for the other build of Qt for $2 in $1"
        flock 9
    fi
}

# Only a build that finds itself alone in the cache clears out what no Qt
# needs any more: the builds of KIND for other keys than the one in
# KEPT, and the sources no Qt left in the cache was built from. While
# another build runs, its source may be one that no finished Qt names yet:
# the last build to end clears up.
clear_out_qt_cache() { # CACHE KIND KEPT
    flock -x -n 8 || return 0
    find "$1" -mindepth 1 -maxdepth 1 -name "qt-*-$2-*" ! -path "$3" -exec rm -rf {} +
    local kept
    for kept in "$1"/qt6-base-source-*; do
        [ -d "$kept" ] || continue
        # (grep reads the notes itself: through a pipe, cat could be stopped
        # by grep's early end, and with pipefail a kept source would go.)
        grep -qs "source package qt6-base ${kept#"$1"/qt6-base-source-}\$" \
            "$1"/qt-*/korvath/qt-source.txt || rm -rf "$kept"
    done
}

# The packages, by what needs them; each tool installs those it uses.
# What builds the program: the tool chain, Qt with its internal headers (the
# program's start sets Qt's scale for short screens, and the widget tests
# report what a touch screen's driver does, through Qt's internals) and the
# libraries of the X11 twin.
program_build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev libgl-dev
                        libxcb1-dev)
# What runs it as a user has it and builds all of the tree: the fonts the
# program's rules name, Qt's Wayland platform for Wayland sessions without
# XWayland, and the GIF and PNG libraries of the map's drawing tool.
program_packages=("${program_build_packages[@]}" fonts-liberation2 fonts-dejavu-core qt6-wayland
                  libgif-dev libpng-dev)
# What tools/qt-build builds a Qt from Debian's source with: Qt's host tools
# (the same Qt version as qt6-base-dev), the source's unpacking and patches,
# and ccache, with which a Qt changed by a patch builds again in a fraction
# of the time.
qt_build_packages=(cmake ninja-build qt6-base-dev qt6-base-dev-tools dpkg-dev patch xz-utils python3
                   ccache)
# The headers of what the Linux folder's Qt (tools/qt-build linux) leaves to
# the system or brings along: X11 through libxcb with its extensions and
# the xcb-util libraries, xkbcommon, session management, fontconfig with
# FreeType, D-Bus and GLib.
linux_qt_packages=(libxcb1-dev libx11-xcb-dev libxcb-icccm4-dev libxcb-image0-dev libxcb-keysyms1-dev
                   libxcb-render-util0-dev libxcb-util-dev libxcb-xkb-dev libxcb-randr0-dev
                   libxcb-shape0-dev libxcb-sync-dev libxcb-xfixes0-dev libxcb-xinerama0-dev
                   libxcb-shm0-dev libxcb-render0-dev libxcb-xinput-dev libxkbcommon-dev
                   libxkbcommon-x11-dev libsm-dev libice-dev libfontconfig-dev libfreetype-dev
                   libdbus-1-dev libglib2.0-dev)
# An X server with a window manager, and the tools another program would use
# to drive the pointer and read the clipboard.
x_session_packages=(xvfb xauth openbox xdotool xclip x11-utils wmctrl)

# The options of every build that tests or releases the program: a warning
# fails it, and only bench/run builds the benchmarks.
checked_build=(-DKORVATH_WARNINGS_AS_ERRORS=ON -DKORVATH_BUILD_BENCH=OFF)
# Configures DIR to cross-build for Windows against the Qt in QT, with more
# options after them.
configure_windows() { # DIR QT OPTION...
    local dir=$1 qt=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
        -DQT_HOST_PATH=/usr "$@"
}

# Configures DIR to build the Linux folder's program against the static Qt
# in QT (tools/qt-build linux), with more options after them: the C++
# runtime linked in, so that the folder asks nothing of the system's; the
# libraries it brings found beside the program, their own needs too
# (DT_RPATH, which the libraries' lookups share).
configure_linux() { # DIR QT OPTION...
    local dir=$1 qt=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/linux-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
        -DQT_HOST_PATH=/usr -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc -Wl,--disable-new-dtags" \
        -DCMAKE_BUILD_RPATH="\$ORIGIN" -DKORVATH_LINUX_FOLDER=ON "$@"
}

# The version of Debian's qt6-base that the note of a Qt's source (its
# qt-source.txt, a release's SOURCE.txt) names, or nothing.
qt_source_version() { # FILE
    sed -n "1s/.*Debian's source package qt6-base \([^ ]*\)\$/\1/p" "$1" 2>/dev/null
}

# The Debian packages whose files the Linux folder brings
# (resources/linux/bundled.txt), each once.
linux_bundled_packages() { awk '!/^#/ && NF == 2 { print $2 }' resources/linux/bundled.txt | sort -u; }

# What is wrong with Debian's source package NAME, VERSION in FOLDER, or
# nothing when its .dsc is there, of that version, and its files are those
# the .dsc lists.
debian_source_fault() { # FOLDER NAME VERSION
    local dsc=${2}_${3#*:}.dsc sums checked
    [ -f "$1/$dsc" ] || { echo "it has no $dsc"; return; }
    grep -qx "Version: $3" "$1/$dsc" || { echo "its $dsc is not of version $3"; return; }
    sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' \
        "$1/$dsc")
    [ -n "$sums" ] || { echo "its $dsc lists no SHA-256 sums"; return; }
    checked=$(cd "$1" && sha256sum --quiet -c <<<"$sums" 2>&1) ||
        echo "its files are not those its $dsc lists: $(echo "$checked" | tr '\n' ' ')"
}

# Fetches Debian's source packages NAME=VERSION into FOLDER (which must
# exist) from the mirror apt already uses, for this system's Debian
# release, through a sources list of our own: the machine's apt
# configuration is left as it is. Fails unless each came whole.
fetch_debian_sources() { # FOLDER NAME=VERSION...
    local folder=$1 lists codename status=0 wanted
    shift
    lists=$(mktemp -d "${TMPDIR:-/tmp}/korvath-apt.XXXXXX")
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$lists/lists/partial"
    echo "deb-src $(debian_mirror) $codename main" >"$lists/sources.list"
    local apt_private=(-o "Dir::Etc::SourceList=$lists/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                       -o "Dir::State::Lists=$lists/lists" -o Debug::NoDropPrivs=true)
    if apt-get "${apt_private[@]}" update -q &&
        (cd "$folder" && apt-get "${apt_private[@]}" source --download-only "$@" 2>&1) |
        { grep -v '^W: Download is performed unsandboxed' || true; }; then
        for wanted in "$@"; do
            [ -z "$(debian_source_fault "$folder" "${wanted%%=*}" "${wanted#*=}")" ] || status=1
        done
    else
        status=1
    fi
    rm -rf "$lists"
    return $status
}

# What a release records of the system it was built on, in the style of
# Debian's .buildinfo: the system, and the versions of the installed
# packages that shape what the builds make (compilers, linkers, the build
# tools, the host Qt whose moc, uic and rcc write code into the program,
# the compressors and archivers of the packages, and those whose files the
# Linux folder brings).
build_system() {
    echo "Build-System: $(. /etc/os-release && echo "$PRETTY_NAME")"
    echo "Build-Architecture: $(dpkg --print-architecture)"
    echo "Installed-Build-Depends:"
    # (dpkg-query fails for a name that matches nothing, as MinGW-w64's in
    # the Debian 13 system.)
    local bundled
    mapfile -t bundled < <(linux_bundled_packages 2>/dev/null)
    { dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Version}\n' \
        'gcc-[0-9]*' 'g++-[0-9]*' 'cpp-[0-9]*' binutils libc6-dev 'libstdc++-[0-9]*-dev' \
        'gcc-mingw-w64-*' 'g++-mingw-w64-*' 'binutils-mingw-w64-*' 'mingw-w64-*' nsis \
        emscripten 'clang-[0-9]*' 'llvm-[0-9]*' 'lld-[0-9]*' 'libllvm[0-9]*' binaryen nodejs \
        cmake ninja-build pkg-config dpkg-dev qt6-base-dev qt6-base-private-dev qt6-base-dev-tools 'libqt6core6*' \
        patch xz-utils zip gzip brotli zopfli terser node-terser tar git python3 python3-fonttools \
        "${bundled[@]}" 2>/dev/null || true; } |
        awk -F'|' '$1 ~ /^ii/ { print " " $2 " (= " $3 ")," }' | LC_ALL=C sort -u | sed '$ s/,$//'
}

# Before a rebuild: how this system's packages differ from those the
# earlier build on the same Debian release recorded in FILE (its
# korvath-*.buildinfo). Says so, under the name WHO, and goes on.
compare_build_system() { # FILE WHO
    local here system earlier now
    here=$(build_system)
    system=${here%%$'\n'*}
    # (The first build on this Debian release is the programs'; those of
    # the Qts in them follow.)
    earlier=$(awk -v want="$system" '$0 == want && !seen { on = seen = 1; next } /^$/ { on = 0 }
        on && /^ / { sub(/,$/, ""); print }' "$1")
    now=$(sed -n 's/,$//; /^ /p' <<<"$here")
    if [ -z "$earlier" ]; then
        echo "$2: $1 records no build on ${system#Build-System: }"
    elif [ "$earlier" = "$now" ]; then
        echo "$2: ${system#Build-System: } has the packages $1 records"
    else
        echo "$2: ${system#Build-System: } has other packages than $1 records (there -, here +):"
        diff <(echo "$earlier") <(echo "$now") | sed -n 's/^< */  - /p; s/^> */  + /p'
    fi
}

# A tool's checks as rounds: each runs whatever the one before it did, and
# the summary at the end says which failed.
round_results=()
round() { # NAME COMMAND...
    local name=$1
    shift
    echo "== $name"
    if "$@"; then round_results+=("passed  $name"); else round_results+=("FAILED  $name"); fi
}
# Prints the summary of the rounds under WHAT; fails if any round did.
rounds_summary() { # WHAT
    local failures
    failures=$(printf '%s\n' "${round_results[@]}" | grep -c '^FAILED' || true)
    echo
    echo "Summary of $1:"
    printf '  %s\n' "${round_results[@]}"
    echo "rounds: $((${#round_results[@]} - failures)) passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# SPDX-License-Identifier: MIT
# Sourced by the tools that set up a machine: installs those of the given
# Debian packages that are missing, with sudo unless already root, and
# without recommends (Wine's would upgrade the installed Mesa, for one).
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
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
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

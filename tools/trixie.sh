# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the tools that work in a fresh Debian system: Debian 13
# "trixie" for tools/debian13, tools/web and CI, another release where one
# is named (tools/ci-new-machine makes a Debian 12 machine with it). A
# minimal system made with mmdebstrap from the Debian mirror that apt uses,
# with only git and ca-certificates added, as a new user of that release has
# it. Needs root.
#
#   trixie_make           makes the system in a new folder, $trixie_root,
#                         removed again when the calling script exits;
#                         with KORVATH_TRIXIE_SYSTEM set, uses that folder,
#                         a system trixie_make made before, and leaves it
#                         (.ci/run makes one for tools/web and the
#                         releases; tools/debian13 makes its own)
#   trixie_run COMMAND [BIND...]
#                         runs the bash COMMAND there as root, in a clean
#                         environment, as CI runs it (but for the time a
#                         build gives its files, SOURCE_DATE_EPOCH); each
#                         BIND is HOST_FOLDER:FOLDER_INSIDE, mounted for
#                         the command
#
# What the command needs mounted (proc, sys, dev, a private /tmp and /run,
# the binds) is mounted in a mount namespace of its own and unmounted on the
# way out, whatever the command did.

# shellcheck source=tools/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

# shellcheck disable=SC2120 # most callers want trixie itself
trixie_make() { # [SUITE]   another Debian release than trixie, for a new machine of it
    local suite=${1:-trixie}
    if [ -n "${KORVATH_TRIXIE_SYSTEM:-}" ] && [ $# -eq 0 ]; then
        trixie_root=$KORVATH_TRIXIE_SYSTEM
        return
    fi
    if ! command -v mmdebstrap >/dev/null; then
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap
    fi
    trixie_work=$(mktemp -d /var/tmp/korvath-debian13.XXXXXX)
    trixie_root="$trixie_work/root"
    trap trixie_remove EXIT
    mmdebstrap --quiet --variant=apt --include=git,ca-certificates "$suite" "$trixie_root" \
        "$(debian_mirror)"
    cp /etc/resolv.conf "$trixie_root/etc/resolv.conf"
    # A system for one run, removed after it: dpkg need not make each file
    # it unpacks safe on disk first, which is most of an install's time
    # on a busy disk.
    echo force-unsafe-io >"$trixie_root/etc/dpkg/dpkg.cfg.d/korvath-unsafe-io"
    # The certificate authorities this machine's administrator added
    # (a company's or a proxy's): the new system reaches the same https
    # hosts as this one does (npm's registry, for the browser tests).
    local added=(/usr/local/share/ca-certificates/*.crt)
    if [ -e "${added[0]}" ]; then
        cp "${added[@]}" "$trixie_root/usr/local/share/ca-certificates/"
        chroot "$trixie_root" update-ca-certificates >/dev/null
    fi
}

trixie_remove() {
    # The mounts lived in the command's namespace and are gone with it;
    # should anything still be mounted here, leave the folder rather than
    # delete through a mount.
    if findmnt -rn -o TARGET | grep -q "^$trixie_root"; then
        echo "${0##*/}: something is still mounted under $trixie_root; left in place" >&2
        return
    fi
    rm -rf --one-file-system "$trixie_work"
}

trixie_run() {
    local command=$1
    shift
    # Without a system the mounts and folders below would land on / itself.
    if [ -z "${trixie_root:-}" ] || [ ! -x "$trixie_root/bin/bash" ]; then
        echo "${0##*/}: no Debian 13 system to run in (trixie_make makes one)" >&2
        return 1
    fi
    local inside
    inside=$(
        cat <<'INSIDE'
set -u
root=$1 command=$2
shift 2
mounted=()
unmount() { umount -R "${mounted[@]}" "$root/run" "$root/tmp" "$root/dev" "$root/sys" "$root/proc" "$root" 2>/dev/null; }
trap unmount EXIT
# The system's root a mount of its own, as a machine's is: a mount
# namespace made inside it (a system made in there) needs one.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
for bind in "$@"; do
    mkdir -p "$root/${bind#*:}"
    mount --bind "${bind%%:*}" "$root/${bind#*:}" || exit 1
    mounted=("$root/${bind#*:}" "${mounted[@]}")
done
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${KORVATH_FUZZ_SECONDS:+KORVATH_FUZZ_SECONDS=$KORVATH_FUZZ_SECONDS} \
    ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} \
    bash -c "$command"
INSIDE
    )
    unshare --mount --propagation private bash -c "$inside" inside "$trixie_root" "$command" "$@" \
        </dev/null
}

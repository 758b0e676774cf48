#!/usr/bin/env bash
# The whole suite of a Linux cross build under its processor's own Debian
# kernel, booted in qemu-system: what an emulator of the kernel (qemu-user)
# cannot show, the signal frames, the alternate stack, the fault codes and
# the resource limits of the real one, it meets there.
#
#   tests/kernel/run.sh PRESET [FILTER]
#
# PRESET is a Linux cross preset with a tests/kernel/PRESET.conf (the
# real-kernels step of .ci/run runs each); a GoogleTest FILTER (Suite.Name
# patterns) runs only the tests it matches.
#
# Builds build/PRESET-kernel, whose test programs start their children
# directly; fetches the kernel and busybox-static of the target into
# .cache/kernel/ (once: a second run fetches nothing); boots them with an
# initramfs of the test programs and the target's C library; runs every test
# alone, as CTest does; exits 0 only when none failed. A processor's
# settings are in tests/kernel/PRESET.conf.
#
# Bounded in time: the guest, from boot to power-off (SUM_MAX_KERNEL_TIMEOUT
# seconds), a silent console (SUM_MAX_KERNEL_SILENCE) and each test
# (SUM_MAX_KERNEL_TEST_TIMEOUT).
# A guest that panics reboots, which ends qemu. No qemu outlives the run.
set -euo pipefail
preset=${1:?usage: tests/kernel/run.sh PRESET [FILTER]}
filter=${2:-*}
cd "$(dirname "$0")/../.."
source_dir=$PWD
overall_timeout=${SUM_MAX_KERNEL_TIMEOUT:-1800}
silence_timeout=${SUM_MAX_KERNEL_SILENCE:-420}
test_timeout=${SUM_MAX_KERNEL_TEST_TIMEOUT:-300}

debian_suite=
kernel_architecture=
# The guest's memory and processors; a machine that takes fewer says so in
# its conf.
memory=3G
processors=2
# shellcheck source=/dev/null
. "tests/kernel/$preset.conf"
# The kernel's architecture, where it is not the programs' (armel programs
# run on armhf's kernel).
kernel_architecture=${kernel_architecture:-$debian_architecture}

say() { echo "kernel-run: $*" >&2; }

# Packages of this machine, installed when missing.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  if ((${#missing[@]} > 0)); then
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
      --no-install-recommends "${missing[@]}" </dev/null >/dev/null
  fi
}
install_missing cmake ninja-build cpio "$qemu_package" "g++-$target"

# --- The kernel and busybox of the target, cached -------------------------
cache=$source_dir/.cache/kernel/$debian_architecture${debian_suite:+-$debian_suite}
kernel=$cache/vmlinuz
busybox=$cache/busybox

# apt-get with a state of its own, for the target's architecture: the
# machine's package set-up is left as it is. A suite other than the
# machine's is read from the machine's own mirror.
private_apt() {
  local command=$1
  shift
  "$command" -o Dir::State="$cache/apt/state" -o Dir::State::Lists="$cache/apt/lists" \
    -o Dir::State::status="$cache/apt/status" -o Dir::Cache="$cache/apt/cache" \
    -o APT::Architecture="$debian_architecture" -o APT::Architectures::="$debian_architecture" \
    -o APT::Architectures::="$kernel_architecture" \
    -o APT::Sandbox::User=root -o Debug::NoLocking=1 \
    ${debian_suite:+-o Dir::Etc::sourcelist="$cache/apt/sources.list"} \
    ${debian_suite:+-o Dir::Etc::sourceparts="$cache/apt/sources.list.d"} "$@"
}

fetch_target_packages() {
  rm -rf "$cache/apt" "$cache/debs"
  mkdir -p "$cache/apt/state" "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" \
    "$cache/apt/sources.list.d" "$cache/debs"
  : >"$cache/apt/status"
  if [[ -n $debian_suite ]]; then
    # The mirror of the machine's own release, as its sources name it.
    local mirror
    mirror=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' |
      awk -v release="$(. /etc/os-release && echo "$VERSION_CODENAME")" \
        '$2 == release { print $1; exit }')
    [[ -n $mirror ]] || { say "no Debian mirror in this machine's apt sources"; return 1; }
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $debian_suite main" \
      >"$cache/apt/sources.list"
  fi
  say "fetching $kernel_package and busybox-static for $debian_architecture"
  private_apt apt-get update -qq
  # The kernel package proper, which the named one depends on.
  local image
  image=$(private_apt apt-cache depends "$kernel_package:$kernel_architecture" |
    sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
  (cd "$cache/debs" && private_apt apt-get download -qq \
    "${image:-$kernel_package:$kernel_architecture}" busybox-static)
  local unpacked=$cache/unpacked
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  dpkg-deb --fsys-tarfile "$cache"/debs/linux-image-*.deb |
    tar -x -C "$unpacked" --wildcards './boot/vmlinu*'
  dpkg-deb --fsys-tarfile "$cache"/debs/busybox-static_*.deb |
    tar -x -C "$unpacked" --wildcards '*bin/busybox'
  cp "$(ls "$unpacked"/boot/vmlinu* | head -n 1)" "$kernel.new"
  cp "$(ls "$unpacked"/bin/busybox "$unpacked"/usr/bin/busybox 2>/dev/null | head -n 1)" "$busybox"
  mv "$kernel.new" "$kernel"
  (cd "$cache/debs" && echo *.deb) >"$cache/packages"
  say "cached in $cache: $(cat "$cache/packages")"
  rm -rf "$unpacked" "$cache/debs" "$cache/apt"
}
if [[ ! -s $kernel || ! -s $busybox ]]; then
  fetch_target_packages
fi

# --- The build whose children start directly -------------------------------
build=build/$preset-kernel
cmake --preset "$preset" -B "$build" -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build "$build" --parallel "${SUM_MAX_BUILD_JOBS:-6}"
programs=("$source_dir/$build/tests/unit_tests" "$source_dir/$build/tests/process_tests")
# The programs the tests start, and the libraries they preload into one.
children=("$source_dir/$build/driver/sum_max" "$source_dir/$build/tests/probe"
          "$source_dir/$build/tests/libreplaced_environment.so"
          "$source_dir/$build/tests/liblowered_stack_limit.so")

# --- The initramfs -----------------------------------------------------------
work=$(mktemp -d)
qemu_pid=
# qemu ends on SIGTERM; one that does not within 10 s is killed.
stop_qemu() {
  if [[ -n $qemu_pid ]] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$qemu_pid" 2>/dev/null || break
      sleep 1
    done
    kill -KILL "$qemu_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
}
trap 'stop_qemu; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

root=$work/root
sysroot=/usr/$target/lib
mkdir -p "$root/bin" "$root/lib/$target" "$root/suite"
cp "$busybox" "$root/bin/busybox"
cp tests/kernel/init "$root/init"
chmod 755 "$root/init"
# Each program at the path the tests name it by, and what it needs of the
# target's C library: its loader, where the program asks for it, and the
# libraries it names, in the loader's own search path.
declare -A copied=()
# A file of the target's C library, in lib, or in lib64, where the loader of
# a 64-bit ABI may be (mips64el's n64).
target_library() {
  local name=$1
  if [[ ! -e $sysroot/$name && -e /usr/$target/lib64/$name ]]; then
    echo "/usr/$target/lib64/$name"
  else
    echo "$sysroot/$name"
  fi
}
copy_needs() {
  local file=$1 interpreter library
  interpreter=$(readelf -lW "$file" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  if [[ -n $interpreter && ! -e $root$interpreter ]]; then
    mkdir -p "$root$(dirname "$interpreter")"
    cp -L "$(target_library "$(basename "$interpreter")")" "$root$interpreter"
  fi
  for library in $(readelf -dW "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    [[ -n ${copied[$library]:-} ]] && continue
    copied[$library]=1
    cp -L "$(target_library "$library")" "$root/lib/$target/$library"
    copy_needs "$(target_library "$library")"
  done
}
for program in "${programs[@]}" "${children[@]}"; do
  mkdir -p "$root$(dirname "$program")"
  cp "$program" "$root$program"
  copy_needs "$program"
done
{
  printf 'programs="%s"\n' "${programs[*]}"
  printf 'test_timeout=%s\n' "$test_timeout"
  printf "filter='%s'\n" "$filter"
} >"$root/suite/settings"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs"

# --- Boot, watch, summarise --------------------------------------------------
log=$work/console
: >"$log"
say "booting $(cat "$cache/packages" 2>/dev/null || echo "$kernel")"
started=$SECONDS
"${qemu[@]}" -m "$memory" -smp "$processors" -nic none -nographic -monitor none -no-reboot \
  -kernel "$kernel" -initrd "$work/initramfs" \
  -append "console=$console panic=-1 quiet" </dev/null >"$log" 2>&1 &
qemu_pid=$!
tail -n +1 -f --pid="$qemu_pid" "$log" &

# The guest's own lines, "kernel-suite: ..." each, at the start of a line:
# a console that leaves the kernel's last line unended (POWER's hvc0) puts
# the guest's first line at that line's end. Read to their end (grep
# without -q), so that no sed dies of a closed pipe under pipefail.
guest_lines() { sed -n 's/\r$//; s/^.*\(kernel-suite: \)/\1/p' "$log"; }

verdict=
size=0
last_output=$SECONDS
booted=
# The guest's first line may follow one that the kernel's console left
# unended (hvc0 on POWER): it is found anywhere in its line.
while kill -0 "$qemu_pid" 2>/dev/null; do
  sleep 1
  if [[ -z $booted ]] && guest_lines | grep '^kernel-suite: Linux' >/dev/null; then
    booted=$((SECONDS - started))
  fi
  now_size=$(stat -c %s "$log")
  if ((now_size != size)); then
    size=$now_size
    last_output=$SECONDS
  fi
  if guest_lines | grep '^kernel-suite: end' >/dev/null; then
    # Powered off by now, or soon.
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$qemu_pid" 2>/dev/null && sleep 1; done
    break
  fi
  if ((SECONDS - last_output > silence_timeout)); then
    verdict="the console was silent for $silence_timeout s"
    break
  fi
  if ((SECONDS - started > overall_timeout)); then
    verdict="the run took more than $overall_timeout s"
    break
  fi
done
stop_qemu

summary=$(guest_lines |
  sed -n 's/^kernel-suite: \([0-9]* passed, [0-9]* failed, [0-9]* skipped\)$/\1/p' | tail -n 1 || true)
if [[ -z $verdict ]] && ! guest_lines | grep '^kernel-suite: end' >/dev/null; then
  verdict="the guest ended before the suite did"
fi
echo
if [[ -n $verdict ]]; then
  say "FAILED: $preset: $verdict"
  exit 1
fi
say "$preset under $(guest_lines | sed -n 's/^kernel-suite: \(Linux .*\), .*/\1/p' | sed -n 1p):" \
  "$summary; booted in ${booted:-?} s, the suite took $((SECONDS - started - ${booted:-0})) s"
case $summary in
  *" 0 failed,"*) exit 0 ;;
  *) exit 1 ;;
esac

# Shared by setup.sh, test.sh and sanitize.sh: where the project and its build folders are, how many
# jobs to build with, the Debian packages each needs, and ccache when it is installed.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KORVELUND_JOBS:-$(nproc)}"

release_build="${KORVELUND_BUILD_DIR:-$root/build-release}"
test_build="${KORVELUND_TEST_BUILD_DIR:-$root/build-test}"
asan_build="${KORVELUND_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_build="${KORVELUND_TSAN_BUILD_DIR:-$root/build-tsan}"

# The file in each test build that keeps its ctest output, whose last lines are the test count.
test_log_name="ctest-summary.log"

build_packages=(juce-modules-source cmake ninja-build g++ pkg-config libfftw3-dev)

test_packages=(
    ccache                                                      # the four builds share compiled objects
    libgtest-dev googletest libbenchmark-dev                    # unit tests and benchmark
    xvfb xauth fonts-dejavu-core fonts-dejavu-extra locales     # editors without a display; a comma locale
    jackd2 jalv lilv-utils python3-jack-client python3-numpy    # the plug-ins in real LV2 hosts
    clang libclang-rt-14-dev                                    # sanitizer builds and fuzzers
)

# juce_core uses __DATE__, so ccache must ignore time macros. Looked for again after installing.
launcher=()
use_ccache_when_installed() {
    command -v ccache > /dev/null || return 0
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
use_ccache_when_installed

# Installs the Debian packages given that are not installed yet, with sudo unless running as root.
install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    use_ccache_when_installed
}

# Prints the test count that ends a build's ctest log ("100% tests passed, 0 tests failed out of 9").
# Fails, saying so, when the log has none: that build or its tests stopped before the end.
test_summary() {
    local log="$1" line
    line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" 2> /dev/null | tail -n 1 || true)"
    if [ -z "$line" ]; then
        echo "FAILED: no test summary in $log: that build or its tests did not run to the end" >&2
        return 1
    fi
    echo "$line"
}

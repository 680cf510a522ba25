#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in (Release), installs it for the current user
# (LV2 into ~/.lv2, VST3 into ~/.vst3) and starts the standalone tuner.
# Pass --no-start to skip starting it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${build_packages[@]}"

cmake -S "$root" -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DKORVELUND_BUILD_TESTS=OFF -DKORVELUND_BUILD_BENCHMARKS=OFF
cmake --build "$release_build" -j "$jobs"

artefacts="$release_build/Korvelund_artefacts/Release"

install_bundle() {
    local bundle="$1" destination="$2"
    [ -e "$bundle" ] || return 0
    mkdir -p "$destination"
    rm -rf "${destination:?}/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}

install_bundle "$artefacts/LV2/Korvelund.lv2" "$HOME/.lv2"
install_bundle "$artefacts/VST3/Korvelund.vst3" "$HOME/.vst3"

standalone="$artefacts/Standalone/Korvelund"
if [ "${1:-}" = "--no-start" ]; then
    echo "Standalone tuner: $standalone"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to start the standalone tuner on; run it later with: $standalone"
else
    exec "$standalone"
fi

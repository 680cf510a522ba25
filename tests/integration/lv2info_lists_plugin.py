#!/usr/bin/python3
"""Asks lilv's lv2info about the LV2 build and checks what an LV2 host reads from the bundle:
the plug-in's name and its two audio inputs and two audio outputs.

Usage: lv2info_lists_plugin.py LV2_BUNDLE PLUGIN_URI"""

import os
import re
import subprocess
import sys
import tempfile

EXPECTED_AUDIO_PORTS = {
    ("audio_in_1", "InputPort"),
    ("audio_in_2", "InputPort"),
    ("audio_out_1", "OutputPort"),
    ("audio_out_2", "OutputPort"),
}


def describe(lv2_folder, uri):
    with tempfile.TemporaryDirectory(prefix="korvelund-lv2info-") as home:
        environment = dict(os.environ, HOME=home, LV2_PATH=lv2_folder)
        listed = subprocess.run(["lv2ls"], env=environment, capture_output=True, text=True, timeout=120)
        info = subprocess.run(["lv2info", uri], env=environment, capture_output=True, text=True, timeout=120)
    return listed.stdout.split(), info


def ports_of(report):
    """(symbol, set of types) for every port block of lv2info's report."""
    ports = []
    for block in re.split(r"\n\tPort \d+:\n", report)[1:]:
        types = set(re.findall(r"#(\w+)", block.split("Symbol:")[0]))
        symbol = re.search(r"Symbol:\s+(\S+)", block).group(1)
        ports.append((symbol, types))
    return ports


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lv2_folder, uri = os.path.dirname(os.path.abspath(sys.argv[1])), sys.argv[2]

    listed, info = describe(lv2_folder, uri)
    failures = []
    if uri not in listed:
        failures.append(f"lv2ls does not list {uri}: {listed}")
    if info.returncode != 0:
        failures.append(f"lv2info exited with status {info.returncode}: {info.stderr}")
    if not re.search(r"^\s*Name:\s+Korvelund$", info.stdout, re.MULTILINE):
        failures.append("lv2info does not name the plug-in Korvelund")

    audio = {(symbol, direction) for symbol, types in ports_of(info.stdout) if "AudioPort" in types
             for direction in types & {"InputPort", "OutputPort"}}
    if audio != EXPECTED_AUDIO_PORTS:
        failures.append(f"audio ports {sorted(audio)} instead of {sorted(EXPECTED_AUDIO_PORTS)}")

    if failures:
        print(info.stdout)
        print("\n".join(failures))
        sys.exit(1)
    print(f"lv2info lists {uri} as Korvelund with audio ports {sorted(symbol for symbol, _ in audio)}")


if __name__ == "__main__":
    main()

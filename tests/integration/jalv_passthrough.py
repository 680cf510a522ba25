#!/usr/bin/python3
"""Loads the LV2 build in jalv on a private dummy JACK server, plays a different noise into each of
its audio inputs, records its audio outputs, and checks that every output equals its own input
sample for sample once the graph's delay is taken out.

Usage: jalv_passthrough.py LV2_BUNDLE PLUGIN_URI SAMPLE_RATE PERIOD
Exits 0 when the audio passed through bit for bit."""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import jack
import numpy as np

SECONDS_OF_NOISE = 3.0
STARTUP_TIMEOUT = 60.0
# JACK keeps every server name in one registry of a few slots, and a server that dies without
# cleaning up keeps its slot until a server of the same name starts. Names from a small pool keep
# the tests from filling the registry; a name that a live server holds makes jackd exit at once,
# and the next attempt takes the next name.
SERVER_NAMES = [f"korvelund-test-{number}" for number in range(6)]
ATTEMPTS = len(SERVER_NAMES)
PR_SET_PDEATHSIG = 1


def die_with_parent():
    """Runs in each child before exec: if this script is killed (a test timeout), so is the child."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start(command, environment, log):
    return subprocess.Popen(command, env=environment, stdin=subprocess.PIPE, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=die_with_parent)


def stop(process):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def wait_until(condition, what, watched):
    """Polls the condition until it gives a result; gives up when a watched process has exited."""
    deadline = time.monotonic() + STARTUP_TIMEOUT
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        for name, process in watched.items():
            if process.poll() is not None:
                raise RuntimeError(f"{name} exited with status {process.returncode} while waiting for {what}")
        time.sleep(0.1)
    raise TimeoutError(f"timed out waiting for {what}")


def open_client(server, jackd):
    """A client of this jackd. A jackd that finds its name taken exits at once, so it must still be
    running a moment after the client connected, or the client found another run's server."""
    def try_open():
        try:
            return jack.Client("korvelund-probe", servername=server, no_start_server=True)
        except jack.JackOpenError:
            return None

    client = wait_until(try_open, "the JACK server", {"jackd": jackd})
    time.sleep(0.5)
    if jackd.poll() is not None:
        client.close()
        raise RuntimeError(f"jackd exited with status {jackd.returncode}: its name {server} is taken")
    return client


def wait_for_ports(client, prefix, jalv):
    """The plug-in's two audio ports with this prefix, in channel order, once jalv has made them."""
    def find():
        ports = sorted(client.get_ports(prefix, is_audio=True), key=lambda port: port.name)
        return ports if len(ports) == 2 else None

    return wait_until(find, f"jalv's ports {prefix}*", {"jalv": jalv})


class Probe:
    """A JACK client that plays one noise per channel and records what comes back."""

    def __init__(self, client, noise, recording_length):
        self.noise = noise
        self.recording = np.zeros((noise.shape[0], recording_length), dtype=np.float32)
        self.position = 0
        self.armed = threading.Event()
        self.finished = threading.Event()
        self.outputs = [client.outports.register(f"out_{c + 1}") for c in range(noise.shape[0])]
        self.inputs = [client.inports.register(f"in_{c + 1}") for c in range(noise.shape[0])]
        client.set_process_callback(self.process)

    def process(self, frames):
        if not self.armed.is_set() or self.finished.is_set():
            for port in self.outputs:
                port.get_array().fill(0.0)
            return

        start, end = self.position, min(self.position + frames, self.recording.shape[1])
        count = end - start
        for channel, (out, into) in enumerate(zip(self.outputs, self.inputs)):
            playing = out.get_array()
            playing.fill(0.0)
            available = max(0, min(count, self.noise.shape[1] - start))
            playing[:available] = self.noise[channel, start:start + available]
            self.recording[channel, start:end] = into.get_array()[:count]

        self.position = end
        if end == self.recording.shape[1]:
            self.finished.set()


def delay_of(recorded, played):
    """The lag at which the recording best matches the noise, by cross-correlation."""
    size = 1 << int(np.ceil(np.log2(len(recorded) + len(played))))
    spectrum = np.fft.rfft(recorded.astype(np.float64), size) * np.conj(np.fft.rfft(played.astype(np.float64), size))
    correlation = np.fft.irfft(spectrum, size)[: len(recorded) - len(played) + 1]
    return int(np.argmax(correlation))


def check_channels(noise, recording):
    failures = []
    for channel in range(noise.shape[0]):
        played, recorded = noise[channel], recording[channel]
        delay = delay_of(recorded, played)
        returned = recorded[delay : delay + len(played)]
        differing = np.flatnonzero(returned.view(np.uint32) != played.view(np.uint32))
        if len(differing) == 0:
            print(f"channel {channel + 1}: {len(played)} samples identical after a delay of {delay} samples")
        else:
            first = differing[0]
            failures.append(f"channel {channel + 1}: {len(differing)} of {len(played)} samples differ "
                            f"(delay {delay}); first at {first}: played {played[first]!r}, got {returned[first]!r}")
    return failures


def record(lv2_folder, uri, sample_rate, period, noise, scratch, attempt):
    """Brings up a private JACK server and jalv, plays the noise through the plug-in and returns
    the recording. Raises when jackd or jalv cannot be brought up or the recording stalls."""
    server = SERVER_NAMES[(os.getpid() + attempt) % len(SERVER_NAMES)]
    home = os.path.join(scratch, f"home-{attempt}")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1",
                       LV2_PATH=lv2_folder)
    os.environ.update(HOME=home, JACK_NO_AUDIO_RESERVATION="1")

    jackd = jalv = client = None
    with open(os.path.join(scratch, f"jackd-{attempt}.log"), "w") as jackd_log, \
         open(os.path.join(scratch, f"jalv-{attempt}.log"), "w") as jalv_log:
        try:
            # Synchronous mode with a long client timeout: on a busy machine a late cycle waits
            # instead of dropping audio, so the comparison stays exact.
            jackd = start(["jackd", "--no-realtime", "-n", server, "-S", "-t", "20000",
                           "-d", "dummy", "-r", str(sample_rate), "-p", str(period)], environment, jackd_log)
            client = open_client(server, jackd)

            # jalv runs until its standard input closes; the pipe stays open until stop().
            jalv = start(["jalv", "-x", "-n", "korvelund-jalv", uri], environment, jalv_log)
            plugin_inputs = wait_for_ports(client, "korvelund-jalv:audio_in_", jalv)
            plugin_outputs = wait_for_ports(client, "korvelund-jalv:audio_out_", jalv)

            probe = Probe(client, noise, noise.shape[1] + 16 * period)
            client.activate()
            for out, plugin_in in zip(probe.outputs, plugin_inputs):
                client.connect(out, plugin_in)
            for plugin_out, into in zip(plugin_outputs, probe.inputs):
                client.connect(plugin_out, into)

            probe.armed.set()
            if not probe.finished.wait(timeout=STARTUP_TIMEOUT + 4 * SECONDS_OF_NOISE):
                raise TimeoutError(f"recorded only {probe.position} of {probe.recording.shape[1]} frames")
            client.deactivate()

            if jalv.poll() is not None:
                raise RuntimeError(f"jalv exited during the recording with status {jalv.returncode}")
            return probe.recording
        finally:
            if client is not None:
                client.close()
            stop(jalv)
            stop(jackd)


def print_logs(scratch):
    for name in sorted(os.listdir(scratch)):
        if name.endswith(".log"):
            with open(os.path.join(scratch, name), errors="replace") as log:
                print(f"--- {name} ---\n{log.read()}")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    lv2_folder, uri = os.path.dirname(os.path.abspath(sys.argv[1])), sys.argv[2]
    sample_rate, period = int(sys.argv[3]), int(sys.argv[4])

    noise = np.random.default_rng(0x4b76).uniform(-0.8, 0.8, (2, int(SECONDS_OF_NOISE * sample_rate)))
    noise = noise.astype(np.float32)

    with tempfile.TemporaryDirectory(prefix="korvelund-jalv-") as scratch:
        recording, errors = None, []
        # JACK servers that start at the same moment can trip over each other's shared memory, so a
        # bring-up that fails is tried again with another server. A recording is never retried.
        for attempt in range(1, ATTEMPTS + 1):
            try:
                recording = record(lv2_folder, uri, sample_rate, period, noise, scratch, attempt)
                break
            except Exception as error:
                errors.append(f"attempt {attempt}: {type(error).__name__}: {error}")
                time.sleep(attempt)

        failures = errors if recording is None else check_channels(noise, recording)
        if recording is None or failures:
            print_logs(scratch)
            print("\n".join(failures))
            sys.exit(1)
    print(f"jalv at {sample_rate} Hz, period {period}: audio passed through bit for bit")


if __name__ == "__main__":
    main()

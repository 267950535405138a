"""Waiting for a condition seen from outside, shared by the Python test drivers (end to end, packages)."""

import time


def wait_until(predicate, timeout, what, every=0.1):
    """Returns the predicate's first true value; fails the test naming `what` once `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(every)

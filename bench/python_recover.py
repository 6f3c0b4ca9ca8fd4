# SPDX-License-Identifier: MIT
"""Python's recover of 10,000 share records of one dealing (threshold 3), the median of ROUNDS
rounds (15) in microseconds a share; bench/node_recover.js runs it beside Node's.

    QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so python3 bench/python_recover.py
"""

import json
import os
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "bindings" / "python"))

import quorvane  # noqa: E402

COUNT = 10_000
ROUNDS = int(os.environ.get("ROUNDS", "15"))


def main() -> None:
    records = quorvane.deal_shares(1234567, COUNT, 3, seed=9)
    assert quorvane.recover(records).secret == 1234567
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(20):
            quorvane.recover(records)
        rounds.append((time.perf_counter() - start) / 20 / COUNT * 1e6)
    print(json.dumps({"perShareUs": statistics.median(rounds)}))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""lousaviva-sim backtest: the text report and --json agree, trade by trade and figure by figure.

usage: sim_backtest_check.py SIM [options passed to backtest]
"""
import json
import subprocess
import sys


def main(argv):
    sim, options = argv[1], argv[2:]
    text = subprocess.run([sim, "backtest", *options], check=True, capture_output=True, text=True).stdout
    report = json.loads(subprocess.run([sim, "backtest", "--json", *options], check=True, capture_output=True,
                                       text=True).stdout)
    lines = text.splitlines()
    trades = [l for l in lines if l.startswith("trade ")]
    summary = dict(f.split("=", 1) for f in next(l for l in lines if l.startswith("summary ")).split()[1:])
    problems = []

    def same(name, got, want):
        if got != want:
            problems.append(f"{name}: json {got!r}, text {want!r}")

    same("trades", report["trades"], int(summary["trades"]))
    same("trade list", len(report["trade_list"]), len(trades))
    for key in ("days", "wins", "losses", "stopped_days"):
        same(key, report[key], int(summary[key]))
    for key in ("points", "drawdown"):
        same(key, report[key], float(summary[key]))
    same("money", round(report["money"], 2), float(summary["money"]))
    same("points of the trades", sum(t["points"] for t in report["trade_list"]), report["points"])
    same("equity at the end", report["equity"][-1]["points"] if report["equity"] else 0, report["points"])
    same("equity days", len(report["equity"]), report["days"])
    # The panel's lines follow the summary in the text report, in the same order.
    after = lines[lines.index(next(l for l in lines if l.startswith("summary "))) + 1:]
    same("panel lines", after, [report["source_line"], *report["lines"], *report["setup_lines"]])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

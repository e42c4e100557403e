#!/usr/bin/env python3
"""Prints the benchmark figures of one bench/run as a Markdown table of ratios."""
import json
import os
import platform
import subprocess
import sys
from datetime import datetime

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(folder):
    medians, context = {}, None
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        with open(os.path.join(folder, file)) as f:
            data = json.load(f)
        context = context or data["context"]
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                medians[b["run_name"]] = b
    return medians, context


def seconds(b, manual=False):
    # Wall time where the harness timed whole processes or waits (paint, disk), else CPU
    # time of the thread.
    return b["real_time" if manual else "cpu_time"] * SCALE[b["time_unit"]]


def show(value):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if value >= factor:
            return f"{value / factor:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                cpu = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main():
    m, context = load(sys.argv[1])
    rows = []
    missed = []

    def ratio_row(figure, ours, base, target, manual=False, note=""):
        if ours not in m or base not in m:
            rows.append((figure, "missing", "", "", "", ""))
            return
        a, b = seconds(m[ours], manual), seconds(m[base], manual)
        ratio = a / b
        verdict = "context" if target is None else ("met" if ratio <= target else "MISSED")
        if verdict == "MISSED":
            missed.append(figure)
        rows.append((figure, show(a), show(b), f"{ratio:.2f}",
                     "—" if target is None else f"≤ {target:g}", verdict + note))

    ratio_row("Start-up to the chooser's first paint (X server) vs minimal Qt window",
              "BM_StartupVilo/iterations:20/manual_time",
              "BM_StartupMinimalWindow/iterations:20/manual_time", 1.5, manual=True)
    vilo = m.get("BM_StartupVilo/iterations:20/manual_time")
    minimal = m.get("BM_StartupMinimalWindow/iterations:20/manual_time")
    if vilo and minimal:
        a, b = vilo["peak_KiB"] / 1024, minimal["peak_KiB"] / 1024
        rows.append(("Peak memory at start-up vs minimal Qt window", f"{a:.1f} MiB",
                     f"{b:.1f} MiB", f"{a / b:.2f}", "—", "context"))
    ratio_row("CalculateSlab vs naive long double (anchor ratio, one curve)",
              "BM_CalculateSlab/150", "BM_NaiveLongDouble/150", 1.5)
    ratio_row("CalculateSlab vs naive long double (interpolated, two curves)",
              "BM_CalculateSlab/120", "BM_NaiveLongDouble/120", 1.5)
    ratio_row("CalculateSlab vs naive double (anchor ratio)",
              "BM_CalculateSlab/150", "BM_NaiveDouble/150", None)
    ratio_row("Opening the ten tables vs ten empty files with plain Qt SQL",
              "BM_OpenTenTables", "BM_OpenTenEmptyFilesPlainQtSql", 2)
    alternated = m.get("BM_OpenTenTablesToBaselineRatio")
    if alternated:
        rows.append(("  the same, alternated within each iteration", "", "",
                     f"{alternated['ratio']:.2f}", "≤ 2",
                     "met" if alternated["ratio"] <= 2 else "MISSED"))
    ratio_row("Start-up's look for old-format tables (ten current files) vs opening the ten tables",
              "BM_LookForOldTables", "BM_OpenTenTables", 0.1)
    ratio_row("Converting ten old-format tables vs copying ten current tables (both durable)",
              "BM_ConvertTenOldTables/real_time", "BM_CopyTenTables/real_time", None, manual=True)
    ratio_row("Opening the ten tables from the server vs ten plain SELECT * (same client library)",
              "BM_OpenTenServerTables/real_time", "BM_TenPlainSelectsOnTheServer/real_time", 2, manual=True)
    ratio_row("Post of one changed row on the server vs a plain UPDATE (same client library)",
              "BM_PostOneChangedRowOnTheServer/real_time", "BM_PlainUpdateOnTheServer/real_time", 2,
              manual=True)
    click, bare = m.get("BM_CalculateClick"), m.get("BM_CalculateSlabBare")
    if click and bare:
        a, b = seconds(click), seconds(bare)
        verdict = "met" if a < 1e-3 else "MISSED"
        rows.append(("Calculate, click to results written vs bare CalculateSlab", show(a),
                     show(b), f"{a / b:.0f}", "< 1 ms", verdict))
    ratio_row("Design window: one update (401-point sweep, least thickness, series replaced, "
              "chart painted offscreen) vs painting the same chart",
              "BM_DesignUpdate", "BM_DesignChartPaint", 1.5)
    # OK to the first page against a minimal window showing the page (the same X server
    # costs); Save PDF against the same page drawn through bare QPdfWriter into a file.
    ratio_row("Report: OK in the details dialog to the preview's first page shown "
              "vs a minimal window showing the same page's picture",
              "BM_ReportOkToFirstPage/manual_time", "BM_MinimalWindowShowingThePage/manual_time", 1.5,
              manual=True)
    ratio_row("  the same vs the same page through bare QPdfWriter",
              "BM_ReportOkToFirstPage/manual_time", "BM_BarePdfWriterPage/real_time", None,
              manual=True)
    ratio_row("Report: Save PDF (PDF/A-1b, fonts embedded, the file writer) "
              "vs the same page through bare QPdfWriter",
              "BM_ReportSavePdf/real_time", "BM_BarePdfWriterPage/real_time", 3, manual=True)

    ratio_row("vilo-calc, one million cases (whole process) "
              "vs a plain program: from_chars, CalculateSlab, the ten numbers by to_chars",
              "BM_ViloCalcMillion/iterations:3/manual_time",
              "BM_PlainCalcMillion/iterations:3/manual_time", 1.5, manual=True)
    ratio_row("  the same vs the rows only read and written by its reader and writer",
              "BM_ViloCalcMillion/iterations:3/manual_time",
              "BM_CopyOnlyMillion/iterations:3/manual_time", None, manual=True)
    ratio_row("vilo-server: one calculate request on a kept connection "
              "vs a bare route on the same HTTP transport answering a fixed body of the same size",
              "BM_ServiceCalculate/real_time", "BM_BareFixedBody/real_time", 1.3, manual=True)
    fifty = m.get("BM_ServiceFiftyClients/iterations:3/manual_time")
    bare = m.get("BM_BareFiftyClients/iterations:3/manual_time")
    if fifty and bare:
        a, b = fifty["requests_per_second"], bare["requests_per_second"]
        rows.append(("vilo-server: calculate requests per second, 50 clients on loopback, vs the bare route's",
                     f"{a:.0f} /s", f"{b:.0f} /s", f"{a / b:.2f}", "≥ 0.7", "met" if a / b >= 0.7 else "MISSED"))
        if a / b < 0.7:
            missed.append("vilo-server requests per second")
    ten = m.get("BM_ViloCalcPeakMemoryTenMillion/iterations:1/manual_time")
    one = m.get("BM_ViloCalcPeakMemoryMillion/iterations:1/manual_time")
    if ten and one:
        a, b = ten["peak_KiB"] / 1024, one["peak_KiB"] / 1024
        rows.append(("vilo-calc peak memory, ten million cases vs one million (streamed)",
                     f"{a:.1f} MiB", f"{b:.1f} MiB", f"{a / b:.2f}", "≤ 1.1",
                     "met" if a / b <= 1.1 else "MISSED"))
        if a / b > 1.1:
            missed.append("vilo-calc peak memory")
    else:
        rows.append(("vilo-calc peak memory, ten million cases vs one million", "missing", "", "", "", ""))

    ratio_row("Web page: first load to the results of a Calculate (headless chromium, vilo-server) "
              "vs a static page of the same size",
              "BM_WebPageFirstLoadToResults/manual_time", "BM_WebStaticPageSameSize/manual_time", None,
              manual=True)

    when = datetime.now().strftime("%Y-%m-%d %H:%M")
    load_avg = ", ".join(f"{x:.2f}" for x in context.get("load_avg", [])) if context else ""
    print(f"Vilo benchmarks, {when}, {machine()}, load average {load_avg}")
    print()
    print("| Figure | Vilo | Baseline | Ratio | Target | |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    if missed:
        print()
        print("Missed: " + "; ".join(missed))


if __name__ == "__main__":
    main()

// SPDX-License-Identifier: MIT
// Shared by the benchmarks: the console table, plus the real time per iteration of every run,
// so that one run can end with the ratios between benchmarks; and the main of those that deal.
#ifndef QUORVANE_RATIO_REPORTER_H
#define QUORVANE_RATIO_REPORTER_H

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Runs the registered benchmarks into `reporter` with the table on the console, while standard
// output, where the library prints each dealing's prefix, goes to /dev/null. The library writes
// through stdio, so the descriptor itself is redirected, not std::cout's buffer.
inline void runWithoutDealingOutput(RecordingReporter& reporter) {
    std::cout.flush();
    std::fflush(stdout);
    const int consoleFd = dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    {
        __gnu_cxx::stdio_filebuf<char> consoleBuffer(dup(consoleFd), std::ios::out);
        std::ostream console(&consoleBuffer);
        reporter.SetOutputStream(&console);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        console.flush();
    }
    std::fflush(stdout);
    dup2(consoleFd, STDOUT_FILENO);
    ::close(consoleFd);
}

// The main of a benchmark program that deals: parses the arguments, makes a scratch folder in
// the temporary one and seeds rand(), calls `prepare(folder)`, runs the benchmarks with the
// dealings' output silenced, removes the folder, and passes the times to `report(reporter)`,
// after a blank line.
template <class Prepare, class Report>
int runDealingBenchmarks(int argc, char** argv, Prepare prepare, Report report) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::string folder =
        (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::srand(1);
    prepare(folder);
    RecordingReporter reporter;
    runWithoutDealingOutput(reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    std::cout << "\n";
    report(reporter);
    return 0;
}

inline void printRatio(std::ostream& out, const RecordingReporter& r, const char* what,
                       const std::string& numerator, const std::string& denominator,
                       const char* aim) {
    const auto n = r.seconds.find(numerator);
    const auto d = r.seconds.find(denominator);
    if (n == r.seconds.end() || d == r.seconds.end()) {
        return;  // filtered out of this run
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-44s %12.2fx  (aim: %s)\n", what, n->second / d->second,
                  aim);
    out << line;
}

// The real time of one run in milliseconds, against an aim.
inline void printMilliseconds(std::ostream& out, const RecordingReporter& r, const char* what,
                              const std::string& name, const char* aim) {
    const auto t = r.seconds.find(name);
    if (t == r.seconds.end()) {
        return;  // filtered out of this run
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-44s %12.4f ms  (aim: %s)\n", what, t->second * 1e3, aim);
    out << line;
}

#endif  // QUORVANE_RATIO_REPORTER_H

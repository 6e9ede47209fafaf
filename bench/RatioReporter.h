// Console output of Google Benchmark plus, at the end, the ratios of named benchmarks
// measured in the same run, since absolute times on shared machines mean little.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `baseline` divided by time of `measured`: above 1 means `measured` is faster.
    double speedup(const std::string& measured, const std::string& baseline) const {
        auto m = seconds_.find(measured), b = seconds_.find(baseline);
        if (m == seconds_.end() || b == seconds_.end() || m->second <= 0) return 0;
        return b->second / m->second;
    }

    void printGoal(const char* goal, double ratio, double target,
                   bool higherIsBetter = true) const {
        const bool met = higherIsBetter ? ratio >= target : ratio <= target;
        std::printf("GOAL %-60s ratio %8.3f  target %s %.3f  %s\n", goal, ratio,
                    higherIsBetter ? ">=" : "<=", target, met ? "MET" : "NOT MET");
    }

    // An absolute goal: the mean time of one benchmark against a limit in milliseconds.
    void printAbsoluteGoal(const char* goal, const std::string& name, double limitMs) const {
        auto it = seconds_.find(name);
        if (it == seconds_.end()) return;
        const double ms = it->second * 1e3;
        std::printf("GOAL %-60s %8.3f ms  target <= %.1f ms (ratio %.3f)  %s\n", goal, ms, limitMs,
                    ms / limitMs, ms <= limitMs ? "MET" : "NOT MET");
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace bench

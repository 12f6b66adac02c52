#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the usual table and keeps, for the targets, the median (or only) real time of every
// benchmark in nanoseconds per iteration, and the errors of those that failed.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            if (run.error_occurred) {
                errors.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string name = run.run_name.str();
                if (median || !nanoseconds.count(name))
                    nanoseconds[name] = run.real_accumulated_time / double(run.iterations) * 1e9;
            }
        }
    }

    std::map<std::string, double> nanoseconds;
    std::vector<std::string> errors;
};

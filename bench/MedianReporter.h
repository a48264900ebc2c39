#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// The console report, keeping each benchmark's median real time so that the
// ratios against the floor can be printed after the runs.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

// Goals beside the figures they judge: a benchmark that has a goal prints
// "met" or "NOT MET" next to the figure.  A goal never changes the exit
// status: a missed goal is news for the reader, not a failed run.
#pragma once

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace bench_support {

// A bound a figure must keep: at most, or at least, limit.
struct Goal {
    bool atMost = true;
    double limit = 0;

    bool MetBy(double value) const { return atMost ? value <= limit : value >= limit; }

    // "goal <= 2: met"; a figure that could not be measured ("measured"
    // false) misses its goal.
    std::string Verdict(double value, bool measured = true) const
    {
        char text[96];
        std::snprintf(text, sizeof text, "goal %s %g: %s", atMost ? "<=" : ">=", limit,
                      !measured ? "NOT MET (no figure)" : MetBy(value) ? "met" : "NOT MET");
        return text;
    }
};

inline Goal AtMost(double limit) { return {true, limit}; }
inline Goal AtLeast(double limit) { return {false, limit}; }

// The goals of a Google-benchmark run, whose counters carry numbers only:
// each benchmark records its figure and goal, and main prints them after
// the table, on the C++ stream (the tournament benchmarks send C's
// standard output to /dev/null while they run).
class GoalBoard
{
public:
    static void Record(const std::string& what, double value, const char* unit, Goal goal, bool measured = true)
    {
        char figure[64];
        if (measured)
            std::snprintf(figure, sizeof figure, "%.3f %s", value, unit);
        else
            std::snprintf(figure, sizeof figure, "(no figure)");
        char line[512];
        std::snprintf(line, sizeof line, "  %-56s %16s   %s", what.c_str(), figure,
                      goal.Verdict(value, measured).c_str());
        Lines().push_back(line);
    }

    static void Print()
    {
        if (Lines().empty())
            return;
        std::cout << "\nGoals:\n";
        for (const std::string& line : Lines())
            std::cout << line << "\n";
        std::cout.flush();
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

} // namespace bench_support

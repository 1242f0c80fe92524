// Vantrel's performance figures, each printed beside its anchor. Run
// `vantrel_bench all`, or name the measurements to run. Figures are printed,
// never judged by a test; the comparisons say whether a target was met.
//
//   vantrel_bench [all | NAME...] [--quick] [--seconds S] [--repeat N]
//       [--realtime-seconds S] [--memory-hours H] [--stop-hours H]
//   vantrel_bench --wav-out PATH [--seconds S]   the encoded sound as a WAV file
//
// Under callgrind (bench/run.sh) only the measured encoding work is instrumented.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Figures.h"

namespace vantrel::bench {

// 64-bit FNV-1a: xor, then multiply modulo 2^64, so the order of the bytes counts. It serves to
// compare outputs, and an empty input returns the starting constant.
std::uint64_t Digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

namespace {

// The order of this list is the order in which main runs the measurements, whatever order the
// command line names them in.
std::vector<Measurement> AllMeasurements() {
    std::vector<Measurement> list;
    for (auto group : {EncodingMeasurements, RecordingCostMeasurements, LongRecordingMeasurements})
        for (Measurement& m : group()) list.push_back(std::move(m));
    return list;
}

// One line of the closing table. The measured and baseline strings are looked up among figure
// names, not measurement names, and a name with no figure drops the line silently, so a renamed
// figure must be renamed here too.
struct Comparison {
    enum Kind { Ratio, Difference, AtMost };
    const char* name;
    Kind kind;
    const char* measured;
    const char* baseline;  // unused for AtMost
    double target;         // the result should stay at or below; 0: shown, not judged
    // Also compares the digests of both figures. This needs a baseline, so it must stay false for
    // AtMost.
    bool sameOutput;
};

const std::vector<Comparison>& Comparisons() {
    static const std::vector<Comparison> list = {
        {"pipeline/onepass", Comparison::Ratio, "pipeline", "onepass", 1.03, true},
        {"component/onepass", Comparison::Ratio, "component", "onepass", 1.03, true},
        {"pipeline/lame-cli", Comparison::Ratio, "pipeline", "lame-cli", 0, false},
        {"rec-simulated/rec-anchor", Comparison::Ratio, "rec-simulated", "rec-anchor", 1.0, false},
        {"rec-pulse/rec-anchor", Comparison::Ratio, "rec-pulse", "rec-anchor", 0.75, false},
        {"rec-pulse/pipeline-min", Comparison::Ratio, "rec-pulse", "pipeline-min", 1.25, false},
        {"rec-pulse/rec-anchor-same", Comparison::Ratio, "rec-pulse", "rec-anchor-same", 0, false},
        {"rec-pulse/rec-anchor-40ms", Comparison::Ratio, "rec-pulse", "rec-anchor-40ms", 0, false},
        {"rec-simulated/rec-simulated-1s", Comparison::Ratio, "rec-simulated", "rec-simulated-1s",
         0, false},
        {"rss-growth", Comparison::AtMost, "rss-growth", "", 1.0, false},
        {"stop-long - stop-short", Comparison::Difference, "stop-long", "stop-short", 50, false},
    };
    return list;
}

// Returns the exit status 2, so that main can end with the result of this call.
int Usage() {
    std::fprintf(stderr,
                 "usage: vantrel_bench [all | NAME...] [--quick] [--seconds S] [--repeat N]\n"
                 "       [--realtime-seconds S] [--memory-hours H] [--stop-hours H]\n");
    for (const Measurement& m : AllMeasurements())
        std::fprintf(stderr, "  %-14s %s\n", m.name, m.what);
    return 2;
}

void Print(const Figure& f) {
    if (f.unit == "skipped")
        std::printf("%-16s %12s            %s\n", f.name.c_str(), "skipped", f.detail.c_str());
    else
        std::printf("%-16s %12.4f %-10s %s\n", f.name.c_str(), f.value, f.unit.c_str(),
                    f.detail.c_str());
}

// Works on the best figure of each name. With pipeline at 10.2 and onepass at 10.0 the ratio is
// 1.02, within 1.03, so the target is met; with stop-long at 80 and stop-short at 20 the
// difference is 60, above 50, so it is missed.
void Compare(const Comparison& c, const std::map<std::string, Figure>& best) {
    const auto a = best.find(c.measured);
    const auto b = best.find(c.baseline);
    if (a == best.end() || a->second.unit == "skipped") return;
    // AtMost has no baseline, so b may be the end iterator from here on and is read only for the
    // other kinds.
    if (c.kind != Comparison::AtMost && (b == best.end() || b->second.unit == "skipped")) return;
    double result = a->second.value;
    const char* unit = a->second.unit.c_str();
    if (c.kind == Comparison::Ratio) {
        result = a->second.value / b->second.value;
        // A ratio has no unit; the other kinds keep that of the measured figure, for the target as
        // well.
        unit = "";
    } else if (c.kind == Comparison::Difference) {
        result = a->second.value - b->second.value;
    }
    std::printf("%-30s %9.4f %-3s", c.name, result, unit);
    if (c.target > 0)
        std::printf("  target <= %g%s: %s", c.target, unit, result <= c.target ? "met" : "MISSED");
    else
        std::printf("  (anchor, no target)");
    if (c.sameOutput)
        std::printf("  output %s", a->second.digest == b->second.digest ? "identical" : "DIFFERS");
    std::printf("\n");
}

}  // namespace

}  // namespace vantrel::bench

// Returns 2 for a bad command line, 1 when the WAV file cannot be copied out and 0 otherwise, even
// if a comparison misses its target.
int main(int argc, char** argv) {
    using namespace vantrel::bench;
    Options options;
    const std::vector<Measurement> measurements = AllMeasurements();
    std::vector<std::string> names;
    std::string wavOut;
    // A pass of its own, because --quick replaces the whole set of options. Explicit values then
    // win wherever they stand: "--seconds 10 --quick" still measures 10 s, with one round.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--quick") options = {60, 1, 5, 0.5, 0.5};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Points at the option to fill. It stays null for --repeat, which is an int and is stored
        // separately below.
        double* value = arg == "--seconds"            ? &options.seconds
                        : arg == "--realtime-seconds" ? &options.realTimeSeconds
                        : arg == "--memory-hours"     ? &options.memoryHours
                        : arg == "--stop-hours"       ? &options.stopHours
                                                      : nullptr;
        // An option that comes last, without its value, fails this test and falls through to the
        // usage text.
        if ((value || arg == "--repeat") && i + 1 < argc) {
            // atof gives 0 for text that is not a number, so the check below rejects it too. A
            // repeat count is cut to an integer but never below 1: 2.9 becomes 2 and 0.5 becomes
            // 1.
            const double v = std::atof(argv[++i]);
            if (v <= 0) return Usage();
            if (value)
                *value = v;
            else
                options.repeat = std::max(1, int(v));
        } else if (arg == "--wav-out" && i + 1 < argc) {
            wavOut = argv[++i];
        } else if (arg == "--quick") {
        } else if (arg == "all") {
            for (const Measurement& m : measurements) names.push_back(m.name);
        } else if (std::any_of(measurements.begin(), measurements.end(),
                               [&](const Measurement& m) { return arg == m.name; })) {
            names.push_back(arg);
        } else {
            return Usage();
        }
    }
    // Workload copies the options, so it has to be built after the parsing is complete.
    Workload work(options);
    // Comes before the check for names, since writing the WAV file needs none; any that were given
    // are not run.
    if (!wavOut.empty()) {
        std::error_code error;
        // A copy is needed because the scratch folder goes away together with work.
        std::filesystem::copy_file(work.Wav(), wavOut,
                                   std::filesystem::copy_options::overwrite_existing, error);
        return error ? 1 : 0;
    }
    if (names.empty()) return Usage();

    std::printf(
        "%.0f s of generated sound for encoding (best of %d); %.0f s real-time recordings;\n"
        "%g h for memory, %g h for the long stop\n",
        options.seconds, options.repeat, options.realTimeSeconds, options.memoryHours,
        options.stopHours);
    // Shows the heading before the long measurements start, even when stdout is a pipe and fully
    // buffered.
    std::fflush(stdout);
    std::map<std::string, Figure> best;
    // Keeps the figures in the order they first appeared; the map alone would print them
    // alphabetically.
    std::vector<std::string> order;
    // With the rounds on the outside, a slow spell of the machine falls on one round of several
    // measurements rather than on every round of one.
    for (int round = 0; round < options.repeat; ++round) {
        for (const Measurement& m : measurements) {
            // Names only select, so one given twice, or together with "all", does not run twice.
            if (std::find(names.begin(), names.end(), m.name) == names.end()) continue;
            if (round > 0 && !m.repeat) continue;
            for (Figure& f : m.run(work)) {
                auto it = best.find(f.name);
                if (it == best.end()) {
                    // The name has to be copied before the figure is moved into the map.
                    order.push_back(f.name);
                    best.emplace(f.name, std::move(f));
                } else if (f.value < it->second.value) {
                    // Lower is better for every figure. The whole figure is replaced, so the
                    // detail and digest stay those of the run whose value is shown.
                    it->second = std::move(f);
                }
            }
        }
    }
    for (const std::string& name : order) Print(best.at(name));
    std::printf("-- comparisons\n");
    for (const Comparison& c : Comparisons()) Compare(c, best);
    return 0;
}

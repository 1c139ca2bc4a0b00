// The virtual PC on long scripts: the sample issue read with 5,000 taps of Down, doubling up to
// 40,000 (or the count given), in the main menu. Prints the CPU time of each length and its ratio
// to the shortest, so that a run that costs more than its length shows at once.
//
//   script_bench [MAXTAPS]
#include "app/Reader.h"
#include "bench/CpuClock.h"
#include "hosts/virtual/VirtualHost.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {} // namespace

int main(int argc, char** argv) {
    const long maxTaps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 40000;
    if (chdir(TEXTZINE_SAMPLE_DIR) != 0) {
        std::perror(TEXTZINE_SAMPLE_DIR);
        return 1;
    }
    std::printf("%8s %10s %10s %8s\n", "taps", "frames", "cpu s", "ratio");
    double first = 0;
    for (long taps = 5000; taps <= maxTaps; taps *= 2) {
        std::string script = "frames 300\n";
        for (long k = 0; k < taps; ++k) script += "tap Down\n";
        const double start = CpuSeconds();
        VirtualHostStart();
        std::string error;
        if (!VirtualHostLoadScript(script, error)) {
            std::fprintf(stderr, "script_bench: %s\n", error.c_str());
            return 1;
        }
        std::string reason;
        VirtualHostRun(&ReaderEntry, &reason);
        const double seconds = CpuSeconds() - start;
        if (first == 0) first = seconds > 0 ? seconds : 1e-9;
        std::printf("%8ld %10lld %10.4f %8.1f\n", taps,
                    static_cast<long long>(VirtualHostShots().back().display.frame), seconds,
                    seconds / first);
    }
    return 0;
}

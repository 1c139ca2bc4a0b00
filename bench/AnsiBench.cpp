// The ANSI art reader on art built to be slow: sequences that move far down the canvas and clear
// it, repeated to a given size. Prints the CPU time of each size and its ratio to the smallest,
// so that time growing faster than the input shows at once.
//
//   ansi_bench [MAXBYTES]    sizes from 64 KiB doubling up to MAXBYTES (1 MiB if not given)
#include "bench/CpuClock.h"
#include "tools/ansi/AnsiArt.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Pattern {
    const char* name;
    const char* unit; // repeated to the size
};

const Pattern Patterns[] = {
    {"ESC[9999H x ESC[2J", "\x1B[9999Hx\x1B[2J"},
    {"ESC[9999H x ESC[H ESC[J", "\x1B[9999Hx\x1B[H\x1B[J"},
    {"ESC[9999H ESC[1J", "\x1B[9999H\x1B[1J"},
};

} // namespace

int main(int argc, char** argv) {
    const size_t maxBytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : (1u << 20);
    std::printf("%-26s %10s %10s %8s\n", "pattern", "bytes", "cpu s", "ratio");
    for (const Pattern& pattern : Patterns) {
        double first = 0;
        for (size_t size = 64 * 1024; size <= maxBytes; size *= 2) {
            std::vector<uint8_t> file;
            const std::string unit = pattern.unit;
            while (file.size() + unit.size() <= size)
                file.insert(file.end(), unit.begin(), unit.end());
            AnsiArt art;
            std::string error;
            const double start = CpuSeconds();
            ReadAnsiArt(file, art, error);
            const double seconds = CpuSeconds() - start;
            if (first == 0) first = seconds > 0 ? seconds : 1e-9;
            std::printf("%-26s %10zu %10.4f %8.1f\n", pattern.name, file.size(), seconds,
                        seconds / first);
        }
    }
    return 0;
}

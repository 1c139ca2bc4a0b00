/*
 * Picks a palette entry for an RGB colour by converting it to Lab and comparing it with all the
 * allowed entries, the palette's own Lab values being computed once and then shared by later
 * calls.
 */
#include "hosts/common/PcColours.h"

#include <array>
#include <cmath>

namespace {

struct Lab {
    double l, a, b;
};

// An 8-bit sRGB colour in CIE L*a*b* (D65): distances there follow what the eye sees, where
// plain RGB distances take the PC's dark grey for brown.
Lab ToLab(int red, int green, int blue) {
    auto linear = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The straight piece near zero keeps dark colours finite and continuous: black gives 16/116,
    // so its lightness is 116 * 16/116 - 16 = 0.
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

const std::array<Lab, 16>& PcLab() {
    // Built on the first call; the DAC values are widened first, 42 becoming 168 | 2 = 170, so
    // both sides of a comparison are 8-bit colours.
    static const std::array<Lab, 16> lab = [] {
        std::array<Lab, 16> out{};
        for (int c = 0; c < 16; ++c) {
            out[static_cast<size_t>(c)] =
                ToLab(Dac6To8(StandardPcColours[c][0]), Dac6To8(StandardPcColours[c][1]),
                      Dac6To8(StandardPcColours[c][2]));
        }
        return out;
    }();
    return lab;
}

} // namespace

int NearestPcColour(int red, int green, int blue, int count) {
    if (count < 1) count = 1;
    if (count > 16) count = 16;
    const Lab colour = ToLab(red, green, blue);
    int best = 0;
    // Negative means nothing compared yet, which no sum of squares can be; squared distances order
    // as the distances do, so no root is taken.
    double bestDistance = -1;
    for (int c = 0; c < count; ++c) {
        const Lab& pc = PcLab()[static_cast<size_t>(c)];
        const double dl = colour.l - pc.l, da = colour.a - pc.a, db = colour.b - pc.b;
        const double distance = dl * dl + da * da + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

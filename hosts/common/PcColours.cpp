#include "hosts/common/PcColours.h"

int NearestPcColour(int red, int green, int blue, int count) {
    if (count < 1) count = 1;
    if (count > 16) count = 16;
    int best = 0;
    long bestDistance = -1;
    for (int c = 0; c < count; ++c) {
        const int r = Dac6To8(StandardPcColours[c][0]);
        const int g = Dac6To8(StandardPcColours[c][1]);
        const int b = Dac6To8(StandardPcColours[c][2]);
        // The "red mean" weighting of the squared differences.
        const long meanRed = (red + r) / 2;
        const long dr = red - r, dg = green - g, db = blue - b;
        const long distance =
            ((512 + meanRed) * dr * dr >> 8) + 4 * dg * dg + ((767 - meanRed) * db * db >> 8);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

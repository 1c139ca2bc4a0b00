#include "hosts/record/GifRecording.h"

#include "hosts/common/SafeFiles.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxDelay = 65535; // the delay field holds 16 bits

// A frame ready to be written but for its delay, which the next frame's moment gives: its
// image as the file holds it (descriptor, colour table, compressed pixels).
struct EncodedFrame {
    bool valid;
    int64_t startCentis;
    bool transparent; // index 0 leaves the pixel as the frame before showed it
    int tableSize;    // entries of its colour table
    std::string image;
};

GifFileType* gif;
NewFile output;
std::string* capture; // where the library's bytes go: a frame's image, or the file when null
std::string outputPath;
std::string failure; // the first thing that went wrong, empty while all is well
ScreenFont font;
ScreenPicture canvas; // what the clip shows once the frames written and `shown` have shown
EncodedFrame shown;
EncodedFrame candidate; // the same rectangle, coded the other way
std::vector<uint8_t> indices;
DisplayState pending; // the latest display, not yet drawn into the clip
int64_t pendingCentis;
bool havePending;

int64_t Centis(int64_t micros) {
    return (micros + 5000) / 10000;
}

void Fail(const std::string& what) {
    if (failure.empty()) failure = outputPath + ": " + what;
}

// A failed call of the GIF library, with the library's reason.
void FailWriting(const std::string& what) {
    Fail(what + ": " + GifErrorString(gif->Error));
}

// Bytes for the file; false (and the reason kept) when they cannot be written.
bool WriteOut(const void* data, size_t size) {
    std::string why;
    if (NewFileWrite(output, data, size, why)) return true;
    if (failure.empty()) failure = why;
    return false;
}

int Output(GifFileType*, const GifByteType* bytes, int count) {
    if (capture) {
        capture->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        return count;
    }
    return WriteOut(bytes, static_cast<size_t>(count)) ? count : 0;
}

// Codes the rectangle (left, top, width, height) of `picture` into `frame`, with a colour table
// of the colours it holds. With a `before`, pixels that show the same there are transparent.
void Encode(const ScreenPicture& picture, const ScreenPicture* before, int left, int top, int width,
            int height, EncodedFrame& frame) {
    frame.transparent = before != nullptr;
    frame.image.clear();
    indices.resize(static_cast<size_t>(width) * height);
    GifColorType colours[256];
    std::memset(colours, 0, sizeof colours);
    uint32_t table[256];
    int count = frame.transparent ? 1 : 0;
    int last = 0;
    if (frame.transparent) table[0] = ~uint32_t{0}; // no colour
    for (int y = 0; y < height; ++y) {
        const size_t start =
            (static_cast<size_t>(top + y) * picture.width + static_cast<size_t>(left)) * 3;
        const uint8_t* pixel = picture.pixels.data() + start;
        const uint8_t* old = before ? before->pixels.data() + start : nullptr;
        uint8_t* out = indices.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, pixel += 3) {
            if (old) {
                const bool same = std::memcmp(pixel, old, 3) == 0;
                old += 3;
                if (same) {
                    out[x] = 0;
                    continue;
                }
            }
            const uint32_t rgb = (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
            if (count == 0 || table[last] != rgb) {
                int found = 0;
                while (found < count && table[found] != rgb) ++found;
                if (found == count) {
                    if (count == 256) {
                        Fail("the picture has more colours than a GIF frame holds");
                        found = 0;
                    } else {
                        table[count] = rgb;
                        colours[count] = {pixel[0], pixel[1], pixel[2]};
                        ++count;
                    }
                }
                last = found;
            }
            out[x] = static_cast<uint8_t>(last);
        }
    }
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    frame.tableSize = 1 << bits;
    ColorMapObject* map = GifMakeMapObject(frame.tableSize, colours);
    if (!map) return Fail("out of memory");
    capture = &frame.image;
    bool coded = EGifPutImageDesc(gif, left, top, width, height, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    for (int y = 0; coded && y < height; ++y) {
        coded =
            EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width) != GIF_ERROR;
    }
    capture = nullptr;
    if (!coded) FailWriting("cannot code a frame");
}

void WriteImage(const EncodedFrame& frame, int delay) {
    if (!failure.empty()) return;
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = frame.transparent ? 0 : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR) {
        return FailWriting("cannot write a frame");
    }
    WriteOut(frame.image.data(), frame.image.size());
}

// Writes `frame` shown for `delay` hundredths. Longer than a delay can say, the rest is carried
// by frames of one unchanged pixel.
void WriteFrame(const EncodedFrame& frame, int64_t delay) {
    WriteImage(frame, static_cast<int>(std::min<int64_t>(delay, MaxDelay)));
    for (delay -= MaxDelay; delay > 0; delay -= MaxDelay) {
        EncodedFrame still{};
        Encode(canvas, nullptr, 0, 0, 1, 1, still);
        WriteImage(still, static_cast<int>(std::min<int64_t>(delay, MaxDelay)));
    }
}

// Shows `display` from `centis` on: the rectangle that differs from the canvas becomes the
// frame that waits for its delay, and the one that waited is written.
void Show(const DisplayState& display, int64_t centis) {
    ScreenPicture picture = DrawDisplay(display, font);
    int left = 0, top = 0, right = picture.width, bottom = picture.height;
    if (shown.valid) {
        left = picture.width;
        top = picture.height;
        right = bottom = 0;
        const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* a = picture.pixels.data() + y * rowBytes;
            const uint8_t* b = canvas.pixels.data() + y * rowBytes;
            if (std::memcmp(a, b, rowBytes) == 0) continue;
            int x0 = 0;
            while (std::memcmp(a + x0 * 3, b + x0 * 3, 3) == 0) ++x0;
            int x1 = picture.width;
            while (std::memcmp(a + (x1 - 1) * 3, b + (x1 - 1) * 3, 3) == 0) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (right <= left) return; // nothing to see changed
        WriteFrame(shown, centis - shown.startCentis);
    }
    // Pixels left as they were help where most stay (a highlight moves, a fade keeps its
    // blacks) and hinder where everything moves (a scroll): the shorter coding is kept.
    const bool after = shown.valid;
    Encode(picture, nullptr, left, top, right - left, bottom - top, shown);
    if (after) {
        Encode(picture, &canvas, left, top, right - left, bottom - top, candidate);
        // Sixteen colours and the transparent one would take a table of 32.
        if (candidate.image.size() < shown.image.size() && candidate.tableSize <= 16) {
            std::swap(shown, candidate);
        }
    }
    shown.valid = true;
    shown.startCentis = centis;
    canvas = std::move(picture);
}

// The display that waited goes into the clip at the earliest moment it may, provided that
// moment has come by `centis`; otherwise a newer display takes its place.
void ShowPending(int64_t centis, bool last) {
    if (!havePending) return;
    const int64_t at =
        shown.valid ? std::max(pendingCentis, shown.startCentis + GifShortestDelay) : pendingCentis;
    if (last || centis > at) Show(pending, at);
    havePending = false;
}

} // namespace

bool GifRecordingStart(const std::string& path, const ScreenFont& screenFont, std::string& error) {
    outputPath = PrintableText(path);
    failure.clear();
    font = screenFont;
    canvas = ScreenPicture();
    shown = EncodedFrame{};
    havePending = false;
    if (!NewFileCreate(output, AT_FDCWD, path, {}, error)) return false;
    int code = 0;
    capture = nullptr;
    gif = EGifOpen(nullptr, &Output, &code);
    if (!gif) {
        NewFileDiscard(output);
        error = path + ": cannot write: " + GifErrorString(code);
        return false;
    }
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, 80 * CellWidth, 25 * CellHeight, 8, 0, nullptr) == GIF_ERROR) {
        FailWriting("cannot write");
    }
    // Played over and over: the application extension browsers know.
    static const GifByteType loopName[] = "NETSCAPE2.0";
    static const GifByteType loopForever[] = {1, 0, 0};
    if (failure.empty() && (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                            EGifPutExtensionBlock(gif, 11, loopName) == GIF_ERROR ||
                            EGifPutExtensionBlock(gif, 3, loopForever) == GIF_ERROR ||
                            EGifPutExtensionTrailer(gif) == GIF_ERROR)) {
        FailWriting("cannot write");
    }
    return true;
}

void GifRecordingFrame(const DisplayState& display, int64_t micros) {
    if (!gif) return;
    const int64_t centis = Centis(micros);
    ShowPending(centis, false);
    pending = display;
    pendingCentis = centis;
    havePending = true;
}

bool GifRecordingFinish(int64_t endMicros, std::string& error) {
    if (!gif) {
        error = outputPath + ": the recording was not started";
        return false;
    }
    ShowPending(0, true);
    if (shown.valid) {
        // The hold makes up for a last display shown a little after the end; a display
        // recorded after the end is shown for the hold alone.
        WriteFrame(shown, std::max<int64_t>(Centis(endMicros) + GifFinalHold - shown.startCentis,
                                            GifFinalHold - GifShortestDelay));
    } else {
        Fail("no frame was recorded");
    }
    int code = 0;
    if (EGifCloseFile(gif, &code) == GIF_ERROR && failure.empty()) {
        failure = outputPath + ": cannot write: " + GifErrorString(code);
    }
    gif = nullptr;
    canvas = ScreenPicture();
    shown = EncodedFrame{};
    if (!failure.empty()) {
        NewFileDiscard(output);
        error = failure;
        return false;
    }
    return NewFileCommit(output, error);
}

// Recordings of a run. The GIF is decoded again with giflib and its frames compared with the
// --png shots of the same run, its delays with the run's simulated time; the asciicast is read as
// JSON and its events replayed through libvterm to the screens the virtual PC showed.
#include "hosts/common/CellDrawing.h"
#include "hosts/common/Cp437.h"
#include "hosts/record/GifRecording.h"
#include "tests/support/ArticleFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SimRun.h"
#include "tests/terminal/VtermColours.h"
#include "tests/terminal/VtermScreen.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Width = 80 * CellWidth;
constexpr int Height = 25 * CellHeight;

std::vector<uint8_t> ReadPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

// One frame of a decoded GIF, handed over with the picture the clip shows from its start on.
struct GifFrame {
    int index;
    int64_t start; // hundredths of a second
    int delay;
    int left, top, width, height;
    int colours;
    bool minimal; // each edge of the rectangle holds a pixel that changed
    const std::vector<uint8_t>& canvas;
};

// Plays the GIF at `path` frame by frame; false with a message when giflib cannot read it.
bool PlayGif(const std::string& path, const std::function<void(const GifFrame&)>& see,
             std::string& why) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        why = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        why = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return false;
    }
    if (gif->SWidth != Width || gif->SHeight != Height) {
        why = "screen of " + std::to_string(gif->SWidth) + "x" + std::to_string(gif->SHeight);
        DGifCloseFile(gif, &code);
        return false;
    }
    std::vector<uint8_t> canvas(static_cast<size_t>(Width) * Height * 3, 0);
    int64_t start = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        bool changedAt[4] = {false, false, false, false}; // top, bottom, left, right edges
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                uint8_t* out =
                    canvas.data() + ((static_cast<size_t>(d.Top + y) * Width) + d.Left + x) * 3;
                const bool changed = out[0] != c.Red || out[1] != c.Green || out[2] != c.Blue;
                if (changed) {
                    changedAt[0] |= y == 0;
                    changedAt[1] |= y == d.Height - 1;
                    changedAt[2] |= x == 0;
                    changedAt[3] |= x == d.Width - 1;
                }
                out[0] = c.Red;
                out[1] = c.Green;
                out[2] = c.Blue;
            }
        }
        see({i, start, control.DelayTime, d.Left, d.Top, d.Width, d.Height,
             map ? map->ColorCount : 0,
             changedAt[0] && changedAt[1] && changedAt[2] && changedAt[3], canvas});
        start += control.DelayTime;
    }
    DGifCloseFile(gif, &code);
    return true;
}

int64_t Centis(int64_t micros) {
    return (micros + 5000) / 10000;
}

// The start of retrace k at 70 a second.
int64_t Retrace(int64_t k) {
    return k * 1000000 / 70;
}

// A script built with the frame it has reached, so that shots can be put at a blink phase.
struct Script {
    std::string text;
    int64_t frame = 0;
    void Frames(int64_t n) {
        text += "frames " + std::to_string(n) + "\n";
        frame += n;
    }
    void Tap(const char* key) {
        text += std::string("tap ") + key + "\n";
        frame += 1;
    }
    void Hold(const char* key, int64_t n) {
        text += std::string("hold ") + key + " " + std::to_string(n) + "\n";
        frame += n;
    }
    void Shot(const std::string& name) { text += "shot " + name + "\n"; }
    // On to the next frame that lies `offset` frames into a blink phase (16 frames long).
    void ToPhase(int offset) {
        int64_t n = 1;
        while ((frame + n) % 16 != offset) ++n;
        Frames(n);
    }
};

// ctest runs each case in a process of its own: the tour is run once for all of them, into the
// build tree under a lock, and again only when the simulator, the issue or the script changed.
SimResult SharedRun(const std::string& articles, const std::string& script,
                    const std::string& arguments) {
    const std::filesystem::path dir = TEXTZINE_RECORD_CACHE, run = dir / "run";
    std::filesystem::create_directories(dir);
    const int lock = open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    struct stat sim {};
    stat(TEXTZINE_SIM, &sim);
    const std::string key =
        std::to_string(sim.st_mtim.tv_sec) + "." + std::to_string(sim.st_mtim.tv_nsec) + " " +
        std::to_string(std::hash<std::string>{}(articles + '\0' + script + '\0' + arguments));
    SimResult r;
    const std::string kept = ReadAll(dir / "key");
    if (kept.rfind(key + " ", 0) == 0) {
        r.dir = run;
        r.status = std::atoi(kept.c_str() + key.size() + 1);
        r.stdoutBytes = r.File("stdout.bin");
        r.trace = r.File("trace.txt");
        r.stderrText = ReadAll(run / "stderr.txt");
    } else {
        std::filesystem::remove(dir / "key");
        std::filesystem::remove_all(run);
        std::filesystem::create_directories(run);
        WriteBytes(run / "ARTICLES.DAT", articles);
        r = RunSim(run, script, "", arguments);
        std::ofstream(dir / "key") << key << " " << r.status;
    }
    if (lock >= 0) close(lock);
    return r;
}

struct Tour {
    SimResult run;
    std::vector<std::string> stillShots; // shot after the screen held still for a while
    std::vector<std::string> fadeShots;  // one shot every frame through the intro's fade-out
    std::string blinkOn, blinkOff;
    int64_t endMicros = 0;
    std::string script;
};

// One run for every case: an issue of news with blinking cells and one text, read with a
// scroll of the intro, its fade-out shot frame by frame, the news in both blink phases, the
// text scrolled, and the way out.
const Tour& TheTour() {
    static const Tour tour = [] {
        Tour t;
        std::string news = BodyRows(30);
        for (int c = 20; c < 60; ++c) news[(5 * 80 + c) * 2 + 1] = static_cast<char>(0x8E);
        const std::string text = BodyRows(60);
        const int32_t first = 2 * RecordSize;
        const std::string articles =
            RecordBytes({"NEWS", "ed", 2, first, static_cast<int32_t>(news.size())}) +
            RecordBytes({"TEXT ONE", "ed", CategoryText, first + static_cast<int32_t>(news.size()),
                         static_cast<int32_t>(text.size())}) +
            news + text;
        Script s;
        auto still = [&](const std::string& name) {
            s.Shot(name);
            t.stillShots.push_back(name);
        };
        s.Frames(150); // the user's screen fades out, the intro fades in
        still("intro");
        s.Hold("Down", 30);
        s.Frames(10);
        still("scrolled");
        s.Tap("Enter"); // leave the intro
        for (int f = 0; f < 70; ++f) {
            const std::string name = "fade" + std::to_string(f);
            s.Shot(name);
            t.fadeShots.push_back(name);
            s.Frames(1);
        }
        s.Frames(100);
        still("menu");
        s.Tap("Enter"); // The News
        s.Frames(150);
        s.ToPhase(8);
        still("news-a");
        s.Frames(16);
        still("news-b");
        t.blinkOn = (s.frame / 16) % 2 == 0 ? "news-b" : "news-a";
        t.blinkOff = t.blinkOn == "news-a" ? "news-b" : "news-a";
        s.Tap("Esc");
        s.Frames(150);
        s.Tap("Down");
        s.Frames(10);
        s.Tap("Enter"); // The Texts
        s.Frames(150);
        still("texts");
        s.Tap("Enter"); // the text
        s.Frames(150);
        s.Hold("Down", 40);
        s.Frames(10);
        still("article");
        s.Tap("Esc");
        s.Frames(150);
        s.Tap("Esc"); // back to the main menu
        s.Frames(150);
        s.Tap("Esc"); // leave: the farewell article is missing, its error line
        s.Frames(100);
        s.Tap("Enter");
        s.Frames(150);
        s.Tap("Enter"); // the farewell screen's key
        s.Frames(150);
        t.stillShots.push_back("final");
        t.script = s.text;
        t.run = SharedRun(articles, s.text, "--png --record tour.gif --cast tour.cast");
        const std::string json = t.run.File("final.json");
        t.endMicros = nlohmann::json::parse(json.empty() ? "{}" : json).value("micros", 0LL);
        return t;
    }();
    return tour;
}

std::string OutFile(const std::string& name) {
    return (TheTour().run.dir / "out" / name).string();
}

int64_t ShotMicros(const std::string& shot) {
    const std::string json = TheTour().run.File(shot + ".json");
    return nlohmann::json::parse(json.empty() ? "{}" : json).value("micros", 0LL);
}

TEST(GifRecording, FramesAreTheShotsOfTheSameRunAtTheirMoments) {
    const Tour& tour = TheTour();
    ASSERT_EQ(tour.run.status, 0) << tour.run.stderrText;
    // What the clip shows at each shot's moment.
    std::map<int64_t, std::vector<std::string>> shotsAt;
    for (const auto& name : tour.stillShots) shotsAt[Centis(ShotMicros(name))].push_back(name);
    for (const auto& name : tour.fadeShots) shotsAt[Centis(ShotMicros(name))].push_back(name);
    std::map<std::string, std::vector<uint8_t>> shown;
    std::vector<uint8_t> previous;
    auto next = shotsAt.begin();
    std::string why;
    ASSERT_TRUE(PlayGif((tour.run.dir / "tour.gif").string(),
                        [&](const GifFrame& f) {
                            for (; next != shotsAt.end() && next->first < f.start; ++next) {
                                for (const auto& name : next->second) shown[name] = previous;
                            }
                            previous = f.canvas;
                        },
                        why))
        << why;
    for (; next != shotsAt.end(); ++next) {
        for (const auto& name : next->second) shown[name] = previous;
    }
    shown["final"] = previous; // the clip ends with the run's last display
    for (const auto& name : tour.stillShots) {
        const std::vector<uint8_t> png = ReadPng(OutFile(name + ".png"));
        ASSERT_FALSE(png.empty()) << name;
        EXPECT_TRUE(shown[name] == png) << "the clip at shot " << name;
    }
    EXPECT_TRUE(ReadPng(OutFile(tour.blinkOn + ".png")) != ReadPng(OutFile(tour.blinkOff + ".png")))
        << "the news shows its blinking cells in one phase only";
    // Through the fade, at 70 frames a second, the clip may be up to two frames behind.
    for (size_t k = 0; k < tour.fadeShots.size(); ++k) {
        bool matched = false;
        for (size_t back = 0; back <= std::min<size_t>(k, 2) && !matched; ++back) {
            matched =
                shown[tour.fadeShots[k]] == ReadPng(OutFile(tour.fadeShots[k - back] + ".png"));
        }
        EXPECT_TRUE(matched) << "the clip at shot " << tour.fadeShots[k];
    }
}

TEST(GifRecording, DelaysKeepThePaceAndFramesTheirRectangle) {
    const Tour& tour = TheTour();
    ASSERT_EQ(tour.run.status, 0) << tour.run.stderrText;
    int frames = 0, partial = 0;
    int64_t total = 0;
    int lastDelay = 0;
    int64_t fadeStart = -1, fadeBlack = -1;
    const std::vector<uint8_t> before = ReadPng(OutFile("scrolled.png"));
    const int64_t scrolledAt = Centis(ShotMicros("scrolled"));
    std::string why;
    ASSERT_TRUE(PlayGif(
        (tour.run.dir / "tour.gif").string(),
        [&](const GifFrame& f) {
            ++frames;
            total += f.delay;
            lastDelay = f.delay;
            EXPECT_GE(f.delay, GifShortestDelay) << "frame " << f.index;
            EXPECT_LE(f.colours, 16) << "frame " << f.index;
            if (f.index == 0) {
                EXPECT_EQ(f.width * f.height, Width * Height);
            } else {
                EXPECT_TRUE(f.minimal) << "frame " << f.index << " is more than what changed";
                partial += f.width * f.height < Width * Height;
            }
            if (f.start > scrolledAt && fadeStart < 0 && f.canvas != before) fadeStart = f.start;
            if (fadeStart >= 0 && fadeBlack < 0 &&
                std::all_of(f.canvas.begin(), f.canvas.end(), [](uint8_t b) { return b == 0; })) {
                fadeBlack = f.start;
            }
        },
        why))
        << why;
    EXPECT_GT(partial, frames / 2) << "most frames change a part of the screen";
    EXPECT_GE(lastDelay, GifFinalHold);
    EXPECT_NEAR(total - GifFinalHold, Centis(tour.endMicros), 1) << "the clip lasts as the run";
    // The fade as the VGA showed it, from the shots taken every frame.
    int64_t vgaStart = -1, vgaBlack = -1;
    for (const auto& name : tour.fadeShots) {
        const std::vector<uint8_t> png = ReadPng(OutFile(name + ".png"));
        if (vgaStart < 0 && png != before) vgaStart = ShotMicros(name);
        if (vgaStart >= 0 && vgaBlack < 0 &&
            std::all_of(png.begin(), png.end(), [](uint8_t b) { return b == 0; })) {
            vgaBlack = ShotMicros(name);
        }
    }
    ASSERT_GE(vgaBlack, 0);
    ASSERT_GE(fadeBlack, 0);
    EXPECT_NEAR(fadeStart, Centis(vgaStart), 2);
    EXPECT_NEAR(fadeBlack - fadeStart, Centis(vgaBlack - vgaStart), 3);
}

// The clip's timing on frames made up for it: whatever the pattern of changes, each frame is
// shown for at least the shortest delay, shows the display that is current at its start, and
// the last display is shown until the end.
TEST(GifRecording, EveryFrameShowsTheDisplayCurrentAtItsStart) {
    ScreenFont font;
    std::string error;
    ASSERT_TRUE(LoadScreenFont(DefaultScreenFont, font, error)) << error;
    struct Case {
        const char* name;
        std::vector<int64_t> micros; // the moments of successive, different displays
        int64_t end;
    };
    std::vector<int64_t> everyRetrace, everyFifth;
    for (int k = 0; k < 140; ++k) everyRetrace.push_back(Retrace(k));
    for (int k = 0; k < 140; k += 5) everyFifth.push_back(Retrace(k));
    const Case cases[] = {
        {"a change at every retrace", everyRetrace, Retrace(150)},
        {"a change at every fifth retrace", everyFifth, Retrace(150)},
        {"two changes a hundredth apart at the end", {0, 500000, 510000}, 510000},
        {"a still display longer than a delay can say", {0, 20000}, 700000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir scratch("textzine-gif");
        const std::string path = (scratch.path / "clip.gif").string();
        std::vector<DisplayState> displays;
        ASSERT_TRUE(GifRecordingStart(path, font, error)) << error;
        for (size_t i = 0; i < c.micros.size(); ++i) {
            DisplayState d{};
            for (int cell = 0; cell < 2000; ++cell) d.text[cell * 2 + 1] = 7;
            const std::string label = std::to_string(i);
            for (size_t k = 0; k < label.size(); ++k) d.text[(i % 25) * 160 + k * 2] = label[k];
            for (int colour = 0; colour < 16; ++colour) {
                for (int k = 0; k < 3; ++k) d.colours[colour][k] = colour == 7 ? 42 : 0;
            }
            displays.push_back(d);
            GifRecordingFrame(d, c.micros[i]);
        }
        ASSERT_TRUE(GifRecordingFinish(c.end, error)) << error;
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> clip; // start, picture
        int64_t total = 0;
        ASSERT_TRUE(PlayGif(
            path,
            [&](const GifFrame& f) {
                clip.emplace_back(f.start, f.canvas);
                total += f.delay;
                EXPECT_TRUE(f.delay >= GifShortestDelay) << "frame " << f.index;
            },
            error))
            << error;
        EXPECT_EQ(total, Centis(c.end) + GifFinalHold);
        for (const auto& [start, picture] : clip) {
            size_t current = 0;
            while (current + 1 < c.micros.size() && Centis(c.micros[current + 1]) <= start)
                ++current;
            const ScreenPicture want = DrawDisplay(displays[current], font);
            EXPECT_TRUE(picture == want.pixels) << "the frame at " << start;
        }
        EXPECT_TRUE(clip.back().second == DrawDisplay(displays.back(), font).pixels);
    }
}

// Cells of a terminal screen against a PC screen: characters, and colours where they show.
bool SameScreen(const VtermScreen& term, const std::string& text, const uint8_t colours[16][3],
                bool blinkOn, std::string& why) {
    DisplayState pc{};
    std::memcpy(pc.text, text.data(), std::min(text.size(), sizeof pc.text));
    std::memcpy(pc.colours, colours, sizeof pc.colours);
    pc.blinkEnabled = true;
    pc.blinkOn = blinkOn;
    for (int i = 0; i < 2000; ++i) {
        const VTermScreenCell cell = term.Cell(i / 80, i % 80);
        const uint8_t attribute = pc.text[i * 2 + 1];
        const uint8_t glyph = (attribute & 0x80) && !blinkOn ? ' ' : pc.text[i * 2];
        if (!ShowsGlyph(term, cell, pc, TerminalColourMode::TrueColour, glyph, attribute & 15,
                        (attribute >> 4) & 7)) {
            why = "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1);
            return false;
        }
    }
    return true;
}

struct CastEvent {
    int64_t micros;
    std::string data;
};

TEST(CastRecording, IsAsciicastV2ThatReplaysToTheScreensOfTheRun) {
    const Tour& tour = TheTour();
    ASSERT_EQ(tour.run.status, 0) << tour.run.stderrText;
    std::ifstream in(tour.run.dir / "tour.cast", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const nlohmann::json header = nlohmann::json::parse(line);
    EXPECT_EQ(header.at("version"), 2);
    EXPECT_EQ(header.at("width"), 80);
    EXPECT_EQ(header.at("height"), 25);
    std::vector<CastEvent> events;
    while (std::getline(in, line)) {
        const nlohmann::json event = nlohmann::json::parse(line);
        ASSERT_TRUE(event.is_array() && event.size() == 3) << line;
        ASSERT_EQ(event[1], "o");
        const int64_t micros = std::llround(event[0].get<double>() * 1e6);
        ASSERT_TRUE(events.empty() || micros >= events.back().micros) << line;
        events.push_back({micros, event[2].get<std::string>()});
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().micros, 0);
    EXPECT_EQ(events.back().micros, tour.endMicros) << "the recording lasts as the run";
    // Each still shot: the terminal after the events up to its moment shows what the PC showed.
    VtermScreen term;
    size_t next = 0;
    for (const auto& name : tour.stillShots) {
        const int64_t at = ShotMicros(name);
        for (; next < events.size() && events[next].micros <= at; ++next)
            term.Feed(events[next].data);
        const nlohmann::json shot = nlohmann::json::parse(tour.run.File(name + ".json"));
        uint8_t colours[16][3];
        for (int c = 0; c < 16; ++c) {
            for (int k = 0; k < 3; ++k) colours[c][k] = shot["colours"][c][k].get<uint8_t>();
        }
        std::string why;
        EXPECT_TRUE(
            SameScreen(term, tour.run.Screen(name), colours, shot["blinkOn"].get<bool>(), why))
            << name << ": " << why;
        if (name == "final") {
            EXPECT_EQ(term.CursorPosition().row, shot["row"].get<int>() - 1);
            EXPECT_EQ(term.CursorPosition().col, shot["column"].get<int>() - 1);
            EXPECT_EQ(term.cursorVisible, shot["cursorVisible"].get<bool>());
        }
    }
}

// Debian's asciinema reads the recording and writes out exactly the bytes of its events.
TEST(CastRecording, AsciinemaCatReplaysIt) {
    if (std::system("command -v asciinema > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "asciinema is not installed";
    }
    const Tour& tour = TheTour();
    ASSERT_EQ(tour.run.status, 0) << tour.run.stderrText;
    const std::filesystem::path dir = tour.run.dir;
    // It wants a terminal of its own: script(1) gives it one.
    const std::string command = "cd '" + dir.string() +
                                "' && timeout 60 script -qec 'asciinema cat tour.cast > "
                                "replay.bin' /dev/null < /dev/null > asciinema-errors.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "tour.cast", std::ios::binary);
    std::string line, expected;
    std::getline(in, line);
    while (std::getline(in, line)) expected += nlohmann::json::parse(line)[2].get<std::string>();
    std::ifstream replay(dir / "replay.bin", std::ios::binary);
    std::stringstream got;
    got << replay.rdbuf();
    EXPECT_TRUE(got.str() == expected)
        << "asciinema cat wrote " << got.str().size() << " bytes for " << expected.size();
}

// Recording is looking on: the same script gives the same run, shot for shot, without it.
TEST(Recordings, LeaveTheRunAsItIs) {
    const Tour& tour = TheTour();
    ASSERT_EQ(tour.run.status, 0) << tour.run.stderrText;
    const ScratchDir scratch("textzine-sim");
    const std::filesystem::path& dir = scratch.path;
    std::filesystem::copy_file(tour.run.dir / "ARTICLES.DAT", dir / "ARTICLES.DAT");
    const SimResult plain = RunSim(dir, tour.script);
    EXPECT_EQ(plain.status, tour.run.status);
    EXPECT_TRUE(plain.trace == tour.run.trace);
    EXPECT_TRUE(plain.stdoutBytes == tour.run.stdoutBytes);
    std::vector<std::string> shots = tour.stillShots;
    shots.insert(shots.end(), tour.fadeShots.begin(), tour.fadeShots.end());
    for (const std::string& name : shots) {
        for (const char* kind : {".bin", ".dac", ".json"}) {
            EXPECT_TRUE(plain.File(name + kind) == tour.run.File(name + kind)) << name << kind;
        }
    }
}

// A recording that cannot be made is said, by name, and the run's status says it too.
TEST(Recordings, AnOutputThatCannotBeWrittenIsNamed) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--record no-such-dir/tour.gif",
         "cannot write no-such-dir/tour.gif: No such file or directory"},
        {"--cast no-such-dir/tour.cast",
         "cannot write no-such-dir/tour.cast: No such file or directory"},
        {"--record", "--record needs a file name"},
        {"--cast", "--cast needs a file name"},
        {"--record .", "will not write .: it is a directory; only a regular file is replaced"},
        // A link is never written through, nor replaced.
        {"--record link.gif", "will not write link.gif: it is a symbolic link"},
        {"--cast link.gif", "will not write link.gif: it is a symbolic link"},
        // Nor is the script the run reads.
        {"--cast script.txt", "will not write script.txt: it is one of the files read"},
        {"--record ARTICLES.DAT", "will not write ARTICLES.DAT: it is one of the files read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::filesystem::path dir = MakeRunDir();
        std::filesystem::create_symlink("victim", dir / "link.gif");
        std::ofstream(dir / "ARTICLES.DAT") << "";
        const SimResult run = RunSim(dir, "tap Esc\n", "", c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
        // The run never began: nothing was written, the link is as it was.
        EXPECT_FALSE(std::filesystem::exists(dir / "out" / "final.bin"));
        EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.gif"));
        std::filesystem::remove_all(dir);
    }
}

} // namespace

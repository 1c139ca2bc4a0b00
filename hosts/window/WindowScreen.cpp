#include "hosts/window/WindowScreen.h"

#include "hosts/window/WindowOptions.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

constexpr int PixelBytes = 3;
constexpr int Pitch = PictureWidth * PixelBytes;

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
ScreenFont glyphs;
WindowScreenSettings current;
uint8_t pixels[PictureHeight * Pitch]; // what the texture holds
DisplayState shown;
bool shownValid;
bool presentWanted;
int windowedWidth, windowedHeight; // the window's size out of full screen

// The window's first size: never larger than the display's usable area (where SDL knows it).
WindowSize FirstSize(const WindowScreenSettings& settings) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        const int scale = settings.scale > 0 ? settings.scale : 1;
        return OpeningSize(scale, settings.monitorShape, PictureWidth * scale,
                           MonitorHeight * scale);
    }
    return OpeningSize(settings.scale, settings.monitorShape, usable.w, usable.h);
}

void Present() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const PicturePlace place = PlacePicture(width, height, current.monitorShape);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    presentWanted = false;
}

} // namespace

bool WindowScreenOpen(const WindowScreenSettings& settings, const ScreenFont& font,
                      std::string& error) {
    current = settings;
    glyphs = font;
    const int height = settings.monitorShape ? MonitorHeight : PictureHeight;
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const WindowSize size = FirstSize(settings);
    windowedWidth = size.width;
    windowedHeight = size.height;
    // Full screen starts as a window already the size of the display, switched afterwards: an
    // X server without a window manager ignores the switch, and the window covers the screen
    // all the same.
    SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                   static_cast<int>(SDL_WINDOWPOS_CENTERED), windowedWidth, windowedHeight};
    if (settings.fullscreen && SDL_GetDisplayBounds(0, &place) != 0) {
        place = SDL_Rect{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                         static_cast<int>(SDL_WINDOWPOS_CENTERED), windowedWidth, windowedHeight};
    }
    window = SDL_CreateWindow("textzine", place.x, place.y, place.w, place.h, flags);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, PictureWidth / 2, height / 2);
    if (settings.fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Where the renderer is SDL's software one (no GPU), its picture goes to the window as an
    // image; drawing that image again through a software OpenGL costs more than the frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!renderer) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                PictureWidth, PictureHeight);
    if (!texture) {
        error = std::string("cannot make the screen's texture: ") + SDL_GetError();
        return false;
    }
    std::memset(pixels, 0, sizeof pixels);
    SDL_UpdateTexture(texture, nullptr, pixels, Pitch);
    shownValid = false;
    presentWanted = true;
    return true;
}

void WindowScreenClose() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    shownValid = false;
}

int WindowScreenShow(const DisplayState& display) {
    if (!renderer) return 0;
    FrameDamage damage;
    FindDamage(shown, display, !shownValid, damage);
    for (int i = 0; i < damage.count; ++i) {
        const CellRect& r = damage.rects[i];
        DrawDisplayArea(display, glyphs, r.column, r.row, r.columns, r.rows, pixels, Pitch);
        const SDL_Rect area{r.column * CellWidth, r.row * CellHeight, r.columns * CellWidth,
                            r.rows * CellHeight};
        SDL_UpdateTexture(texture, &area, pixels + area.y * Pitch + area.x * PixelBytes, Pitch);
    }
    shown = display;
    shownValid = true;
    if (damage.count > 0 || presentWanted) Present();
    return damage.count;
}

void WindowScreenRedrawAll() {
    shownValid = false;
    presentWanted = true;
}

void WindowScreenInvalidate() {
    presentWanted = true;
}

bool WindowScreenNeedsPresent() {
    return presentWanted;
}

void WindowScreenToggleFullscreen() {
    if (!window) return;
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_Rect display{};
    if (!full && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) == 0) {
        // As at the start: the size of the display first, for a server without a manager.
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
    }
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full) {
        // Back to the window's own size, also when it began as large as the display.
        SDL_SetWindowSize(window, windowedWidth, windowedHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    presentWanted = true;
}

uint32_t WindowScreenId() {
    return window ? SDL_GetWindowID(window) : 0;
}

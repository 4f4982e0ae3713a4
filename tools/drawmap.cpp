// SPDX-License-Identifier: MIT
// Draws resources/map.gif: our own picture of a fictional Portland district,
// with a world-coordinate grid every 100 units whose labels agree with what
// the map window reads out under the pointer.
//
// Usage: drawmap OUTPUT.gif
#include "coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gif_lib.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 668;
constexpr int kHeight = 894;

enum Colour : unsigned char {
    Land = 0,
    Block,
    BlockDark,
    Street,
    Avenue,
    Water,
    WaterEdge,
    Park,
    ParkDark,
    Grid,
    Label,
    LabelBox,
    Bridge,
    ColoursUsed
};

struct Rgb {
    unsigned char r, g, b;
};

constexpr Rgb kPalette[ColoursUsed] = {
    {236, 228, 208}, {214, 200, 176}, {190, 174, 150}, {250, 248, 240}, {255, 236, 170},
    {120, 170, 210}, {90, 140, 185},  {170, 205, 140}, {120, 170, 100}, {150, 80, 80},
    {60, 30, 30},    {250, 246, 236}, {110, 110, 110},
};

class Canvas {
public:
    Canvas()
        : pixels_(std::size_t(kWidth) * kHeight, Land)
    {
    }

    void set(int x, int y, Colour c)
    {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            pixels_[std::size_t(y) * kWidth + std::size_t(x)] = c;
    }
    Colour at(int x, int y) const
    {
        return Colour(pixels_[std::size_t(y) * kWidth + std::size_t(x)]);
    }
    void fill(int x0, int y0, int x1, int y1, Colour c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    SavedImage asImage()
    {
        SavedImage image{};
        image.ImageDesc.Width = kWidth;
        image.ImageDesc.Height = kHeight;
        image.RasterBits = pixels_.data();
        return image;
    }
    GifByteType *row(int y) { return pixels_.data() + std::size_t(y) * kWidth; }

private:
    std::vector<GifByteType> pixels_;
};

// Screen pixel of a world coordinate, the inverse of the window's readout.
int pixelOfWorldX(double wx)
{
    return int(std::lround((wx - korvath::kHorizontalOffset) * korvath::kHorizontalDivisor /
                           korvath::kTwipsPerPixel));
}
int pixelOfWorldY(double wy)
{
    return int(std::lround((korvath::kVerticalOffset - wy) * korvath::kVerticalDivisor /
                           korvath::kTwipsPerPixel));
}

// The river's centre line: a slow bend from the north-west to the south.
double riverCentre(int y)
{
    return 150.0 + 60.0 * std::sin(y / 140.0) + y * 0.12;
}

bool inRiver(int x, int y)
{
    return std::abs(x - riverCentre(y)) < 26.0;
}

void drawDistrict(Canvas &canvas)
{
    // City blocks between streets, a few of them parks.
    unsigned seed = 7;
    const auto next = [&seed] {
        return seed = seed * 1103515245U + 12345U, (seed >> 16) & 0x7fff;
    };
    for (int by = 0; by < kHeight; by += 38) {
        for (int bx = 0; bx < kWidth; bx += 46) {
            const unsigned kind = next() % 11;
            const Colour c = kind == 0 ? Park : (kind < 3 ? BlockDark : Block);
            canvas.fill(bx + 4, by + 4, bx + 42, by + 34, c);
            if (c == Park)
                for (int t = 0; t < 6; ++t)
                    canvas.fill(bx + 8 + int(next() % 28), by + 8 + int(next() % 20),
                                bx + 12 + int(next() % 28), by + 12 + int(next() % 20), ParkDark);
        }
    }
    // Avenues: wider and yellow, every fourth street.
    for (int y = 0; y < kHeight; y += 38 * 4)
        canvas.fill(0, y, kWidth, y + 5, Avenue);
    for (int x = 0; x < kWidth; x += 46 * 4)
        canvas.fill(x, 0, x + 5, kHeight, Avenue);

    // The river, with its banks, and three bridges across it.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (inRiver(x, y))
                canvas.set(x, y, std::abs(x - riverCentre(y)) > 23.0 ? WaterEdge : Water);
    for (int y : {114, 418, 722}) {
        const int c = int(riverCentre(y));
        canvas.fill(c - 30, y, c + 30, y + 5, Bridge);
    }

    // A large park in the south-east.
    canvas.fill(420, 560, 610, 700, Park);
    for (int i = 0; i < 40; ++i) {
        const int x = 425 + int(next() % 180), y = 565 + int(next() % 130);
        canvas.fill(x, y, x + 5, y + 5, ParkDark);
    }
}

void drawGrid(Canvas &canvas)
{
    SavedImage image = canvas.asImage();
    // World X every 100 units, labelled along the bottom of the visible area.
    for (int wx = 600; wx <= 1600; wx += 100) {
        const int px = pixelOfWorldX(wx);
        for (int y = 0; y < kHeight; y += 2)
            canvas.set(px, y, Grid);
        const std::string text = std::to_string(wx);
        const int width = int(text.size()) * 8;
        GifDrawBox(&image, px - width / 2 - 1, 836, width + 2, 10, LabelBox);
        GifDrawText8x8(&image, px - width / 2, 837, text.c_str(), Label);
    }
    // World Y every 100 units, labelled along the left edge.
    for (int wy = 200; wy >= -1100; wy -= 100) {
        const int py = pixelOfWorldY(wy);
        for (int x = 0; x < kWidth; x += 2)
            canvas.set(x, py, Grid);
        if (py > 830)
            continue; // the X labels own the bottom of the visible map
        const std::string text = std::to_string(wy);
        const int width = int(text.size()) * 8;
        GifDrawBox(&image, 2, py - 11, width + 2, 10, LabelBox);
        GifDrawText8x8(&image, 3, py - 10, text.c_str(), Label);
    }
    GifDrawBoxedText8x8(&image, 250, 20, "PORTLAND", Label, LabelBox, Label);
}

bool write(Canvas &canvas, const char *path)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path, false, &error);
    if (!gif) {
        std::fprintf(stderr, "drawmap: cannot open %s: %s\n", path, GifErrorString(error));
        return false;
    }
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (int i = 0; i < ColoursUsed; ++i)
        colours[std::size_t(i)] = GifColorType{kPalette[i].r, kPalette[i].g, kPalette[i].b};
    ColorMapObject *map = GifMakeMapObject(256, colours.data());

    EGifSetGifVersion(gif, true);
    bool ok = map && EGifPutScreenDesc(gif, kWidth, kHeight, 8, Land, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kHeight; ++y)
        ok = EGifPutLine(gif, canvas.row(y), kWidth) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok)
        std::fprintf(stderr, "drawmap: cannot write %s: %s\n", path, GifErrorString(gif->Error));
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        std::fprintf(stderr, "drawmap: cannot finish %s: %s\n", path, GifErrorString(error));
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawmap OUTPUT.gif\n");
        return 2;
    }
    Canvas canvas;
    drawDistrict(canvas);
    drawGrid(canvas);
    return write(canvas, argv[1]) ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// Draws resources/map.gif: our own picture of a fictional Portland district,
// with a world-coordinate grid every 100 units whose labels agree with what
// the map window reads out under the pointer; and, from the same drawing,
// the picture for high-density screens at twice the size, 1336 x 1788, in
// which every feature lies where it lies at 1x, at twice the coordinates:
// the river's banks are traced at twice the resolution, and the labels'
// 8 x 8 letters are refined (Scale2x: their diagonals filled in, their
// straight strokes kept) instead of blown up.
//
// The 1x picture is a GIF (the map window's layout names it); the 2x one a
// PNG with the same palette, which is a quarter the size of a GIF of it and
// decodes three times as fast.
//
// Usage: drawmap OUTPUT.gif [OUTPUT@2x.png]
#include "coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gif_lib.h>
#include <png.h>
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

// The picture at `scale` device pixels per map pixel; the drawing speaks in
// map pixels (the 1x picture's), each of which covers scale x scale here.
class Canvas {
public:
    explicit Canvas(int scale = 1)
        : scale_(scale)
        , width_(kWidth * scale)
        , height_(kHeight * scale)
        , pixels_(std::size_t(width_) * std::size_t(height_), Land)
    {
    }

    int scale() const { return scale_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void setDevice(int x, int y, Colour c)
    {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
    }
    Colour atDevice(int x, int y) const
    {
        return Colour(pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]);
    }
    void set(int x, int y, Colour c) { fill(x, y, x + 1, y + 1, c); }
    void fill(int x0, int y0, int x1, int y1, Colour c)
    {
        for (int y = y0 * scale_; y < y1 * scale_; ++y)
            for (int x = x0 * scale_; x < x1 * scale_; ++x)
                setDevice(x, y, c);
    }
    // The map pixel position a device pixel's centre samples, so that at 1x
    // every device pixel samples its own whole position.
    double sampleOf(int device) const { return (device + 0.5) / scale_ - 0.5; }

    SavedImage asImage()
    {
        SavedImage image{};
        image.ImageDesc.Width = width_;
        image.ImageDesc.Height = height_;
        image.RasterBits = pixels_.data();
        return image;
    }
    GifByteType *row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }

private:
    int scale_;
    int width_;
    int height_;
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
double riverCentre(double y)
{
    return 150.0 + 60.0 * std::sin(y / 140.0) + y * 0.12;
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

    // The river, with its banks, and three bridges across it. The banks are
    // traced at the canvas's own resolution.
    for (int dy = 0; dy < canvas.height(); ++dy) {
        const double centre = riverCentre(canvas.sampleOf(dy));
        for (int dx = 0; dx < canvas.width(); ++dx) {
            const double distance = std::abs(canvas.sampleOf(dx) - centre);
            if (distance < 26.0)
                canvas.setDevice(dx, dy, distance > 23.0 ? WaterEdge : Water);
        }
    }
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

// World X every 100 units, labelled along the bottom of the visible area.
void drawXLines(Canvas &canvas)
{
    for (int wx = 600; wx <= 1600; wx += 100) {
        const int px = pixelOfWorldX(wx);
        for (int y = 0; y < kHeight; y += 2)
            canvas.set(px, y, Grid);
    }
}
void drawXLabels(SavedImage &image)
{
    for (int wx = 600; wx <= 1600; wx += 100) {
        const int px = pixelOfWorldX(wx);
        const std::string text = std::to_string(wx);
        const int width = int(text.size()) * 8;
        GifDrawBox(&image, px - width / 2 - 1, 836, width + 2, 10, LabelBox);
        GifDrawText8x8(&image, px - width / 2, 837, text.c_str(), Label);
    }
}

// World Y every 100 units, labelled along the left edge; and the name.
void drawYLines(Canvas &canvas)
{
    for (int wy = 200; wy >= -1100; wy -= 100) {
        const int py = pixelOfWorldY(wy);
        for (int x = 0; x < kWidth; x += 2)
            canvas.set(x, py, Grid);
    }
}
void drawYLabels(SavedImage &image)
{
    for (int wy = 200; wy >= -1100; wy -= 100) {
        const int py = pixelOfWorldY(wy);
        if (py > 830)
            continue; // the X labels own the bottom of the visible map
        const std::string text = std::to_string(wy);
        const int width = int(text.size()) * 8;
        GifDrawBox(&image, 2, py - 11, width + 2, 10, LabelBox);
        GifDrawText8x8(&image, 3, py - 10, text.c_str(), Label);
    }
    GifDrawBoxedText8x8(&image, 250, 20, "PORTLAND", Label, LabelBox, Label);
}

// Nothing drawn: where a layer of labels lets the map show through.
constexpr GifByteType kClear = 255;

// Labels drawn with giflib's 8 x 8 letters. At 1x straight onto the canvas;
// at 2x onto a clear layer at 1x, which Scale2x then doubles onto the
// canvas, each pixel becoming four that follow the diagonals of its
// neighbours of the same colour.
void drawLabels(Canvas &canvas, void (*labels)(SavedImage &))
{
    if (canvas.scale() == 1) {
        SavedImage image = canvas.asImage();
        labels(image);
        return;
    }
    std::vector<GifByteType> layer(std::size_t(kWidth) * kHeight, kClear);
    SavedImage image{};
    image.ImageDesc.Width = kWidth;
    image.ImageDesc.Height = kHeight;
    image.RasterBits = layer.data();
    labels(image);
    const auto at = [&layer](int x, int y) {
        x = std::clamp(x, 0, kWidth - 1);
        y = std::clamp(y, 0, kHeight - 1);
        return layer[std::size_t(y) * kWidth + std::size_t(x)];
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const GifByteType p = at(x, y);
            const GifByteType up = at(x, y - 1), down = at(x, y + 1);
            const GifByteType left = at(x - 1, y), right = at(x + 1, y);
            const GifByteType corners[4] = {
                (left == up && left != down && up != right) ? up : p,
                (up == right && up != left && right != down) ? right : p,
                (down == left && down != right && left != up) ? left : p,
                (right == down && right != up && down != left) ? down : p,
            };
            for (int i = 0; i < 4; ++i)
                if (corners[i] != kClear)
                    canvas.setDevice(2 * x + i % 2, 2 * y + i / 2, Colour(corners[i]));
        }
    }
}

// In this order: the bottom row's horizontal line lies over the X labels.
void drawGrid(Canvas &canvas)
{
    drawXLines(canvas);
    drawLabels(canvas, drawXLabels);
    drawYLines(canvas);
    drawLabels(canvas, drawYLabels);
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
    const int width = canvas.width(), height = canvas.height();
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, Land, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, canvas.row(y), width) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok)
        std::fprintf(stderr, "drawmap: cannot write %s: %s\n", path, GifErrorString(gif->Error));
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        std::fprintf(stderr, "drawmap: cannot finish %s: %s\n", path, GifErrorString(error));
        ok = false;
    }
    return ok;
}

bool writePng(Canvas &canvas, const char *path)
{
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "drawmap: cannot open %s\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, png_uint_32(canvas.width()), png_uint_32(canvas.height()), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color colours[ColoursUsed];
        for (int i = 0; i < ColoursUsed; ++i)
            colours[i] = png_color{kPalette[i].r, kPalette[i].g, kPalette[i].b};
        png_set_PLTE(png, info, colours, ColoursUsed);
        png_write_info(png, info);
        for (int y = 0; y < canvas.height(); ++y)
            png_write_row(png, canvas.row(y));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "drawmap: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: drawmap OUTPUT.gif [OUTPUT@2x.png]\n");
        return 2;
    }
    bool ok = true;
    for (int scale = 1; scale < argc; ++scale) {
        Canvas canvas(scale);
        drawDistrict(canvas);
        drawGrid(canvas);
        ok = (scale == 1 ? write(canvas, argv[scale]) : writePng(canvas, argv[scale])) && ok;
    }
    return ok ? 0 : 1;
}

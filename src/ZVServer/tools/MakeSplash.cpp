// Build step: draws the start-up splash picture and writes it as the
// uncompressed 24-bit BMP that start-up loads ("images/autr7.bmp"), so the
// sources hold no binary picture.  Cairo draws into memory; the BMP file is
// written here because cairo only writes PNG.
//
// Usage: MakeSplash <output.bmp> <width> <height> <title> <subtitle>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void PutLe16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void PutLe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// Draws text centred horizontally with its baseline at y.
void CentredText(cairo_t* cr, double width, double y, const char* text, double size, bool bold)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // A text wider than the picture is drawn smaller rather than cut off.
    const double room = width * 0.9;
    if (ext.x_advance > room) {
        cairo_set_font_size(cr, size * room / ext.x_advance);
        cairo_text_extents(cr, text, &ext);
    }
    cairo_move_to(cr, (width - ext.x_advance) / 2.0, y);
    cairo_show_text(cr, text);
}

void Draw(cairo_t* cr, int w, int h, const char* title, const char* subtitle)
{
    // A plain dark blue ground with a lighter band at the foot.
    cairo_set_source_rgb(cr, 0.11, 0.23, 0.40);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.16, 0.31, 0.52);
    cairo_rectangle(cr, 0, h * 0.78, w, h * 0.22);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    CentredText(cr, w, h * 0.46, title, h * 0.22, true);

    // A short gold rule between the name and the subtitle.
    cairo_set_source_rgb(cr, 0.96, 0.74, 0.26);
    cairo_rectangle(cr, w * 0.30, h * 0.53, w * 0.40, 3);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0.88, 0.92, 0.98);
    CentredText(cr, w, h * 0.66, subtitle, h * 0.064, false);
}

// The BMP file: file header, BITMAPINFOHEADER, then the rows bottom up, each
// pixel blue-green-red and each row padded to a multiple of four bytes.
std::vector<unsigned char> EncodeBmp(cairo_surface_t* surface)
{
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(h);
    const std::uint32_t headerBytes = 14 + 40;

    std::vector<unsigned char> out;
    out.reserve(headerBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, headerBytes + imageBytes);
    PutLe32(out, 0);             // reserved
    PutLe32(out, headerBytes);   // offset of the pixels
    PutLe32(out, 40);            // size of BITMAPINFOHEADER
    PutLe32(out, static_cast<std::uint32_t>(w));
    PutLe32(out, static_cast<std::uint32_t>(h));   // positive: bottom-up rows
    PutLe16(out, 1);             // planes
    PutLe16(out, 24);            // bits per pixel
    PutLe32(out, 0);             // no compression
    PutLe32(out, imageBytes);
    PutLe32(out, 2835);          // 72 dpi, in pixels per metre
    PutLe32(out, 2835);
    PutLe32(out, 0);             // colours used: none (no palette)
    PutLe32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t written = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];   // 0x00RRGGBB in native order
            out.push_back(static_cast<unsigned char>(p & 0xFF));
            out.push_back(static_cast<unsigned char>((p >> 8) & 0xFF));
            out.push_back(static_cast<unsigned char>((p >> 16) & 0xFF));
            written += 3;
        }
        for (; written < rowBytes; ++written)
            out.push_back(0);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <output.bmp> <width> <height> <title> <subtitle>\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[2]);
    const int h = std::atoi(argv[3]);
    if (w < 16 || h < 16 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "%s: width and height must be 16 to 4096\n", argv[0]);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, w, h, argv[4], argv[5]);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: drawing failed: %s\n", argv[0],
                     cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return 1;
    }
    const std::vector<unsigned char> bmp = EncodeBmp(surface);
    cairo_surface_destroy(surface);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}

/*
 * Turns a QImage into the bytes of an uncompressed, bottom-up BMP file and writes them out.
 * bitmapBitCount maps a display depth to one of the five bit counts encodeBitmap accepts.
 * encodeBitmap lays out the 54-byte header, a colour table for 8 bits or less and the padded pixel
 * rows in one zero-filled buffer. ExportBitmap chains the two and hands the bytes to
 * BufferedFile::writeWhole.
 */
#include "nx/files/BitmapExport.h"

#include "nx/files/BufferedFile.h"

#include <QImage>

#include <array>

namespace nx::files {
namespace {

// Stores the low 16 bits of v little-endian at out[at] and out[at + 1]; out must already be large
// enough to hold them.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Little-endian 32 bits as two 16-bit halves, low half first: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

// The palette a display of 8 bits or less starts with: its 20 reserved
// colours (the first ten and the last ten entries of 256), of which the
// 16-colour table takes the usual VGA sixteen and the 2-colour table black
// and white.
std::vector<QRgb> colourTable(int bitCount)
{
    static constexpr std::array<QRgb, 16> vga = {
        0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
        0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    if (bitCount == 1)
        return {0xFF000000, 0xFFFFFFFF};
    if (bitCount == 4)
        return {vga.begin(), vga.end()};
    // Entries 10 to 245 keep this fill value; only the two runs of ten below are set.
    std::vector<QRgb> table(256, 0xFF000000);
    static constexpr std::array<QRgb, 10> low = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080,
                                                 0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFFC0DCC0, 0xFFA6CAF0};
    static constexpr std::array<QRgb, 10> high = {0xFFFFFBF0, 0xFFA0A0A4, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                                                  0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    // low fills entries 0 to 9 and high fills entries 246 to 255.
    for (std::size_t i = 0; i < 10; ++i) {
        table[i] = low[i];
        table[246 + i] = high[i];
    }
    return table;
}

} // namespace

int bitmapBitCount(int displayDepth)
{
    // A depth that is not one of the five counts goes up to the next one: a depth of 2 is written
    // at 4 bits, and 16 at 24.
    if (displayDepth <= 1)
        return 1;
    if (displayDepth <= 4)
        return 4;
    if (displayDepth <= 8)
        return 8;
    if (displayDepth <= 24)
        return 24;
    // Deeper displays are normally 32 bits; one with another depth (30 bits
    // of colour, 48, 64) is written at 32, the deepest layout the file has.
    return 32;
}

std::vector<std::uint8_t> encodeBitmap(const QImage& image, int bitCount)
{
    // An empty vector is the only failure result: a null image, an image without pixels, or a bit
    // count outside the five layouts.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return {};
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    // Each row is padded up to a multiple of 4 bytes: 4 bits by 10 pixels gives (40 + 31) / 32 * 4
    // = 8 bytes.
    const std::uint32_t stride = (static_cast<std::uint32_t>(bitCount) * width + 31) / 32 * 4;
    const std::vector<QRgb> table = bitCount <= 8 ? colourTable(bitCount) : std::vector<QRgb>();
    const std::uint32_t tableBytes = static_cast<std::uint32_t>(table.size()) * 4;
    // Pixels follow the 14-byte file header, the 40-byte info header and the colour table: 54 +
    // 1024 for 8 bits, 54 + 64 for 4, 54 + 8 for 1, and 54 for 24 and 32.
    const std::uint32_t pixelOffset = 54 + tableBytes;
    const std::size_t total = std::size_t(pixelOffset) + std::size_t(stride) * height;

    // Zero-filled, so the header fields left unset, the row padding, each table entry's fourth
    // byte and the bytes the indexed loop ORs into all start at 0.
    std::vector<std::uint8_t> out(total, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<std::uint32_t>(total));
    put32(out, 10, pixelOffset);
    put32(out, 14, 40);
    put32(out, 18, width);
    put32(out, 22, height); // positive: bottom row first
    put16(out, 26, 1);
    put16(out, 28, static_cast<std::uint32_t>(bitCount));
    // Table entries are stored blue, green, red, followed by the zero byte.
    for (std::size_t i = 0; i < table.size(); ++i) {
        out[54 + 4 * i] = static_cast<std::uint8_t>(qBlue(table[i]));
        out[54 + 4 * i + 1] = static_cast<std::uint8_t>(qGreen(table[i]));
        out[54 + 4 * i + 2] = static_cast<std::uint8_t>(qRed(table[i]));
    }

    // Direct colour takes 3 bytes per pixel at 24 bits and 4 at 32, with the fourth byte left at
    // 0.
    if (bitCount >= 24) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const std::uint32_t bytes = static_cast<std::uint32_t>(bitCount) / 8;
        for (std::uint32_t y = 0; y < height; ++y) {
            // File row y comes from image row height - 1 - y, so the file's first row is the
            // image's last.
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(height - 1 - y)));
            std::uint8_t* row = out.data() + pixelOffset + std::size_t(y) * stride;
            for (std::uint32_t x = 0; x < width; ++x) {
                row[x * bytes] = static_cast<std::uint8_t>(qBlue(line[x]));
                row[x * bytes + 1] = static_cast<std::uint8_t>(qGreen(line[x]));
                row[x * bytes + 2] = static_cast<std::uint8_t>(qRed(line[x]));
            }
        }
        return out;
    }

    // Indexed: each pixel takes the nearest colour of the table.
    QList<QRgb> colours(table.begin(), table.end());
    // The table has 2, 16 or 256 entries, so every index fits in bitCount bits.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
    const int perByte = 8 / bitCount;
    for (std::uint32_t y = 0; y < height; ++y) {
        const uchar* line = indexed.constScanLine(static_cast<int>(height - 1 - y));
        std::uint8_t* row = out.data() + pixelOffset + std::size_t(y) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts by 4
            // and x = 1 by 0; at 1 bit, x = 0 to 7 shift by 7 down to 0.
            const int shift = 8 - bitCount * (1 + static_cast<int>(x) % perByte);
            row[x / static_cast<std::uint32_t>(perByte)] |= static_cast<std::uint8_t>(line[x] << shift);
        }
    }
    return out;
}

bool ExportBitmap(const QImage& image, int displayDepth, const std::filesystem::path& path,
                  std::string* systemError)
{
    // bitmapBitCount returns only counts that encodeBitmap accepts, so empty bytes here can only
    // mean an image with nothing in it.
    const std::vector<std::uint8_t> bytes = encodeBitmap(image, bitmapBitCount(displayDepth));
    if (bytes.empty()) {
        if (systemError)
            *systemError = "there is no image to save";
        return false;
    }
    // The whole buffer goes through BufferedFile, which removes the file again when closing it
    // reports an error.
    return BufferedFile::writeWhole(
        path,
        [&bytes](BufferedFile& out) {
            out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        },
        systemError);
}

} // namespace nx::files

/*
 * Checks the BMP encoder and file writer: the bit count each display depth maps to, the 54-byte
 * header, bottom-up BGR rows padded to four bytes, that Qt's own reader gets the same pixels back,
 * and how failures are reported.
 */
#include "nx/files/BitmapExport.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace nx::files;

namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Reads a little-endian value. The top byte is widened before the shift because a promoted int
    // shifted left by 24 would overflow for bytes of 128 and up.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// Every channel depends on position, so swapped rows, swapped channels or wrong padding change the
// decoded pixels.
QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 11) & 0xFF, (x + y) & 0xFF));
    return image;
}

} // namespace

TEST(BitmapExport, BitCountFollowsTheDisplayDepth)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8},
                                         {15, 24}, {16, 24}, {24, 24}, {32, 32},
                                         // deeper than 24 but not 32: the deepest layout the file has
                                         {25, 32}, {30, 32}, {48, 32}, {64, 32}};
    for (auto [depth, bits] : cases)
        EXPECT_EQ(bitmapBitCount(depth), bits) << depth;
}

TEST(BitmapExport, HeadersAndSizeOf640By480)
{
    struct Case {
        int bits;
        std::size_t table;
        std::size_t pixels;
    };
    // Pixel bytes are the row size, rounded up to four bytes, times 480: 640*3=1920 gives 921600,
    // 640/2=320 gives 153600 and 640/8=80 gives 38400. The colour table has four bytes per colour
    // (256*4=1024, 16*4=64, 2*4=8), and 24 and 32 bits have no table.
    for (const Case c : {Case{24, 0, 921600}, Case{32, 0, 1228800}, Case{8, 1024, 307200}, Case{4, 64, 153600},
                         Case{1, 8, 38400}}) {
        const std::vector<std::uint8_t> f = encodeBitmap(pattern(640, 480), c.bits);
        ASSERT_EQ(f.size(), 54 + c.table + c.pixels) << c.bits;
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        // Bytes 2, 6 and 10 hold the file size, a zero reserved word, and where the pixels start,
        // right after the header and colour table.
        EXPECT_EQ(u32(f, 2), f.size());
        EXPECT_EQ(u32(f, 6), 0u);
        EXPECT_EQ(u32(f, 10), 54 + c.table);
        EXPECT_EQ(u32(f, 14), 40u);
        EXPECT_EQ(u32(f, 18), 640u);
        EXPECT_EQ(u32(f, 22), 480u);
        EXPECT_EQ(u16(f, 26), 1u);
        EXPECT_EQ(u16(f, 28), static_cast<std::uint32_t>(c.bits));
        // Compression, image size, both resolutions and both colour counts are all written as
        // zero.
        for (std::size_t at = 30; at < 54; at += 4)
            EXPECT_EQ(u32(f, at), 0u) << at;
    }
}

TEST(BitmapExport, RowsAreBottomUpBgrPaddedToFourBytes)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(0, 1, qRgb(10, 20, 30)); // bottom row, first pixel
    image.setPixel(2, 0, qRgb(40, 50, 60)); // top row, last pixel
    const std::vector<std::uint8_t> f = encodeBitmap(image, 24);
    // Each row is 3*3=9 bytes padded to 12, and rows are stored bottom row first. So the pixel set
    // at y=1 comes out at offset 54 as 30, 20, 10.
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    const std::vector<std::uint8_t> bottom(f.begin() + 54, f.begin() + 66);
    const std::vector<std::uint8_t> top(f.begin() + 66, f.end());
    EXPECT_EQ(bottom, (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(top, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 60, 50, 40, 0, 0, 0}));
}

TEST(BitmapExport, AStandardReaderShowsTheSameImage)
{
    // In the 24-bit file a row of 67*3=201 bytes pads to 204.
    const QImage source = pattern(67, 31); // odd width: padded rows
    const auto dir = std::filesystem::temp_directory_path();
    for (int depth : {24, 32}) {
        const auto path = dir / ("nx_bitmap_" + std::to_string(depth) + ".bmp");
        std::string error;
        ASSERT_TRUE(ExportBitmap(source, depth, path, &error)) << error;
        QImageReader reader(QString::fromStdString(path.string()), "bmp");
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), source) << depth;
        std::filesystem::remove(path);
    }
    // Sixteen colours: every pixel of a VGA-coloured image survives.
    QImage vga(5, 3, QImage::Format_RGB32);
    vga.fill(qRgb(255, 0, 0));
    vga.setPixel(1, 1, qRgb(0, 0, 255));
    const auto path = dir / "nx_bitmap_4.bmp";
    ASSERT_TRUE(ExportBitmap(vga, 4, path));
    EXPECT_EQ(QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32), vga);
    std::filesystem::remove(path);
}

TEST(BitmapExport, NothingToSaveOrNowhereToSaveIsAnError)
{
    std::string error;
    const auto path = std::filesystem::temp_directory_path() / "nx_bitmap_empty.bmp";
    EXPECT_FALSE(ExportBitmap(QImage(), 32, path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    // The message is the system's text for the failed open, and it replaces the one left by the
    // empty image.
    EXPECT_FALSE(ExportBitmap(pattern(4, 4), 32, "/nonexistent-dir/x.bmp", &error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(BitmapExport, ADisplayOf30BitsWritesA32BitFile)
{
    const QImage source = pattern(9, 5);
    const auto path = std::filesystem::temp_directory_path() / "nx_bitmap_30.bmp";
    std::string error;
    ASSERT_TRUE(ExportBitmap(source, 30, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A 30-bit display maps to 32 bits. Four bytes per pixel never need padding, so 9*4*5=180
    // bytes follow the header and there is no colour table.
    ASSERT_EQ(f.size(), 54u + 9 * 4 * 5);
    EXPECT_EQ(u16(f, 28), 32u);
    EXPECT_EQ(QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32), source);
    std::filesystem::remove(path);
}

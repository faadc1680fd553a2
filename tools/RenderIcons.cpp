// Writes the program's icons, all from the picture the program paints for
// its windows (app/Pictures.cpp):
//   render_icons OUTPUT_FOLDER            the installed program's icons in
//                                         the hicolor layout: a scalable SVG
//                                         and PNGs in the usual sizes
//   render_icons --ico FILE SIZE...       a Windows icon file with one
//                                         PNG-compressed image per size
//
// Windows reads PNG images in an icon from Vista on, at every size. They
// are true colour with alpha (8 bits a channel), the form icon PNGs are
// made in and read everywhere, and not a palette, which would be smaller
// but which not every reader of icons takes. Each is written in as few
// bytes as that allows: the Windows stub carries one of these files, and its
// every byte counts towards the smallest split size.

#include "app/Pictures.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// PNG's CRC-32 (ISO 3309), over a chunk's type and data.
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBig32(QByteArray& out, std::uint32_t value)
{
    for (const int shift : {24, 16, 8, 0})
        out += static_cast<char>((value >> shift) & 0xFF);
}

void putChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    putBig32(out, crc32(typed));
}

// One row of RGBA bytes after PNG's filter `kind` (0 none, 1 sub, 2 up,
// 3 average, 4 Paeth), `above` being the row before it unfiltered.
void filterRow(QByteArray& out, int kind, const uchar* row, const uchar* above, int length)
{
    constexpr int Pixel = 4;
    out += static_cast<char>(kind);
    for (int x = 0; x < length; ++x) {
        const int a = x >= Pixel ? row[x - Pixel] : 0;
        const int b = above[x];
        const int c = x >= Pixel ? above[x - Pixel] : 0;
        int predicted = 0;
        switch (kind) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default: break;
        }
        out += static_cast<char>((row[x] - predicted) & 0xFF);
    }
}

// The picture as a PNG of 8-bit RGBA, in the fewest bytes of the five
// filters each used for every row at zlib's strongest level. Qt's own PNG
// writer takes about half as many bytes again for these small pictures, and
// adds the resolution, which an icon, measured in its pixels, has no use
// for.
QByteArray pngBytes(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    const int width = image.width(), height = image.height(), length = width * 4;
    const QByteArray blank(length, '\0');
    QByteArray smallest;
    for (int kind = 0; kind <= 4; ++kind) {
        QByteArray rows;
        for (int y = 0; y < height; ++y)
            filterRow(rows, kind, image.constScanLine(y),
                      y == 0 ? reinterpret_cast<const uchar*>(blank.constData()) : image.constScanLine(y - 1), length);
        // qCompress gives a zlib stream after a 4-byte length of its own.
        const QByteArray stream = qCompress(rows, 9).mid(4);
        if (smallest.isEmpty() || stream.size() < smallest.size())
            smallest = stream;
    }
    QByteArray header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filtered rows, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", smallest);
    putChunk(png, "IEND", QByteArray());
    return png;
}

void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

int writeIco(const std::filesystem::path& file, const std::vector<int>& sizes)
{
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        images.push_back(pngBytes(farrowdeck::applicationPicture(size)));
    }
    // The icon directory, then its images in the same order.
    std::string out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<unsigned>(sizes.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto side = static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);  // 0 stands for 256
        out += side;
        out += side;
        out += '\0';  // no palette count: the image is PNG
        out += '\0';
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel, as the loader picks among entries
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image.constData(), static_cast<std::size_t>(image.size()));

    // Written beside its name and renamed when whole, so that a failed run
    // leaves no icon the resource compiler would take.
    std::filesystem::path part = file;
    part += ".part";
    std::ofstream stream(part, std::ios::binary | std::ios::trunc);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
    stream.close();
    std::error_code error;
    if (!stream || (std::filesystem::rename(part, file, error), error)) {
        std::filesystem::remove(part, error);
        std::fprintf(stderr, "render_icons: cannot write %s\n", file.string().c_str());
        return 1;
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "Usage: render_icons OUTPUT_FOLDER\n"
                         "       render_icons --ico FILE SIZE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--ico") {
        std::vector<int> sizes;
        for (int i = 3; i < argc; ++i) {
            char* end = nullptr;
            const long size = std::strtol(argv[i], &end, 10);
            if (*end != '\0' || size < 1 || size > 256)
                return usage();
            sizes.push_back(static_cast<int>(size));
        }
        return writeIco(argv[2], sizes);
    }
    if (argc != 2)
        return usage();
    const std::filesystem::path root = argv[1];
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = root / sizeName / "apps";
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "farrowdeck.png").string();
        if (!farrowdeck::applicationPicture(size).save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const std::filesystem::path scalable = root / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    std::ofstream svg(scalable / "farrowdeck.svg", std::ios::binary);
    svg << farrowdeck::applicationPictureSvg();
    svg.close();
    if (!svg) {
        std::fprintf(stderr, "render_icons: cannot write the SVG icon\n");
        return 1;
    }
    return 0;
}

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
// but which not every reader of icons takes. Each is written at the highest
// compression: the Windows stub carries one of these files, and its every
// byte counts towards the smallest split size.

#include "app/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool pngBytes(const QImage& picture, QByteArray& bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(0);  // Qt's PNG writer: 0 is the strongest compression
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32)))
        return false;
    // Qt always writes the resolution (pHYs), which an icon, measured in
    // its pixels, has no use for: 21 bytes an image. Every chunk is its
    // length (4 bytes, big-endian), its type, its data and a CRC of 4.
    QByteArray kept = bytes.left(8);
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const auto byte = [&](qsizetype i) { return static_cast<std::uint32_t>(static_cast<uchar>(bytes[at + i])); };
        const qsizetype whole = 12 + static_cast<qsizetype>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
        if (at + whole > bytes.size())
            return false;
        if (bytes.mid(at + 4, 4) != "pHYs")
            kept += bytes.mid(at, whole);
        at += whole;
    }
    bytes = kept;
    return true;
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
        QByteArray bytes;
        if (!pngBytes(farrowdeck::applicationPicture(size), bytes)) {
            std::fprintf(stderr, "render_icons: cannot compress the %d-pixel picture\n", size);
            return 1;
        }
        images.push_back(bytes);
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

// Writes the installed program's icons into the hicolor layout under the
// folder given: a scalable SVG and PNGs in the usual sizes, all from the
// picture the program paints for its windows (app/Pictures.cpp).

#include "app/Pictures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: render_icons OUTPUT_FOLDER\n");
        return 2;
    }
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

// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the files installed with the program that are made rather than kept: the switch sound and
// the application's icon at the sizes of the hicolor theme.
#include "tools/assets/SwitchSound.h"
#include "ui/AppIcon.h"

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: parlivox-assets SHARE-DIRECTORY\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path share = argv[1];
    fs::create_directories(share / "parlivox");
    std::ofstream sound(share / "parlivox" / "switch.wav", std::ios::binary | std::ios::trunc);
    sound << parlivox::assets::SwitchSound::wave();
    sound.close();
    if (!sound) {
        std::cerr << "parlivox-assets: cannot write " << (share / "parlivox" / "switch.wav") << '\n';
        return 1;
    }
    // The application's icon at the sizes of the hicolor theme, from its SVG; the SVGs themselves
    // are installed from the sources.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const auto directory =
            share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(directory);
        const auto file = directory / (std::string(parlivox::ui::AppIcon::id) + ".png");
        const auto image = parlivox::ui::AppIcon::render(QString::fromLatin1(parlivox::ui::AppIcon::id), size);
        if (image.isNull() || !image.save(QString::fromStdString(file.string()), "PNG")) {
            std::cerr << "parlivox-assets: cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}

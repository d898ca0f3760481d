// Writes the files installed with the program that are made rather than kept: the switch sound and
// the icon at the sizes of the hicolor theme.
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
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const auto directory =
            share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(directory);
        const auto file = directory / "parlivox.png";
        if (!parlivox::ui::AppIcon::render(size).save(QString::fromStdString(file.string()), "PNG")) {
            std::cerr << "parlivox-assets: cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}

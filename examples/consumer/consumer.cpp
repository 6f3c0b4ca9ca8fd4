// SPDX-License-Identifier: MIT
// Uses an installed libquorvane: deals a secret into a folder, then recovers the dealing's worked
// example. Usage: consumer FOLDER
#include <quorvane.h>
#include <quorvane_version.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer FOLDER\n";
        return 2;
    }
    std::cout << "built against quorvane " QUORVANE_VERSION_STRING "\n";
    try {
        const std::string prefix = std::string(argv[1]) + "/";
        std::srand(1);
        newSecretInternal(42, 3, 2, prefix.c_str());
        if (!std::ifstream(prefix + "share-3.txt")) {
            std::cerr << "no share-3.txt under " << prefix << "\n";
            return 1;
        }
        shareStruct shares[] = {{1, 54}, {2, 76}, {3, 108}};
        std::cout << "recovered " << solveInternal(shares, 3) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "consumer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

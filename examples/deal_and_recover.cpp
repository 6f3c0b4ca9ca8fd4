// A minimal host: deals a secret into share files under a folder, reads three of them back
// and recovers the secret. Usage: deal_and_recover FOLDER [SECRET]
#include "quorvane.h"

#include <cstdlib>
#include <random>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: deal_and_recover FOLDER [SECRET]\n";
        return 2;
    }
    const std::string prefix = std::string(argv[1]) + "/";
    const long secret = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 42;
    try {
        // The library never seeds rand(): a host that does not deals the same shares every run.
        std::srand(std::random_device{}());
        newSecretInternal(secret, 5, 3, prefix.c_str());
        for (int x = 1; x <= 5; ++x) {
            const std::string name = "share-" + std::to_string(x) + ".txt";
            std::cout << "== " << name << "\n" << std::ifstream(prefix + name).rdbuf() << "\n\n";
        }
        shareStruct shares[3];
        const int picked[3] = {5, 2, 4};
        for (int i = 0; i < 3; ++i) {
            std::ifstream in(prefix + "share-" + std::to_string(picked[i]) + ".txt");
            std::string label1, label2;
            long x = 0;
            std::getline(in, label1, ':') >> x;
            in.ignore(1);
            std::getline(in, label2, ':') >> shares[i].y;
            shares[i].x = static_cast<int>(x);
            if (!in) {
                std::cerr << "cannot read share " << picked[i] << "\n";
                return 1;
            }
        }
        std::cout << "recovered from shares 5, 2, 4: " << solveInternal(shares, 3) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

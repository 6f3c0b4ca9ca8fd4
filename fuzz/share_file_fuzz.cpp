// The command-line host's share-file reader on arbitrary bytes. It either throws ShareFileError
// or returns a share, and it accepts exactly what the library writes: every accepted input is,
// byte for byte, the file the library would write for the share it was read as.
#include <string>
#include <string_view>

#include "exact.h"
#include "share_file.h"

namespace {

std::string render(const ShareFile& s) {
    return "Share number: " + std::to_string(s.x) + "\nShare secret: " + std::to_string(s.y) +
           "\nMinimum share required: " + std::to_string(s.threshold) +
           "\n\nIMPORTANT: Please remind your admin that its there job to distribute and delete "
           "shares from the server";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ShareFile share;
    try {
        share = parseShareFile(bytes);
    } catch (const ShareFileError& e) {
        if (std::string_view(e.what()).empty()) {
            fuzzFailure("a refusal without a reason");
        }
        return 0;
    }
    if (render(share) != bytes) {
        std::fprintf(stderr, "read as x=%d y=%ld threshold=%d\n", share.x, share.y,
                     share.threshold);
        fuzzFailure("accepted bytes that are not the file the library writes for that share");
    }
    return 0;
}

// tapegen: writes the candle tape the program carries, and reports how it
// behaves.
//   tapegen <output.bin>     generate and write the tape, print its figures
//   tapegen --stats <file>   print the figures of an existing tape

#include "tape_stats.h"
#include "tapegen.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Appends to out without clearing it. It reads 64 KiB chunks until fread returns 0, then uses
// ferror to tell a read failure from the end of the file.
bool read_file(const char* path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Success needs every byte written and fclose to succeed, since fclose flushes the buffer and can
// fail on its own.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // --stats needs exactly one file. The bytes are decoded as whole records, with any trailing
    // partial record ignored, then measured and described.
    if (argc == 3 && std::strcmp(argv[1], "--stats") == 0) {
        std::vector<uint8_t> bytes;
        if (!read_file(argv[2], bytes)) {
            std::fprintf(stderr, "tapegen: cannot read %s\n", argv[2]);
            return 1;
        }
        const auto records = tapegen::decode_records(bytes);
        std::fputs(tapegen::describe(tapegen::measure(records)).c_str(), stdout);
        return 0;
    }
    // Any other argument count is a usage error with exit 2; a failed read or write exits 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tapegen <output.bin> | tapegen --stats <tape.bin>\n");
        return 2;
    }
    const auto records = tapegen::generate_records();
    if (!write_file(argv[1], tapegen::encode_records(records))) {
        std::fprintf(stderr, "tapegen: cannot write %s\n", argv[1]);
        return 1;
    }
    // The seed is printed after generate_records, which sets the value last_seed_used returns.
    std::printf("seed %llu, %zu records\n", static_cast<unsigned long long>(tapegen::last_seed_used()),
                records.size());
    std::fputs(tapegen::describe(tapegen::measure(records)).c_str(), stdout);
    return 0;
}

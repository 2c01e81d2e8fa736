// link: tvx_project tvx_image tvx_core
// Stream archives from anywhere: the first byte picks the chunk coding of a wrapped entry (so both codings
// get exercised beyond the header), or leaves the input as a whole archive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "project/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx::project;
    if (size == 0)
        return 0;
    ArchiveOptions options;
    options.onError = [](ArchiveError, const std::string&) {};
    constexpr std::size_t bound = 4u << 20;
    std::vector<std::uint8_t> input;
    const std::uint8_t mode = data[0] % 3;
    if (mode == 0) {
        input.assign(data + 1, data + size);
    } else {
        // Title length 0, total size, entry count 1, "Tolvex.Dat", time stamp, coding, then the fuzz bytes.
        const char* coding = mode == 1 ? "EC2" : "ECS";
        const std::uint8_t head[] = {0, 0,   0,   0,   0,   0,   1,   0,   1,   0,   0,   0, 10, 0, 0,
                                     0, 'T', 'o', 'l', 'v', 'e', 'x', '.', 'D', 'a', 't', 0, 0,  0, 0};
        input.assign(head, head + sizeof head);
        input.insert(input.end(), coding, coding + 3);
        input.push_back(0);
        input.insert(input.end(), data + 1, data + size);
    }
    std::vector<std::uint8_t> out;
    const bool ok = UnpackStream(input, out, bound, options);
    if (out.size() > bound)
        __builtin_trap();
    // Whatever unpacks must pack and unpack to itself.
    if (ok) {
        std::vector<std::uint8_t> packed;
        std::vector<std::uint8_t> again;
        if (!PackStream(out, packed, options) || !UnpackStream(packed, again, bound, options) || again != out)
            __builtin_trap();
    }
    return 0;
}

// Build step: ends a freshly linked stub with the trailer that names it to the editor's stub
// catalogue. usage: append_stub_trailer FILE projector|screensaver
#include "builders/projector/stub_trailer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    using namespace tvx::builders;
    if (argc != 3 || (std::strcmp(argv[2], "projector") != 0 && std::strcmp(argv[2], "screensaver") != 0)) {
        std::fputs("usage: append_stub_trailer FILE projector|screensaver\n", stderr);
        return 2;
    }
    const bool projector = std::strcmp(argv[2], "projector") == 0;
    const std::string name = projector ? ProjectorStubName : ScreenSaverStubName;
    const StubKind kind = projector ? StubKind::Projector : StubKind::ScreenSaver;
    // A stub that already ends in this trailer is left as it is, so running the step twice is harmless.
    if (const auto trailer = ReadStubTrailerOfFile(argv[1]);
        trailer && trailer->DisplayName == name && trailer->Kind == static_cast<std::uint8_t>(kind))
        return 0;
    try {
        const auto bytes = StubTrailerBytes(name, kind);
        std::ofstream out(argv[1], std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "append_stub_trailer: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "append_stub_trailer: %s\n", error.what());
        return 1;
    }
    return 0;
}

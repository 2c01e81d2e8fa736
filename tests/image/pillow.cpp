#include "image/pillow.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tvx::test {

std::optional<std::vector<std::uint8_t>> RunPython(const std::string& script, const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        std::string python = "python3";
        std::string dashC = "-c";
        std::string code = script;
        argv.push_back(python.data());
        argv.push_back(dashC.data());
        argv.push_back(code.data());
        std::vector<std::string> copies = args;
        for (auto& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The system interpreter carries the distribution's Pillow; a per-user one may not.
        ::execv("/usr/bin/python3", argv.data());
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::vector<std::uint8_t> output;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto n = ::read(fds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        output.insert(output.end(), buffer, buffer + n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

std::optional<image::Bitmap> ReadWithPillow(const std::filesystem::path& file)
{
    static const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGBA')\n"
        "w, h = im.size\n"
        "sys.stdout.buffer.write(w.to_bytes(4, 'little') + h.to_bytes(4, 'little') + im.tobytes())\n";
    const auto output = RunPython(script, {file.string()});
    if (!output || output->size() < 8)
        return std::nullopt;
    const auto& bytes = *output;
    const auto word = [&](std::size_t at) {
        return int(bytes[at]) | (int(bytes[at + 1]) << 8) | (int(bytes[at + 2]) << 16) | (int(bytes[at + 3]) << 24);
    };
    const int width = word(0);
    const int height = word(4);
    if (bytes.size() != 8 + std::size_t(width) * std::size_t(height) * 4)
        return std::nullopt;
    image::Bitmap bitmap(width, height);
    for (std::size_t i = 0; i < bitmap.pixelCount(); ++i) {
        const std::uint8_t* p = &bytes[8 + i * 4];
        bitmap.bits()[i] = (image::Argb(p[3]) << 24) | (image::Argb(p[0]) << 16) | (image::Argb(p[1]) << 8) | p[2];
    }
    return bitmap;
}

} // namespace tvx::test

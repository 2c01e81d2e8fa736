#include "builders/line_breaks.h"

namespace tvx::builders {

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace tvx::builders

#pragma once

#include <string>
#include <string_view>

namespace tvx::builders {

// The text without its CR and LF characters: a value written into a line-oriented format (a setup
// script, a mail header) must stay on its line, or it could add lines of its own.
std::string WithoutLineBreaks(std::string_view text);

} // namespace tvx::builders

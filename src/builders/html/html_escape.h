#pragma once

// Names written into web pages, so that none adds markup or points elsewhere.

#include <string>

namespace tvx::builders {

// Text for an HTML text node or a quoted attribute: &, <, >, " escaped, control characters as spaces,
// everything outside ASCII as a character reference (true to any character set a page declares). Bytes
// that are not UTF-8 stand for themselves as Latin-1 characters.
std::string HtmlText(const std::string& text);

// A relative URL for a file name: every byte but the unreserved characters and "/" is percent-escaped,
// since spaces, quotes, "#" and "?" would otherwise end the name or change what it points to.
std::string UrlPath(const std::string& name);

} // namespace tvx::builders

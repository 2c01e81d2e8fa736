#include "core/errors.h"

namespace tvx::core {

void RaiseTolvexError(const std::string& text)
{
    throw TolvexException(text);
}

} // namespace tvx::core

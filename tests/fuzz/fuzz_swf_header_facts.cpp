// link: tvx_builders
// The first bytes of any file taken for an SWF movie: facts or nothing, never a read past the end.
#include "builders/swf_header_facts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto facts = tvx::builders::ReadSwfHeaderFacts(std::span(data, size));
    if (facts && (facts->width < 0 || facts->height < 0))
        std::abort();
    return 0;
}

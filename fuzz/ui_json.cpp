// `saveState` / `setUiJson`: the page's profile text, at most 1 Mi characters of JSON with a
// `notes` array. An accepted text is kept byte for byte; a refused one leaves the stored text.

#include "ProcessorFixture.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzz::isBridgeText (data, size))
        return 0;

    auto& fixture = fuzz::ProcessorFixture::get();
    fixture.reset();
    auto& processor = fixture.processor();

    const auto text = fuzz::textOf (data, size);

    if (processor.setUiJson (text))
        fuzz::require (processor.getUiJson() == text, "accepted text stored unchanged");
    else
        fuzz::require (processor.getUiJson() == fixture.baselineUiJson, "refused text leaves the stored one");

    return 0;
}

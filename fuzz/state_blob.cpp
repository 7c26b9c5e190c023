// `setStateInformation`: the blob a host hands back from a project file, either the XML wrapper
// ("VC2!", length, XML with root COLOR) or an old project's bare page JSON. Whatever it holds,
// the parameters stay finite and in range, the audio stays finite, and saving what was restored
// restores to the same values.

#include "ProcessorFixture.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fixture = fuzz::ProcessorFixture::get();
    fixture.reset();
    auto& processor = fixture.processor();

    processor.setStateInformation (data, (int) size);

    fuzz::require (fixture.parametersInRange(), "restored parameters finite and in range");
    fuzz::require (processor.setUiJson (processor.getUiJson()), "the stored page text is acceptable");
    fuzz::require (fixture.processOneBlock(), "audio stays finite after a restore");

    // Saving what was restored and restoring that gives the same parameters and page text. The
    // bytes may differ: the tree keeps a blob's raw attributes (an out-of-range value, a
    // misspelt key) until the parameters write their own values back.
    const auto restored = fixture.snapshot();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzz::require (fixture.snapshot() == restored, "a saved state restores to what was restored");
    return 0;
}

// One WebSocket text message from the page: an event with its payload, or a storage
// operation. Events survive the trip back through the encoder; storage operations apply to a
// hosted storage like the bridge thread's.

#include "FuzzSupport.h"

#include "editor/BridgeProtocol.h"
#include "editor/HostedStorage.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzz::isBridgeText (data, size))
        return 0;

    const auto message = bridge::parsePageMessage (fuzz::textOf (data, size));

    if (message.kind == bridge::PageMessage::Kind::event)
    {
        fuzz::require (message.payload.isObject(), "event payload is an object");
        const auto again = bridge::parsePageMessage (bridge::encodeEvent (message.event, message.payload));
        fuzz::require (again.kind == bridge::PageMessage::Kind::event && again.event == message.event, "event survives encoding");
    }
    else if (message.kind == bridge::PageMessage::Kind::storage)
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("kibbo-fuzz-storage-" + juce::String (juce::Time::currentTimeMillis()));
        HostedStorage storage (folder);
        const auto changes = storage.apply (message.storageOp, message.key, message.value);

        for (const auto& change : changes)
            bridge::encodeStorageNotice (change.key, change.oldValue, change.newValue);

        if (message.storageOp == "set")
            fuzz::require (changes.size() == 1 && changes[0].newValue.toString() == message.value, "a set is announced with its value");
    }
    return 0;
}

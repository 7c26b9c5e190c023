// One WebSocket text message from the page: an event with its payload, or a storage
// operation. Events survive the trip back through the encoder; storage operations apply to a
// hosted storage like the bridge thread's.

#include "FuzzSupport.h"

#include "common/BoundedJson.h"
#include "common/FastJson.h"
#include "editor/BridgeProtocol.h"
#include "editor/HostedStorage.h"

using namespace kibbo;

namespace
{
/** Equal values and types; doubles may differ in the last place, where the framework's reader
    truncates a number of more than 17 significant digits before rounding it. */
bool sameJson (const juce::var& a, const juce::var& b)
{
    if (a.isDouble() && b.isDouble())
    {
        const double x = a, y = b;
        return x == y || std::abs (x - y) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max (std::abs (x), std::abs (y));
    }

    if (a.isInt() != b.isInt() || a.isInt64() != b.isInt64() || a.isDouble() != b.isDouble() || a.isString() != b.isString()
        || a.isBool() != b.isBool() || a.isVoid() != b.isVoid() || a.isArray() != b.isArray() || a.isObject() != b.isObject())
        return false;

    if (const auto* items = a.getArray())
    {
        const auto* others = b.getArray();
        if (items->size() != others->size())
            return false;
        for (int i = 0; i < items->size(); ++i)
            if (! sameJson (items->getReference (i), others->getReference (i)))
                return false;
        return true;
    }

    if (auto* object = a.getDynamicObject())
    {
        const auto& mine = object->getProperties();
        const auto& theirs = b.getDynamicObject()->getProperties();
        if (mine.size() != theirs.size())
            return false;
        for (int i = 0; i < mine.size(); ++i)
            if (mine.getName (i) != theirs.getName (i) || ! sameJson (mine.getValueAt (i), theirs.getValueAt (i)))
                return false;
        return true;
    }

    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzz::isBridgeText (data, size))
        return 0;

    // The fast reader either agrees with the framework's reader or leaves the text to it.
    if (const auto fast = readStrictJson (reinterpret_cast<const char*> (data), size, size))
    {
        juce::var framework;
        fuzz::require (parseJsonBounded (fuzz::textOf (data, size), framework).wasOk(), "strict JSON the framework cannot read");
        fuzz::require (sameJson (*fast, framework), "the two readers disagree");
    }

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

// The hosted page storage's file ("page-storage.json" in the web data folder): whatever bytes a
// crash, another program or an older version left there, the storage reads them without harm,
// still serves the page a JSON object, and a later write keeps the page's new value.

#include "FuzzSupport.h"

#include "common/BoundedJson.h"
#include "editor/HostedStorage.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kibbo-fuzz-storage-file-" + juce::String (juce::Time::currentTimeMillis()));
        f.createDirectory();
        return f;
    }();

    const auto file = HostedStorage (folder).getFile();
    fuzz::require (file.replaceWithData (data, size), "storage file written");

    HostedStorage storage (folder);
    juce::var snapshot;
    fuzz::require (parseJsonBounded (storage.snapshotJson(), snapshot).wasOk() && snapshot.isObject(), "snapshot is a JSON object");

    storage.apply ("set", "kibbo-fuzz", "value");
    storage.save();

    juce::var reread;
    fuzz::require (parseJsonBounded (HostedStorage (folder).snapshotJson(), reread).wasOk(), "saved file reads back");
    fuzz::require (reread.getProperty ("kibbo-fuzz", {}).toString() == "value", "a saved value survives");
    return 0;
}

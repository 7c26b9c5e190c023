/*
 * Runs one collection request from start to finish and turns its outcome into the answer object.
 * handleLibraryRequest() calls runLocked(), which takes the folder's lock, makes the root folder
 * and reads the index; runAction() then picks the action. Actions that change the index edit the
 * list read under that lock and save it whole, so the lock has to be held from the read to the
 * save or another job's change could be lost. Steps report through Outcome, and the first failure
 * ends the job with its sentence.
 */
#include "library/SoundLibrary.h"

#include "common/FileWrite.h"
#include "library/AudioCheck.h"
#include "library/ClipExport.h"
#include "library/CollectionLock.h"
#include "library/LibraryMessages.h"
#include "library/LibraryRecord.h"
#include "library/Manifest.h"

namespace kibbo::library
{
namespace
{
/** What one action produced: a value, or the sentence the user sees. */
struct Outcome
{
    juce::var value;
    // Empty means success, so a failure has to carry a non-empty sentence or it would be answered
    // as a value.
    juce::String error;
};

Outcome fail (const char* message)      { return { {}, messages::text (message) }; }
Outcome succeed (juce::var value)       { return { std::move (value), {} }; }

juce::File assetsFolder (const juce::File& root)   { return root.getChildFile ("assets"); }

/** Only ever called with a valid id, so the name is 36 hex digits and dashes. */
juce::File audioFileFor (const juce::File& root, const juce::String& id)
{
    jassert (isValidId (id));
    return assetsFolder (root).getChildFile (id + ".audio");
}

juce::var property (const juce::var& object, const char* key)
{
    return object.getProperty (key, {});
}

// Returns the position of the first match, or -1. `records` must hold an array, since the pointer
// is used as it comes.
int indexOfEntry (const juce::var& records, const juce::String& id)
{
    const auto* array = records.getArray();

    for (int i = 0; i < array->size(); ++i)
    {
        const auto entryId = property (array->getReference (i), "id");

        // An id that is not text is passed over, so a number is not matched through its text form.
        if (entryId.isString() && entryId.toString() == id)
            return i;
    }

    return -1;
}

Outcome addEntry (const juce::File& root, juce::var& records, const juce::var& request)
{
    const auto entry = property (request, "entry");
    const auto id = property (entry, "id");

    if (! isPlainObject (entry) || ! isValidId (id))
        return fail (messages::addRefused);

    const auto audioFile = audioFileFor (root, id.toString());

    // The index is checked as well as the audio folder: a second record with a known id could
    // never be reached, since every lookup takes the first.
    if (audioFile.exists() || indexOfEntry (records, id.toString()) >= 0 || records.size() >= maxEntries)
        return fail (messages::addRefused);

    // Decoding is the costly part of the check, so it waits until the id, the duplicates and the
    // entry count have been settled.
    const auto bytes = decodeCheckedAudio (property (request, "data"));

    if (! bytes.has_value())
        return fail (messages::addAudioInvalid);

    auto record = buildRecord (entry, id.toString(), juce::Time::currentTimeMillis());
    // Only the list in memory grows here; the saved index stays as it was until
    // saveManifestBytes().
    records.append (record);
    const auto index = manifestBytes (records);

    // Known before anything is written: an index past its limit could never be read again.
    if (! fitsManifestLimit (index))
        return fail (messages::addIndexFull);

    // The audio is written before the index, so the index is not saved with a record whose audio
    // could not be written.
    if (assetsFolder (root).createDirectory().failed() || ! replaceFileContents (audioFile, bytes->getData(), bytes->getSize()))
        return fail (messages::addAudioNotWritten);

    if (! saveManifestBytes (root, index))
        return fail (messages::addIndexNotSaved);

    return succeed (record);
}

Outcome patchEntry (const juce::File& root, juce::var& records, int index, const juce::var& request)
{
    const auto patch = property (request, "patch");

    if (! isPlainObject (patch))
        return fail (messages::patchInvalid);

    // The index counts within this same list, so it must come from indexOfEntry() with no change
    // in between. The new record takes the old one's place and the order of the list is kept.
    auto updated = applyPatch (records[index], patch, juce::Time::currentTimeMillis());
    records.getArray()->set (index, updated);
    const auto bytes = manifestBytes (records);

    // The bytes measured here are the ones saved below, so the limit is tested on exactly what
    // goes to disk.
    if (! fitsManifestLimit (bytes))
        return fail (messages::patchIndexFull);

    if (! saveManifestBytes (root, bytes))
        return fail (messages::patchNotSaved);

    return succeed (updated);
}

Outcome loadEntry (const juce::File& root, const juce::var& record)
{
    const auto file = audioFileFor (root, property (record, "id").toString());

    // Tested before the load so that an oversized file is not read into memory, and again after it
    // because the file may have grown in between.
    if (! file.existsAsFile() || file.getSize() > maxAudioFileBytes)
        return fail (messages::audioMissing);

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxAudioFileBytes)
        return fail (messages::audioMissing);

    juce::DynamicObject::Ptr value (new juce::DynamicObject());
    value->setProperty ("data", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
    value->setProperty ("type", property (record, "type"));
    return succeed (value.get());
}

// Writes only the audio file: the record and the index stay as they are, "updated" included. The
// new audio has to pass the same check as in addEntry().
Outcome replaceEntry (const juce::File& root, const juce::var& record, const juce::var& request)
{
    const auto bytes = decodeCheckedAudio (property (request, "data"));

    if (! bytes.has_value())
        return fail (messages::replaceInvalid);

    const auto target = audioFileFor (root, property (record, "id").toString());

    // The folder may have gone with the file; relinking brings both back.
    if (assetsFolder (root).createDirectory().failed())
        return fail (messages::replaceNotWritten);

    if (! replaceFileContents (target, bytes->getData(), bytes->getSize()))
        return fail (messages::replaceNotWritten);

    return succeed (true);
}

Outcome prepareClip (const juce::File& root, const juce::var& request)
{
    const auto bytes = decodeBase64Audio (property (request, "data"));

    if (! bytes.has_value() || ! isAcceptableClip (*bytes))
        return fail (messages::clipInvalid);

    const auto name = property (request, "name");
    // A name that is missing or not text counts as empty, which clipFileName() turns into its
    // default.
    const auto fileName = clipFileName (name.isString() ? name.toString() : juce::String());
    const auto token = clipToken (*bytes, fileName);
    const auto folder = exportsFolder (root).getChildFile (token);

    if (folder.createDirectory().failed())
        return fail (messages::clipFolderFailed);

    const auto clip = namedChild (folder, fileName);

    if (clip == juce::File())
        return fail (messages::clipNotWritten);

    // The token covers both bytes and name, so a file already in place is taken to be this very
    // clip and is not written again.
    if (clip.existsAsFile())
        return succeed (token);

    // The bytes go to a temporary name that does not end in ".wav" and are then moved into
    // place: a job cut short leaves no half-written or second WAV for the clip lookup to trip on.
    if (! replaceFileContents (clip, bytes->getData(), bytes->getSize(), folder.getNonexistentChildFile (".pending", ".part", false)))
        return fail (messages::clipNotWritten);

    return succeed (token);
}

Outcome runAction (const juce::File& root, juce::var& records, const juce::var& request)
{
    // An action that is missing or not text becomes an empty string. It matches no name below and
    // ends as badId, noSuchEntry or unknownAction, depending on how far the id gets.
    const auto actionValue = property (request, "action");
    const auto action = actionValue.isString() ? actionValue.toString() : juce::String();

    if (action == "list")       return succeed (records);
    if (action == "add")        return addEntry (root, records, request);
    if (action == "prepare")    return prepareClip (root, request);

    // Every other action names an entry, and the lookup speaks before the action name does.
    const auto id = property (request, "id");

    if (! isValidId (id))
        return fail (messages::badId);

    const auto index = indexOfEntry (records, id.toString());

    if (index < 0)
        return fail (messages::noSuchEntry);

    if (action == "patch")      return patchEntry (root, records, index, request);
    if (action == "load")       return loadEntry (root, records[index]);
    if (action == "replace")    return replaceEntry (root, records[index], request);

    return fail (messages::unknownAction);
}

Outcome runLocked (const juce::var& request, const juce::File& root, int lockWaitMs)
{
    CollectionLock lock (root);

    if (! lock.enter (lockWaitMs))
        return fail (messages::busy);

    if (root.createDirectory().failed())
        return fail (messages::cannotCreateRoot);

    auto records = readManifest (root);

    // An unreadable index stops every action here, "list" and "prepare" included, so nothing can
    // save a new list over the old file.
    if (! records.has_value())
        return fail (messages::unreadableIndex);

    return runAction (root, *records, request);
}
} // namespace

juce::var handleLibraryRequest (const juce::var& request, const juce::File& rootFolder, int lockWaitMs)
{
    const auto outcome = runLocked (request, rootFolder, lockWaitMs);

    juce::DynamicObject::Ptr answer (new juce::DynamicObject());
    // Handed back on success and failure alike, so the caller can match the answer to its request.
    answer->setProperty ("requestId", property (request, "requestId"));

    if (outcome.error.isNotEmpty())
        answer->setProperty ("error", outcome.error);
    else
        answer->setProperty ("value", outcome.value);

    return answer.get();
}
} // namespace kibbo::library

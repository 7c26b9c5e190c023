/*
 * Builds and edits the index's records, letting only known keys through from the page.
 * cleanContent() reduces an object to the content keys, with texts cut and nested objects checked
 * and copied; buildRecord() adds the id and times, while applyPatch() merges the cleaned values
 * into a copy of the stored record. The key tables drive these loops, so they have to be kept in
 * step.
 */
#include "library/LibraryRecord.h"

#include "common/BoundedJson.h"

namespace kibbo::library
{
// Decides what applyPatch() may replace. A key listed here that cleanContent() does not produce
// could not be patched: the stored value would be kept.
const std::array<const char*, 14> contentKeys {
    "name", "source", "projectId", "projectName", "use", "note", "type",
    "favorite",
    "audio", "edit", "recipe", "processing", "granular", "renderRecipe"
};

namespace
{
struct TextKey { const char* name; int maxLength; };

const std::array<TextKey, 7> textKeys {{
    { "name", maxTextLength }, { "source", maxTextLength }, { "projectId", maxTextLength },
    { "projectName", maxTextLength }, { "use", maxTextLength }, { "note", maxNoteLength },
    { "type", maxTextLength }
}};

const std::array<const char*, 6> objectKeys { "audio", "edit", "recipe", "processing", "granular", "renderRecipe" };

// Not open to a patch: applyPatch() copies these from the stored record, then renews "updated".
const std::array<const char*, 3> storeKeys { "id", "created", "updated" };

/** True when `value` nests no deeper than the JSON reader would accept. Values normally come
    from a bounded parse; this keeps a hand-built var from sending the writer or clone() into
    unbounded recursion. Stops descending as soon as the limit is passed. */
bool withinDepth (const juce::var& value, int depth)
{
    // Callers start at 1 and plain values count as a level: an object holding an array of numbers
    // reaches depth 3.
    if (depth > maxJsonDepth)
        return false;

    if (auto* array = value.getArray())
    {
        for (auto& item : *array)
            if (! withinDepth (item, depth + 1))
                return false;
    }
    else if (auto* object = value.getDynamicObject())
    {
        for (auto& property : object->getProperties())
            if (! withinDepth (property.value, depth + 1))
                return false;
    }

    return true;
}

/** The text form of a non-text value. Objects and arrays would otherwise come out as the
    framework's "Object 0x…"/"[Array]", a memory address rather than the value, so those are
    written as compact JSON instead. */
juce::String textForm (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return {};

    if (value.isArray() || value.isObject())
        return withinDepth (value, 1) ? juce::JSON::toString (value, true) : juce::String();

    return value.toString();
}

// A void result tells cleanContent() to leave the key out.
juce::var cleanObject (const juce::var& value)
{
    if (! isPlainObject (value) || ! withinDepth (value, 1))
        return {};

    // Measured in the indented, multi-line form, so spaces and line breaks count towards the
    // limit.
    if (juce::JSON::toString (value, false).length() >= maxObjectJsonLength)
        return {};

    return value.clone();
}

const juce::var* findProperty (const juce::var& object, const juce::Identifier& key)
{
    if (auto* dynamic = object.getDynamicObject())
        return dynamic->getProperties().getVarPointer (key);

    return nullptr;
}
} // namespace

bool isValidId (const juce::String& id)
{
    if (id.length() != 36 || ! id.containsOnly ("0123456789abcdef-"))
        return false;

    // The round trip settles where the dashes stand: 36 dashes pass the test above but come back
    // with digits in them, and so are refused.
    return juce::Uuid (id).toDashedString() == id;
}

bool isValidId (const juce::var& id)
{
    return id.isString() && isValidId (id.toString());
}

bool isPlainObject (const juce::var& value)
{
    return ! value.isArray() && value.getDynamicObject() != nullptr;
}

juce::DynamicObject::Ptr cleanContent (const juce::var& source)
{
    juce::DynamicObject::Ptr clean (new juce::DynamicObject());

    // Each text key is set even when the source lacks it, then as an empty string.
    for (auto& key : textKeys)
    {
        juce::String text;

        if (auto* value = findProperty (source, key.name))
            text = value->isString() ? value->toString() : textForm (*value);

        // juce::String indexes by code point, so a cut never splits a character.
        clean->setProperty (key.name, text.substring (0, key.maxLength));
    }

    auto* favorite = findProperty (source, "favorite");
    clean->setProperty ("favorite", favorite != nullptr && static_cast<bool> (*favorite));

    for (auto* key : objectKeys)
        if (auto* value = findProperty (source, key))
            if (auto copy = cleanObject (*value); ! copy.isVoid())
                clean->setProperty (key, copy);

    return clean;
}

juce::var buildRecord (const juce::var& entry, const juce::String& id, juce::int64 nowMillis)
{
    auto record = cleanContent (entry);
    record->setProperty ("id", id);
    record->setProperty ("created", nowMillis);
    record->setProperty ("updated", nowMillis);
    return juce::var (record.get());
}

juce::var applyPatch (const juce::var& target, const juce::var& patch, juce::int64 nowMillis)
{
    const auto cleaned = cleanContent (patch);
    const auto original = target.clone();
    juce::DynamicObject::Ptr result (new juce::DynamicObject());

    auto copyFrom = [&] (const char* key, const juce::var* replacement)
    {
        if (replacement != nullptr)
            result->setProperty (key, *replacement);
        else if (auto* kept = findProperty (original, key))
            result->setProperty (key, *kept);
    };

    for (auto* key : contentKeys)
    {
        // Asked of the raw patch, because `cleaned` holds the text keys and "favorite" whether
        // they were sent or not. For a patch with only "name", a stored "note" would otherwise be
        // overwritten with an empty text.
        const bool wanted = findProperty (patch, key) != nullptr;
        // An object that was sent but refused has no cleaned value; the null pointer keeps the
        // stored one.
        copyFrom (key, wanted ? cleaned->getProperties().getVarPointer (key) : nullptr);
    }

    for (auto* key : storeKeys)
        copyFrom (key, nullptr);

    // Has to follow the loop above, which has just copied the old time.
    result->setProperty ("updated", nowMillis);

    // Keys of the stored record that the tables do not list are carried over, so a patch does not
    // drop them; unlisted keys in the patch itself are ignored.
    if (auto* object = original.getDynamicObject())
        for (auto& property : object->getProperties())
            if (! result->hasProperty (property.name))
                result->setProperty (property.name, property.value);

    return juce::var (result.get());
}
} // namespace kibbo::library

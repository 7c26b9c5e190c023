/*
 * Finds a built-in sound by a linear search over the original file names, then fetches its bytes
 * through the resource name at the same index.
 */
#include "voices/EmbeddedSounds.h"

#include "KibboSounds.h"

namespace kibbo
{
AssetBytes findEmbeddedSound (const char* fileName)
{
    for (int i = 0; i < KibboSounds::namedResourceListSize; ++i)
    {
        if (std::strcmp (KibboSounds::originalFilenames[i], fileName) != 0)
            continue;

        int size = 0;
        const char* data = KibboSounds::getNamedResource (KibboSounds::namedResourceList[i], size);
        return data != nullptr && size > 0 ? AssetBytes { data, (size_t) size } : AssetBytes {};
    }

    return {};
}
} // namespace kibbo

#pragma once

#include "voices/CourtAssets.h"

namespace kibbo
{
/** The sound files built into the plug-in, found by their original file names
    ("soundscape.mp3", "footstep.wav", ...); empty bytes when there is no such file. */
AssetBytes findEmbeddedSound (const char* fileName);
} // namespace kibbo

#pragma once

#include "byte_source.h"
#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

// Which character classes the password is drawn from; all four by default.
struct ClassChoice {
    bool useDigit = true;
    bool useLower = true;
    bool useUpper = true;
    bool usePunct = true;
};

/*
 * Asks for the master password (masked; after a failed masked read, once
 * more as an unechoed word), the scene code and the character classes, and
 * fills the three values. Enter alone at the class prompt keeps the choice
 * as it is; a selection that names no class is asked for again. Always
 * completes, whatever the input; on return at least one class is chosen.
 */
void runDialogue(ByteSource& in, ByteSink& out, Secret& originPassword, Secret& sceneCode,
                 ClassChoice& classChoice);

}  // namespace quenvale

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
 * as it is; a selection that names no class is asked for again, and so is
 * an answer longer than the terminal's line holds. Whatever the input from
 * a pipe, it completes, and then at least one class is chosen.
 *
 * At a terminal, takes its session for the dialogue and ends it on every
 * way out. Returns false, with no answer to be used, when the terminal is
 * held by another session (saying so in one line, before reading anything)
 * or is lost (hung up) before the dialogue ends.
 */
bool runDialogue(ByteSource& in, ByteSink& out, Secret& originPassword, Secret& sceneCode,
                 ClassChoice& classChoice);

}  // namespace quenvale

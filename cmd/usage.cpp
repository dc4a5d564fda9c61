/*
 * Holds the two fixed texts that --help and --version write whole: the usage summary, and the
 * program name with the version joined to it at compile time.
 */
#include "usage.h"

#include "quenvale/version.h"

namespace quenvale {

// One literal of adjacent strings, each line ending in its own newline, with the descriptions
// starting at a fixed column. The 45 s default and the QUENVALE_CLEAR_SECONDS name repeat
// defaultClearSeconds and the variable read for --copy.
const std::string_view usageText =
    "usage: quenvale                             the dialogue: asks for the master\n"
    "                                            password, scene code and classes\n"
    "       quenvale ORIGIN-PASSWORD SCENE-CODE  the password over all four classes\n"
    "       quenvale --copy | -c                 the dialogue, then to the clipboard\n"
    "       quenvale --help | -h | /?            this text\n"
    "       quenvale --version | -V              the version\n"
    "\n"
    "Two arguments are always the master password and the scene code, even when they\n"
    "look like options; any other argument, or three or more, start the dialogue.\n"
    "The two-argument form leaves the master password in the shell's history.\n"
    "\n"
    "The dialogue: the master password shows one * per byte; Backspace erases one,\n"
    "Enter ends it, Ctrl-C or the end-of-input key (Ctrl-D; Ctrl-Z on Windows) asks\n"
    "once more with echo off. The scene code and the classes are the first word of\n"
    "their line. Classes: d digits, l lower-case, u upper-case, p punctuation, in any\n"
    "order and combination; Enter alone takes all four.\n"
    "\n"
    "--copy: the clipboard is cleared after 45 s if it still holds the password;\n"
    "QUENVALE_CLEAR_SECONDS=N clears after N seconds instead, 0 never. On Linux it\n"
    "uses wl-copy (Wayland), xclip or xsel (X11), else the terminal's clipboard\n"
    "escape (OSC 52); on Windows the system clipboard, kept out of its history and\n"
    "cloud sync. With no clipboard the password is shown as usual.\n"
    "\n"
    "Manual: man quenvale (Windows: quenvale.1.txt in the ZIP)\n";

// QUENVALE_VERSION has to expand to a string literal for this concatenation to compile, and the
// text ends in a newline as usageText does.
const std::string_view versionText = "quenvale " QUENVALE_VERSION "\n";

}  // namespace quenvale

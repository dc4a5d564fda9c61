#pragma once

#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

/*
 * Keeps a console window that was opened for this run alone (on Windows:
 * Quenvale started by a double-click) until the password has been read.
 *
 * Called right after the line that shows `password`. When the console has
 * no other process, says so on a new line, waits for Enter (echo off, so
 * nothing typed is shown), and then blanks the password's line, but only
 * if that line of the screen still shows exactly `password`. Does nothing
 * anywhere else, and on POSIX systems, where a terminal outlives the
 * program in it.
 */
void holdOwnWindow(ByteSink& out, const Secret& password) noexcept;

}  // namespace quenvale

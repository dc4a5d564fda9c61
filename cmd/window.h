#pragma once

#include "byte_source.h"
#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

/*
 * Keeps a window that was opened for this run alone until the password has
 * been read: on Windows, a console with no other process (Quenvale started
 * by a double-click); on POSIX, a terminal whose session Quenvale leads
 * (`xterm -e quenvale`, a new tmux window, a launcher), but not one that
 * sshd opened for the connection, where the person's own terminal keeps the
 * screen.
 *
 * Called right after the line that shows `password`. There, says so on a
 * new line, waits for Enter from `in` (echo off, so nothing typed is shown),
 * and then blanks the password's line (on Windows only if that line of the
 * screen still shows exactly `password`). Does nothing anywhere else.
 */
void holdOwnWindow(ByteSource& in, ByteSink& out, const Secret& password) noexcept;

}  // namespace quenvale

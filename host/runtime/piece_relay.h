#pragma once
// A job over a stream cut into pieces, each piece passing through the same
// stages (receive, decipher, checksum; or encipher, write), taken in turn by
// two threads: the caller and one started for the job. Each stage runs for
// the pieces in their order, one at a time, so a stage over a stream (a
// cipher, a socket, a running checksum) sees the pieces as one thread doing
// everything would give them, while the other thread works on its piece's
// other stages. A piece stays on one thread from its first stage to its
// last, so each thread keeps one buffer and a piece is written from the
// cache that received or enciphered it. Blocks its caller; any thread may call.
#include "host/status.h"

#include <cstddef>
#include <functional>

// Runs `stage` of `piece` on the thread `lane` (0: the caller, 1: the other).
using PieceRelayStep = std::function<MXPStatus(int lane, size_t piece, size_t stage)>;

// Runs every step; the steps are numbered as one thread would take them,
// piece * stages + stage. After a failed step no later step begins, and the
// status of the earliest failed step is the result. With `lanes` 1, or when
// no thread can be started, the caller takes every piece. The started thread,
// named `threadName`, has ended when this returns.
MXPStatus PieceRelay_Run(size_t pieces, size_t stages, int lanes, const char* threadName,
                         const PieceRelayStep& step);

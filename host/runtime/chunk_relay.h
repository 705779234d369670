#pragma once
// A job over a stream cut into chunks, each chunk passing through the same
// stages (receive, decipher, checksum; or encipher, write), taken in turn by
// two threads: the caller and one started for the job. Each stage runs for
// the chunks in their order, one at a time, so a stage over a stream (a
// cipher, a socket, a running checksum) sees the chunks as one thread doing
// everything would give them, while the other thread works on its chunk's
// other stages. A chunk stays on one thread from its first stage to its
// last, so each thread keeps one buffer and a chunk is written from the
// cache that received or enciphered it. Blocks its caller; any thread may call.
#include "host/status.h"

#include <cstddef>
#include <functional>

// Runs `stage` of `chunk` on the thread `lane` (0: the caller, 1: the other).
using ChunkRelayStep = std::function<MXPStatus(int lane, size_t chunk, size_t stage)>;

// Runs every step; the steps are numbered as one thread would take them,
// chunk * stages + stage. After a failed step no later step begins, and the
// status of the earliest failed step is the result. With `lanes` 1, or when
// no thread can be started, the caller takes every chunk. The started thread,
// named `threadName`, has ended when this returns.
MXPStatus ChunkRelay_Run(size_t chunks, size_t stages, int lanes, const char* threadName,
                         const ChunkRelayStep& step);

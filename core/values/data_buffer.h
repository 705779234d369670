#pragma once
// DataBuffer: a growable byte buffer that starts in storage the caller
// provides and moves to a heap block it owns once it outgrows it, with a
// maximum size and a sticky first error, so that a run of appends needs one
// check at the end. The record is the caller's; one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

struct DataBuffer {
  uint8_t* inlineBuffer;  // not owned; the caller's storage
  size_t inlineSize;
  size_t maxSize;
  uint8_t* data;          // inlineBuffer, or the heap block when onHeap
  size_t length;
  size_t capacity;
  bool onHeap;            // data is a malloc'd block the buffer owns
  MXPStatus firstError;   // 0 while none
};

// Starts empty in the inline storage (which may be null with size 0).
void DataBuffer_Init(DataBuffer* buffer, uint8_t* inlineStorage, size_t inlineSize, size_t maxSize);

// Frees the heap block and returns to the inline storage, empty, with no error.
void DataBuffer_Free(DataBuffer* buffer);

// Sets the length. Shrinking keeps the bytes and gives the start of the data
// in *outPtr; growing gives the old end, where the caller writes the new
// bytes. Growing past the capacity moves the data to a heap block of 256 or
// 4,096 bytes, or the length rounded up to 16 KiB (below 128 KiB) or to
// 128 KiB; past maxSize it fails with kMXPStatus_TooLarge. A failure (also
// kMXPStatus_NoMemory) stays in the buffer and every later call returns it.
MXPStatus DataBuffer_Resize(DataBuffer* buffer, size_t newLength, uint8_t** outPtr);

// Appends `length` bytes, or with length -1 the NUL-terminated text at
// `bytes` without its NUL.
MXPStatus DataBuffer_Append(DataBuffer* buffer, const void* bytes, ptrdiff_t length);

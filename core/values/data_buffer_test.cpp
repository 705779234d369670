/*
 * Exercises the buffer through its public calls and its fields: the move from inline storage to
 * the heap, the block sizes, the pointer a resize hands back, and the append rules for text and
 * bad arguments. Tests that start with null inline storage go to the heap on the first byte.
 */
#include "core/values/data_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Contents(const DataBuffer& buffer) {
  // Takes the length from the buffer, as the bytes have no terminating NUL.
  return std::string(reinterpret_cast<const char*>(buffer.data), buffer.length);
}

TEST(DataBufferTest, MovesToTheHeapThenStopsAtTheMaximumUntilFreed) {
  uint8_t storage[64];
  DataBuffer buffer;
  DataBuffer_Init(&buffer, storage, sizeof(storage), 1000);
  ASSERT_EQ(DataBuffer_Append(&buffer, "head", 4), kMXPStatus_NoError);
  EXPECT_EQ(buffer.data, storage);
  EXPECT_FALSE(buffer.onHeap);

  std::string hundred(100, 'x');
  // 4 + 100 = 104 bytes no longer fit the 64 inline ones, so the data moves to the smallest block,
  // 256.
  ASSERT_EQ(DataBuffer_Append(&buffer, hundred.data(), 100), kMXPStatus_NoError);
  EXPECT_TRUE(buffer.onHeap);
  EXPECT_NE(buffer.data, storage);
  EXPECT_EQ(buffer.capacity, 256u);
  EXPECT_EQ(Contents(buffer), "head" + hundred);

  // 1,001 is past both the capacity of 256 and the maximum of 1,000, so it fails before any
  // allocation and the length stays 104.
  EXPECT_EQ(DataBuffer_Resize(&buffer, 1001, nullptr), kMXPStatus_TooLarge);
  EXPECT_EQ(buffer.firstError, kMXPStatus_TooLarge);
  EXPECT_EQ(buffer.length, 104u);
  EXPECT_EQ(DataBuffer_Append(&buffer, "y", 1), kMXPStatus_TooLarge);
  uint8_t* p = nullptr;
  // Shrinking to 10 needs no memory, yet the kept error refuses it too, and p is left unwritten.
  EXPECT_EQ(DataBuffer_Resize(&buffer, 10, &p), kMXPStatus_TooLarge);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(buffer.length, 104u);

  DataBuffer_Free(&buffer);
  EXPECT_EQ(buffer.data, storage);
  EXPECT_EQ(buffer.length, 0u);
  EXPECT_EQ(buffer.capacity, 64u);
  EXPECT_FALSE(buffer.onHeap);
  EXPECT_EQ(buffer.firstError, kMXPStatus_NoError);
  // Works without another init, because freeing restores the inline storage, its size and the
  // maximum.
  EXPECT_EQ(DataBuffer_Append(&buffer, "again", -1), kMXPStatus_NoError);
  EXPECT_EQ(Contents(buffer), "again");
  DataBuffer_Free(&buffer);
}

TEST(DataBufferTest, HeapBlocksGrowByTheSizeRules) {
  // Lengths on both sides of each threshold. The last one rounds up to eight steps of 131,072,
  // which is 1,048,576.
  struct {
    size_t length;
    size_t capacity;
  } cases[] = {
      {1, 256},         {255, 256},         {256, 4096},        {4095, 4096},
      {4096, 16384},    {16384, 16384},     {16385, 32768},     {131071, 131072},
      {131072, 131072}, {131073, 262144},   {1000000, 1048576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    DataBuffer buffer;
    DataBuffer_Init(&buffer, nullptr, 0, SIZE_MAX);
    uint8_t* p = nullptr;
    ASSERT_EQ(DataBuffer_Resize(&buffer, c.length, &p), kMXPStatus_NoError);
    // The old length was 0, so the old end is also the start of the data.
    EXPECT_EQ(p, buffer.data);
    EXPECT_EQ(buffer.capacity, c.capacity);
    EXPECT_EQ(buffer.length, c.length);
    DataBuffer_Free(&buffer);
  }
}

TEST(DataBufferTest, ResizeGivesTheOldEndWhenGrowingAndTheStartWhenShrinking) {
  DataBuffer buffer;
  DataBuffer_Init(&buffer, nullptr, 0, 1 << 20);
  ASSERT_EQ(DataBuffer_Append(&buffer, "abcdef", 6), kMXPStatus_NoError);
  uint8_t* p = nullptr;
  // 8 bytes still fit the 256-byte block, so nothing moves and p points at offset 6, just after
  // "abcdef".
  ASSERT_EQ(DataBuffer_Resize(&buffer, 8, &p), kMXPStatus_NoError);
  EXPECT_EQ(p, buffer.data + 6);
  std::memcpy(p, "gh", 2);
  ASSERT_EQ(DataBuffer_Resize(&buffer, 3, &p), kMXPStatus_NoError);
  EXPECT_EQ(p, buffer.data);
  EXPECT_EQ(Contents(buffer), "abc");

  // From one heap block to a larger one, the bytes come along.
  std::vector<uint8_t> big(5000, 0x5A);
  // 3 + 5,000 = 5,003 bytes outgrow the 256-byte block and round up to 16,384. The byte 0x5A is
  // 'Z'.
  ASSERT_EQ(DataBuffer_Append(&buffer, big.data(), static_cast<ptrdiff_t>(big.size())), kMXPStatus_NoError);
  EXPECT_EQ(buffer.capacity, 16384u);
  EXPECT_EQ(Contents(buffer), "abc" + std::string(5000, 'Z'));
  DataBuffer_Free(&buffer);
}

TEST(DataBufferTest, AppendOfMinusOneTakesTheTextWithoutItsNul) {
  uint8_t storage[16];
  DataBuffer buffer;
  DataBuffer_Init(&buffer, storage, sizeof(storage), 100);
  ASSERT_EQ(DataBuffer_Append(&buffer, "ab", -1), kMXPStatus_NoError);
  ASSERT_EQ(DataBuffer_Append(&buffer, "", -1), kMXPStatus_NoError);
  ASSERT_EQ(DataBuffer_Append(&buffer, "cd", -1), kMXPStatus_NoError);
  EXPECT_EQ(Contents(buffer), "abcd");
  EXPECT_EQ(DataBuffer_Append(&buffer, nullptr, 3), kMXPStatus_BadArgument);
  EXPECT_EQ(DataBuffer_Append(&buffer, "x", -2), kMXPStatus_BadArgument);
  // Bad arguments are reported to the caller but not kept as the buffer's error.
  EXPECT_EQ(buffer.firstError, kMXPStatus_NoError);
  DataBuffer_Free(&buffer);
}

}  // namespace

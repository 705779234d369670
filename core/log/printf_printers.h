#pragma once
// The printers behind the printf engine's multi-line and structured
// conversions: hex dumps, property-list values, address texts, information
// elements. Each writes straight into the engine's context and returns the
// count it wrote or the first negative sink result, at which it stops.
#include "core/log/printf_engine.h"

#include <cstddef>
#include <cstdint>

namespace wb {
class Value;
}

// The multi-line hex dump of the first min(size, maximum) bytes, each line
// indented by `level` (four spaces a level).
int32_t PrintFWriteHexDump(PrintFContext* context, size_t level, const void* data, size_t size, size_t maximum);

struct PrintFObjectContext {
  PrintFContext* context;
  const PrintFFormat* format;  // its '#' count selects the template mode
  size_t level;
  int32_t count;
  int32_t error;               // the first failure, 0 while none
};

// One value, recursively. `isValue` is false for a dictionary key.
int32_t PrintFWriteObject(PrintFObjectContext* object, const wb::Value* value, bool isValue, bool isArrayItem);
// One dictionary line; once the context holds an error it does nothing.
void PrintFWriteObjectPair(const wb::Value* key, const wb::Value* value, PrintFObjectContext* object);

// Buffer sizes that hold any text of the two functions below.
inline constexpr size_t kPrintFIPv4TextSize = 24;
inline constexpr size_t kPrintFIPv6TextSize = 80;
// "a.b.c.d" from a host-order address, then ":port" when the port is above 0.
char* PrintFIPv4ToText(uint32_t address, int port, char* buffer);
// The usual compressed IPv6 text, with "%scope" for a non-zero scope and the
// "[...]:port" form for a port above 0. Both forward to the address texts of
// core/text.
char* PrintFIPv6ToText(const uint8_t address[16], uint32_t scope, int port, char* buffer);

// The items of the accessory-setup and WPS vendor elements (body after the
// OUI and type), indented two levels deeper than the conversion's width.
int32_t PrintFWriteQuickbindElements(PrintFContext* context, const PrintFFormat* format, const uint8_t* body,
                                     size_t length);
int32_t PrintFWriteWPSElements(PrintFContext* context, const PrintFFormat* format, const uint8_t* body,
                               size_t length);

#pragma once
// The UTC offsets of the current time zone as spans of constant offset, read
// from the zone's compiled file, so that converting many dates asks the C
// library nothing per date. Covers what the file's table decides: before,
// between and after its transitions where no summer-time rule follows the
// last one. Elsewhere (a zone given as a rule, leap seconds, a rule after the
// table) it answers nothing and the caller asks the C library.
#include <cstddef>
#include <cstdint>
#include <vector>

struct LocalZoneSpan {
  int64_t from, to;  // inclusive, in Unix seconds
  long offset;       // seconds east of UTC
};

struct LocalZoneTable {
  std::vector<int64_t> transitions;  // ascending
  std::vector<long> offsets;         // from each transition on
  long before = 0;                   // before the first transition, or always without one
  bool constantAfter = false;        // the last offset holds for good
};

// The C library's offset of the current zone at `t` (localtime_r).
bool LocalZone_OffsetAt(int64_t t, long* offset);

// Parses a compiled zone file (versions 1 to 4; the 64-bit part where there
// is one). False for anything else, and for a file with leap seconds.
bool LocalZoneTable_Parse(const uint8_t* bytes, size_t size, LocalZoneTable* out);

// The span that holds `t`; false where the table does not decide.
bool LocalZoneTable_SpanAt(const LocalZoneTable& table, int64_t t, LocalZoneSpan* out);

// The current zone's table (TZ, else /etc/localtime) where its file reads
// and every answer it gives at its transitions agrees with localtime_r;
// nullptr otherwise. Kept per thread until TZ or the file changes; valid
// until the thread's next call.
const LocalZoneTable* LocalZoneTable_Current();

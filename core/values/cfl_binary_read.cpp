// Decoding of CFB0 bytes, which come from devices: every length is checked
// against the bytes left, nesting is bounded, and nothing is read past the
// end of the input.
#include "core/values/cfl_binary.h"

#include "core/values/cfl_binary_internal.h"
#include "core/values/local_zone_table.h"
#include "host/byte_order.h"
#include "host/values/civil_days.h"
#include "host/values/utf8.h"

#include <bit>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace cfl_binary;
using wb::ValuePtr;

static void _AppendUTF8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Windows Latin-1 between 0x80 and 0x9F; 0 marks the five undefined bytes,
// which make the conversion fail.
constexpr uint16_t kWindowsLatin1High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

static bool _WindowsLatin1ToUTF8(const uint8_t* p, size_t n, std::string* out) {
  out->clear();
  out->reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    uint32_t code = p[i];
    if (code >= 0x80 && code < 0xA0) {
      code = kWindowsLatin1High[code - 0x80];
      if (code == 0) return false;
    }
    _AppendUTF8(out, code);
  }
  return true;
}

// A string's bytes before its terminator, and whether they are all ASCII.
struct Text {
  const uint8_t* bytes;
  size_t size;
  bool ascii;
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Finds the terminator eight bytes at a time, noting any byte above ASCII
// on the way: strings are short, and most are ASCII.
static bool _ScanText(const uint8_t* p, const uint8_t* end, Text* out) {
  const uint8_t* q = p;
  uint64_t seen = 0;
  for (uint64_t word; end - q >= 8; q += 8) {
    std::memcpy(&word, q, 8);
    const uint64_t zeros = (word - kLowBits) & ~word & kHighBits;
    if (!zeros) {
      seen |= word;
      continue;
    }
    if constexpr (std::endian::native != std::endian::little) break;
    // The lowest flag marks the first zero byte (a borrow only flags bytes
    // above it); the bytes below it end the text.
    const unsigned before = static_cast<unsigned>(std::countr_zero(zeros)) / 8;
    if (before) seen |= word & (~uint64_t{0} >> (64 - 8 * before));
    *out = Text{p, static_cast<size_t>(q - p) + before, (seen & kHighBits) == 0};
    return true;
  }
  while (q < end && *q) seen |= *q++;
  if (q == end) return false;
  *out = Text{p, static_cast<size_t>(q - p), (seen & kHighBits) == 0};
  return true;
}

// Devices send UTF-8, but older firmware stored names as Windows Latin-1.
// What neither reads keeps its ASCII bytes, which are always valid UTF-8.
static ValuePtr _MakeString(const Text& t) {
  if (t.ascii || UTF8_IsValid(t.bytes, t.size)) return wb::String::create(t.view());
  const uint8_t* p = t.bytes;
  const size_t n = t.size;
  std::string text;
  if (!_WindowsLatin1ToUTF8(p, n, &text)) {
    text.clear();
    for (size_t i = 0; i < n; ++i) {
      if (p[i] < 0x80) text.push_back(static_cast<char>(p[i]));
    }
  }
  return wb::String::create(text);
}

namespace {

// Keys repeat throughout a document, and small numbers often; equal leaves
// are made once per decode and shared, which is sound because leaves read
// are immutable (a shared key also keeps its hash). Direct-mapped, so the
// memory stays fixed whatever the input. One per thread, emptied after each
// decode so that it holds no value between decodes.
class LeafCache {
 public:
  void clear() {
    for (Slot& slot : m_strings) slot = Slot();
    for (SharedLeaf& leaf : m_numbers) leaf = SharedLeaf();
  }

  // Two ways: a key found in the second slot of its pair, or new, goes to
  // the first, and what was there moves to the second.
  ValuePtr string(const Text& text) {
    const Words words = _Words(text.bytes, text.size);
    Slot* pair = &m_strings[_Slot(words, text.size) & ~size_t{1}];
    if (pair[0].holds(text, words)) return pair[0].leaf.share();
    if (pair[1].holds(text, words)) {
      std::swap(pair[0], pair[1]);
      return pair[0].leaf.share();
    }
    ValuePtr made = _MakeString(text);
    // Text read as Windows Latin-1 or cut to ASCII no longer matches its
    // input bytes, which are what a slot compares: such keys are not kept.
    if (static_cast<const wb::String*>(made.get())->view() != text.view()) return made;
    pair[1] = std::move(pair[0]);
    pair[0] = Slot{words, text.size, SharedLeaf(std::move(made))};
    return pair[0].leaf.share();
  }

  // Counts, channels, levels and flags; larger numbers rarely repeat.
  ValuePtr number(int64_t value) {
    if (value < -kSmallNumbers || value >= kSmallNumbers) return wb::Number::create(value);
    SharedLeaf& leaf = m_numbers[value + kSmallNumbers];
    if (!leaf) leaf = SharedLeaf(wb::Number::create(value));
    return leaf.share();
  }

 private:
  static constexpr unsigned kSlotBits = 8;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static constexpr int64_t kSmallNumbers = 1024;

  // A cached leaf with references taken in batches: handing one out then
  // costs no atomic operation. What is left of a batch goes back when the
  // leaf leaves the cache.
  class SharedLeaf {
   public:
    SharedLeaf() = default;
    explicit SharedLeaf(ValuePtr value) : m_value(std::move(value)) {}
    SharedLeaf(SharedLeaf&& other) noexcept
        : m_value(std::move(other.m_value)), m_prepaid(std::exchange(other.m_prepaid, 0)) {}
    SharedLeaf& operator=(SharedLeaf&& other) noexcept {
      if (this != &other) {
        giveBack();
        m_value = std::move(other.m_value);
        m_prepaid = std::exchange(other.m_prepaid, 0);
      }
      return *this;
    }
    ~SharedLeaf() { giveBack(); }

    explicit operator bool() const { return static_cast<bool>(m_value); }
    const wb::Value* get() const { return m_value.get(); }
    ValuePtr share() {
      if (m_prepaid == 0) {
        m_value->retain(kBatch);
        m_prepaid = kBatch;
      }
      --m_prepaid;
      return ValuePtr::adopt(m_value.get());
    }

   private:
    static constexpr uint32_t kBatch = 4096;
    void giveBack() {
      if (m_prepaid) m_value->release(m_prepaid);  // the leaf's own reference stays
      m_prepaid = 0;
    }
    ValuePtr m_value;
    uint32_t m_prepaid = 0;
  };

  // A key's first and last (up to) eight bytes: all of it up to 16 bytes.
  struct Words {
    uint64_t head = 0, tail = 0;
    bool operator==(const Words&) const = default;
  };

  static Words _Words(const uint8_t* p, size_t n) {
    Words w;
    if (n >= 8) {
      std::memcpy(&w.head, p, 8);
      std::memcpy(&w.tail, p + n - 8, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w.head = a, w.tail = b;
    } else {
      for (size_t i = 0; i < n; ++i) w.head = (w.head << 8) | p[i];
    }
    return w;
  }

  static size_t _Slot(const Words& w, size_t n) {
    const uint64_t h = (w.head ^ (w.tail * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h >> (64 - kSlotBits));
  }

  // A key with its length and words, so that a look-up reads the string
  // (whose bytes are the key's input bytes) only for keys longer than the
  // words hold.
  struct Slot {
    Words words;
    size_t size = 0;
    SharedLeaf leaf;  // only strings go in

    bool holds(const Text& text, const Words& textWords) const {
      if (!leaf || size != text.size || !(words == textWords)) return false;
      return size <= 16 ||
             std::memcmp(static_cast<const wb::String*>(leaf.get())->view().data(), text.bytes, size) == 0;
    }
  };

  Slot m_strings[kSlots];
  SharedLeaf m_numbers[2 * kSmallNumbers];
};

// UTC offsets of the current time zone during one decode. A settings
// document holds thousands of dates, mostly days or weeks apart; each one is
// composed from the offsets a day before and a day after it. Where two
// offsets at most two days apart agree, the zone is taken to keep that
// offset between them (as composing has always assumed: the zone never
// changes its offset twice within two days). Such spans are remembered and
// merge when they overlap; a look-up just past the end of a span asks the
// zone two days on instead, so that a run of dates close together becomes one
// span per offset, with one zone look-up per two days of it at most. Where
// the zone's file gives its spans, each offset's span comes whole from there
// and the zone is not asked at all.
class LocalOffsets {
 public:
  // Larger documents read the zone's file, whose spans cost one file read
  // while the zone stays the same, rather than a look-up per date or two.
  void useZoneTable() { m_tableWanted = true; }

  // The offset of the span that answered last, where it holds a day either
  // side of `t` and at `t` less itself: the fields `t` names then need no
  // other look-up.
  bool constantAround(time_t t, long* offset) const {
    if (m_last >= m_spans.size()) return false;
    const Span& span = m_spans[m_last];
    if (!span.covers(t - 86400) || !span.covers(t + 86400) || !span.covers(t - span.offset)) return false;
    *offset = span.offset;
    return true;
  }

  bool at(time_t t, long* offset) {
    if (m_last < m_spans.size() && m_spans[m_last].covers(t)) {
      *offset = m_spans[m_last].offset;
      return true;
    }
    for (size_t i = 0; i < m_spans.size(); ++i) {
      if (m_spans[i].covers(t)) {
        m_last = i;
        *offset = m_spans[i].offset;
        return true;
      }
    }
    if (const LocalZoneTable* table = zoneTable()) {
      LocalZoneSpan span;
      if (LocalZoneTable_SpanAt(*table, t, &span)) {
        noteConstant(span.from, span.to, span.offset);
        *offset = span.offset;
        return true;
      }
    }
    for (const Span& span : m_spans) {
      if (t > span.to && t - span.to <= kReach) return extend(span, span.to, span.to + kReach, t, offset);
      if (t < span.from && span.from - t <= kReach) return extend(span, span.from - kReach, span.from, t, offset);
    }
    return LocalZone_OffsetAt(t, offset);
  }

  void noteConstant(time_t from, time_t to, long offset) {
    if (m_last < m_spans.size()) {
      const Span& last = m_spans[m_last];
      if (last.offset == offset && last.covers(from) && last.covers(to)) return;
    }
    Span merged{from, to, offset};
    for (size_t i = 0; i < m_spans.size();) {
      const Span& span = m_spans[i];
      if (span.offset == offset && span.from <= merged.to && merged.from <= span.to) {
        merged.from = span.from < merged.from ? span.from : merged.from;
        merged.to = span.to > merged.to ? span.to : merged.to;
        m_spans[i] = m_spans.back();
        m_spans.pop_back();
      } else {
        ++i;
      }
    }
    if (m_spans.size() == kMaxSpans) m_spans.erase(m_spans.begin());  // the oldest
    m_spans.push_back(merged);
    m_last = m_spans.size() - 1;
  }

 private:
  struct Span {
    time_t from, to;
    long offset;
    bool covers(time_t t) const { return from <= t && t <= to; }
  };
  static constexpr size_t kMaxSpans = 32;
  static constexpr time_t kReach = 2 * 86400;

  // `t` lies between `near`, an end of `span`, and `far`, two days beyond
  // it. Where the zone has the span's offset at `far` too, the span grows to
  // it; otherwise the offset changes in between and `t` is asked for alone.
  bool extend(Span span, time_t from, time_t to, time_t t, long* offset) {
    const time_t far = from < span.from ? from : to;
    long there;
    if (LocalZone_OffsetAt(far, &there) && there == span.offset) {
      noteConstant(from, to, span.offset);
      *offset = span.offset;
      return true;
    }
    return LocalZone_OffsetAt(t, offset);
  }

  // The zone file's spans, looked up at the first date that needs them.
  const LocalZoneTable* zoneTable() {
    if (m_tableWanted) {
      m_table = LocalZoneTable_Current();
      m_tableWanted = false;
    }
    return m_table;
  }

  std::vector<Span> m_spans;
  size_t m_last = 0;  // the span that answered last
  bool m_tableWanted = false;
  const LocalZoneTable* m_table = nullptr;
};

// Below this the cache costs more to set up than it saves.
constexpr size_t kLeafCacheMinInput = 4096;

// Containers read one after another at one depth mostly hold as many items
// as each other (the clients of a list, say), so each is made at the size of
// the last one of its kind finished at its depth, before its items: allocated
// once, ahead of what it holds, as a format that gives counts would. The
// guess is capped by what the bytes left could hold, and a finished
// container replaces it, so that each count read serves as a guess once: the
// capacity left unused stays within the items read.
class ContainerSizes {
 public:
  size_t guess(uint8_t tag, int depth, const uint8_t* position, const uint8_t* end) const {
    if (depth >= kDepths) return 0;
    // An item takes one byte at least, a dictionary entry two.
    const size_t fits = static_cast<size_t>(end - position) / (tag == kTag_Array ? 1 : 2);
    const size_t last = m_last[tag == kTag_Array][depth];
    return last < fits ? last : fits;
  }
  void note(uint8_t tag, int depth, size_t count) {
    if (depth < kDepths) m_last[tag == kTag_Array][depth] = static_cast<uint32_t>(count);
  }

 private:
  static constexpr int kDepths = 16;
  uint32_t m_last[2][kDepths] = {};
};

struct Reader {
  const uint8_t* end;
  LeafCache* leaves;  // only for larger inputs; the thread's, not owned
  ContainerSizes sizes;
  LocalOffsets offsets;
};

}  // namespace

static MXPStatus _ReadIntegerBody(uint8_t tag, const uint8_t** position, const uint8_t* end, uint64_t* out) {
  unsigned sizeLog2 = tag & 0x0F;
  if (sizeLog2 > 3) return kMXPStatus_Malformed;
  size_t size = size_t{1} << sizeLog2;
  const uint8_t* p = *position;
  if (static_cast<size_t>(end - p) < size) return kMXPStatus_WrongSize;
  switch (size) {
    case 1: *out = p[0]; break;
    case 2: *out = ByteOrder_ReadBig16(p); break;
    case 4: *out = ByteOrder_ReadBig32(p); break;
    default: *out = (uint64_t{ByteOrder_ReadBig32(p)} << 32) | ByteOrder_ReadBig32(p + 4); break;
  }
  *position = p + size;
  return kMXPStatus_NoError;
}

// The instant whose local calendar fields are `fields` (normalised as the
// calendar does). Where the offset changes, the fields of a repeated hour
// name the later instant, and those of a skipped hour are read with the
// offset before the change (02:30 becomes 03:30 summer time). mktime is no
// help there: its choice in a repeated hour depends on its previous call,
// and it re-reads the zone file on every call when TZ is unset.
static bool _ComposeLocal(LocalOffsets& offsets, struct tm fields, time_t* out) {
  const time_t asUTC = static_cast<time_t>(CivilDays_UTCSeconds(
      fields.tm_year + int64_t{1900}, fields.tm_mon, fields.tm_mday, fields.tm_hour, fields.tm_min,
      fields.tm_sec));
  long early, late;
  if (offsets.constantAround(asUTC, &early)) {
    *out = asUTC - early;
    return true;
  }
  if (!offsets.at(asUTC - 86400, &early) || !offsets.at(asUTC + 86400, &late)) return false;
  // Noted first: the instant itself lies within a day of the fields read as
  // UTC, so its offset then comes from the span.
  if (early == late) offsets.noteConstant(asUTC - 86400, asUTC + 86400, early);
  bool found = false;
  time_t best = 0;
  for (long offset : {early, late}) {
    time_t t = asUTC - offset;
    long actual;
    if (offsets.at(t, &actual) && actual == offset && (!found || t > best)) best = t, found = true;
    if (early == late) break;
  }
  if (!found && early != late) best = asUTC - early, found = true;
  if (found) *out = best;
  return found;
}

// Two offset changes within a day of each other: left to the C library.
static bool _ComposeWithMktime(struct tm fields, time_t* out) {
  fields.tm_isdst = -1;
  time_t t = mktime(&fields);
  if (t == static_cast<time_t>(-1)) {
    // -1 is also one second before 1970 UTC; mktime leaves no other sign.
    struct tm check;
    time_t minusOne = -1;
    if (!localtime_r(&minusOne, &check) || check.tm_year != fields.tm_year || check.tm_yday != fields.tm_yday ||
        check.tm_hour != fields.tm_hour || check.tm_min != fields.tm_min || check.tm_sec != fields.tm_sec) {
      return false;
    }
  }
  *out = t;
  return true;
}

static MXPStatus _ReadDateBody(LocalOffsets& offsets, const uint8_t** position, const uint8_t* end,
                               ValuePtr* out) {
  const uint8_t* p = *position;
  if (static_cast<size_t>(end - p) < kDateSize) return kMXPStatus_WrongSize;
  struct tm fields = {};
  fields.tm_year = ((p[0] << 6) | (p[1] >> 2)) - 1900;
  fields.tm_mon = (((p[1] & 0x03) << 2) | (p[2] >> 6)) - 1;
  fields.tm_mday = (p[2] >> 1) & 0x1F;
  fields.tm_hour = ((p[2] & 0x01) << 4) | (p[3] >> 4);
  fields.tm_min = ((p[3] & 0x0F) << 2) | (p[4] >> 6);
  fields.tm_sec = p[4] & 0x3F;
  time_t t;
  if (!_ComposeLocal(offsets, fields, &t) && !_ComposeWithMktime(fields, &t)) return kMXPStatus_Malformed;
  *position = p + kDateSize;
  *out = wb::Date::createFromUnix(static_cast<double>(t));
  return kMXPStatus_NoError;
}

static MXPStatus _ReadData(uint8_t tag, const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  const uint8_t* p = *position;
  uint64_t length = tag & 0x0F;
  if (tag == kTag_LongData) {
    if (p == end) return kMXPStatus_Underrun;
    uint8_t lengthTag = *p++;
    if ((lengthTag & 0xF0) != kTag_Integer) return kMXPStatus_WrongKind;
    if (MXPStatus status = _ReadIntegerBody(lengthTag, &p, end, &length)) return status;
  }
  // Unsigned against what is left: a negative length is a huge one here.
  if (length > static_cast<uint64_t>(end - p)) return kMXPStatus_Underrun;
  *out = wb::Data::create(p, static_cast<size_t>(length));
  *position = p + length;
  return kMXPStatus_NoError;
}

// Keys go through the cache; other strings rarely repeat.
static MXPStatus _ReadString(Reader& reader, const uint8_t** position, bool isKey, ValuePtr* out) {
  Text text;
  if (!_ScanText(*position, reader.end, &text)) return kMXPStatus_NotFound;
  *out = isKey && reader.leaves ? reader.leaves->string(text) : _MakeString(text);
  *position = text.bytes + text.size + 1;
  return kMXPStatus_NoError;
}

static MXPStatus _ReadArray(Reader& reader, const uint8_t** position, int depth, ValuePtr* out);
static MXPStatus _ReadDictionary(Reader& reader, const uint8_t** position, int depth, ValuePtr* out);

// `depth` counts the containers around this object. *position moves only
// on success. Made part of each container's loop: most objects are leaves.
[[gnu::always_inline]] static inline MXPStatus _ReadObject(Reader& reader, const uint8_t** position, int depth,
                                                           ValuePtr* out) {
  const uint8_t* p = *position;
  const uint8_t* end = reader.end;
  if (p == end) return kMXPStatus_Underrun;
  uint8_t tag = *p++;
  ValuePtr value;
  MXPStatus status = kMXPStatus_NoError;
  switch (tag & 0xF0) {
    case 0x00:
      if (tag == kTag_End) break;
      if (tag != kTag_False && tag != kTag_True) return kMXPStatus_Unsupported;
      value = wb::Boolean::get(tag == kTag_True);
      break;
    case kTag_Integer: {
      uint64_t bits;
      status = _ReadIntegerBody(tag, &p, end, &bits);
      if (status == kMXPStatus_NoError) {
        int64_t number = static_cast<int64_t>(bits);
        value = reader.leaves ? reader.leaves->number(number) : ValuePtr(wb::Number::create(number));
      }
      break;
    }
    case kTag_Date:
      status = _ReadDateBody(reader.offsets, &p, end, &value);
      break;
    case kTag_Data:
      status = _ReadData(tag, &p, end, &value);
      break;
    case kTag_String:
      status = _ReadString(reader, &p, false, &value);
      break;
    case kTag_Array:
    case kTag_Dictionary:
      if (depth >= kCFLBinaryMaxDepth) return kMXPStatus_Malformed;
      status = (tag & 0xF0) == kTag_Array ? _ReadArray(reader, &p, depth + 1, &value)
                                          : _ReadDictionary(reader, &p, depth + 1, &value);
      break;
    default:
      return kMXPStatus_Unsupported;
  }
  if (status != kMXPStatus_NoError) return status;
  *position = p;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

static MXPStatus _ReadArray(Reader& reader, const uint8_t** position, int depth, ValuePtr* out) {
  auto array = wb::Array::create(true, reader.sizes.guess(kTag_Array, depth, *position, reader.end));
  for (;;) {
    ValuePtr item;
    if (MXPStatus status = _ReadObject(reader, position, depth, &item)) return status;
    if (!item) break;
    array->append(std::move(item));
  }
  reader.sizes.note(kTag_Array, depth, array->count());
  *out = std::move(array);
  return kMXPStatus_NoError;
}

static MXPStatus _ReadDictionary(Reader& reader, const uint8_t** position, int depth, ValuePtr* out) {
  auto dictionary = wb::Dictionary::create(true, reader.sizes.guess(kTag_Dictionary, depth, *position, reader.end));
  for (;;) {
    ValuePtr key, value;
    MXPStatus status;
    if (*position < reader.end && (**position & 0xF0) == kTag_String) {
      ++*position;
      status = _ReadString(reader, position, true, &key);
    } else {
      status = _ReadObject(reader, position, depth, &key);
    }
    if (status != kMXPStatus_NoError) return status;
    if (!key) break;
    if (MXPStatus status = _ReadObject(reader, position, depth, &value)) return status;
    if (!value) return kMXPStatus_Underrun;
    dictionary->set(std::move(key), std::move(value));
  }
  reader.sizes.note(kTag_Dictionary, depth, dictionary->count());
  *out = std::move(dictionary);
  return kMXPStatus_NoError;
}

namespace {

// The thread's leaf cache, emptied when a decode ends however it ends, so
// that nothing read survives in it.
class Scratch {
 public:
  Scratch(Reader& reader, size_t inputSize) : m_reader(reader) {
    if (inputSize < kLeafCacheMinInput) return;
    if (!t_leaves) t_leaves = std::make_unique<LeafCache>();
    reader.leaves = t_leaves.get();
    reader.offsets.useZoneTable();
  }
  ~Scratch() {
    if (m_reader.leaves) m_reader.leaves->clear();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  Reader& m_reader;
  static thread_local std::unique_ptr<LeafCache> t_leaves;
};

thread_local std::unique_ptr<LeafCache> Scratch::t_leaves;

}  // namespace

static MXPStatus _ReadTopObject(const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  Reader reader{end, nullptr};
  try {
    Scratch scratch(reader, static_cast<size_t>(end - *position));
    return _ReadObject(reader, position, 0, out);
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
}

static MXPStatus _CreateObject(const uint8_t* bytes, size_t length, ValuePtr* out) {
  if (length < sizeof(kMagic) + 1) return kMXPStatus_WrongSize;
  if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return kMXPStatus_BadMagic;
  const uint8_t* p = bytes + sizeof(kMagic);
  const uint8_t* end = bytes + length;
  ValuePtr value;
  if (MXPStatus status = _ReadTopObject(&p, end, &value)) return status;
  if (!value) return kMXPStatus_Malformed;
  if (static_cast<size_t>(end - p) < sizeof(kTrailer)) return kMXPStatus_WrongSize;
  if (std::memcmp(p, kTrailer, sizeof(kTrailer)) != 0) return kMXPStatus_BadMagic;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

MXPStatus CFLBinary_CreateObject(const uint8_t* bytes, size_t length, ValuePtr* outValue) {
  MXPStatus status = bytes || length == 0 ? _CreateObject(bytes, length, outValue) : kMXPStatus_BadArgument;
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### decode of %zu bytes failed: %d\n", length, status);
  }
  return status;
}

MXPStatus CFLBinary_ReadObject(const uint8_t** position, const uint8_t* end, ValuePtr* outValue) {
  if (!position || !*position || end < *position) {
    WB_LOG(cfl_binary, kLogLevelError, "### read object: bad range\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr value;
  MXPStatus status = _ReadTopObject(position, end, &value);
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### read object failed: %d\n", status);
    return status;
  }
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}

// "%{ie}": a dump of 802.11 information elements, one line per element, with
// the maker's vendor elements and WPS decoded. Malformed data prints a
// marker line and a dump of what is left, and stops.
#include "core/log/printf_printers.h"

#include "core/log/printf_internal.h"
#include "core/wifi/vendor_ie_ids.h"
#include "host/byte_order.h"

namespace {

// The two widths line the values up. An element line has 3 + 1 + 27 + 1 = 32 characters before its
// value, and an item line has 8 extra blanks + 23 + 1 = 32. Changing one width means changing the
// other.
constexpr int kElementNameWidth = 27;
constexpr int kItemNameWidth = 23;

// The field width of "%{ie}" is an indent level of four blanks each, so a width of 2 gives 8
// blanks.
int _Indent(const PrintFFormat* format) { return static_cast<int>(format->fieldWidth) * 4; }

// The marker is itself a format and must hold exactly one "%H" conversion. The length is passed as
// both size and maximum so that the dump is not shortened.
int32_t _Fail(PrintFContext* context, const char* marker, const uint8_t* bytes, size_t length) {
  return PrintFToContext(context, marker, bytes, static_cast<int>(length), static_cast<int>(length));
}

// Leaves the line open; the body dump that follows supplies the line end.
int32_t _WriteElementLine(PrintFContext* context, const PrintFFormat* format, int id, const char* name) {
  return PrintFToContext(context, "%*s%3d %-*s ", _Indent(format), "", id, kElementNameWidth, name);
}

// Precision 2 keeps a body of up to 16 bytes on the element's line and puts a longer one on lines
// of its own. Either way, and for an empty body, the output ends with a newline.
int32_t _WriteBodyDump(PrintFContext* context, const uint8_t* body, size_t length) {
  return PrintFToContext(context, "%2.2H", body, static_cast<int>(length), static_cast<int>(length));
}

// One vendor element (ID 221); `element` points at its ID byte.
// A malformed vendor element sets *stop: nothing after it is printed.
int32_t _WriteVendorElement(PrintFContext* context, const PrintFFormat* format, const uint8_t* element,
                            size_t remaining, bool* stop) {
  // The caller has already checked that the header and all the body bytes lie within the remaining
  // data.
  const uint8_t* body = element + 2;
  const size_t length = element[1];
  // The first four body bytes are a three-byte OUI and a type byte, and all four are read at once
  // below.
  if (length < 4) {
    *stop = true;
    // The dump covers everything that remains, not just this element, which is why the caller must
    // stop afterwards.
    return _Fail(context, "### bad vendor IE:\n%2.1H\n", element, remaining);
  }
  const uint32_t vendor = ByteOrder_ReadBig32(body);
  const int indent = _Indent(format);
  // The constants hold the OUI alone; shifting it left by 8 and adding the type gives the same
  // layout as the four bytes read.
  if (vendor == (kVendorOUI_First << 8 | 1)) {
    // Four bytes of OUI and type, one of product ID and two of flags make 7. The flags are
    // big-endian: 0x12 followed by 0x34 prints as 0x1234.
    if (length < 7) {
      *stop = true;
      return _Fail(context, "### bad Vanto General IE:\n%2.1H\n", element, remaining);
    }
    return PrintFToContext(context, "%*s%3d %-*s product ID %d flags 0x%x\n", indent, "", 221, kElementNameWidth,
                           "Vanto General IE", body[4], body[5] << 8 | body[6]);
  }
  if (vendor == (kVendorOUI_Second << 8 | 1)) {
    int32_t count = _WriteElementLine(context, format, 221, "DWDS");
    if (count < 0) return count;
    // The OUI and type are left out because the name already stands for them; the unknown vendor
    // branch dumps the body from its start for the opposite reason.
    int32_t dump = _WriteBodyDump(context, body + 4, length - 4);
    return dump < 0 ? dump : count + dump;
  }
  const bool quickbind = vendor == (kVendorOUI_Second << 8 | 3);
  const bool wps = vendor == (kWiFiAllianceOUI << 8 | 4);
  if (quickbind || wps) {
    // The heading gets a line of its own, since each item below prints a line of its own.
    int32_t count = PrintFToContext(context, "%*s%3d %-*s\n", indent, "", 221, kElementNameWidth,
                                    quickbind ? "Quickbind" : "WPS");
    if (count < 0) return count;
    int32_t items = quickbind ? PrintFWriteQuickbindElements(context, format, body + 4, length - 4)
                              : PrintFWriteWPSElements(context, format, body + 4, length - 4);
    // A malformed item ends its own list but does not set stop, so the elements after this one are
    // still printed.
    return items < 0 ? items : count + items;
  }
  int32_t count = _WriteElementLine(context, format, 221, "<<UNKNOWN VENDOR>");
  if (count < 0) return count;
  int32_t dump = _WriteBodyDump(context, body, length);
  return dump < 0 ? dump : count + dump;
}

int32_t _WriteElement(PrintFContext* context, const PrintFFormat* format, const uint8_t* element, size_t remaining,
                      bool* stop) {
  const int id = element[0];
  const uint8_t* body = element + 2;
  const size_t length = element[1];
  if (id == 221) return _WriteVendorElement(context, format, element, remaining, stop);
  if (id == 0) {
    // The SSID has no terminating NUL; the precision is what keeps the read inside the element.
    return PrintFToContext(context, "%*s%3d %-*s '%.*s'\n", _Indent(format), "", id, kElementNameWidth, "SSID",
                           static_cast<int>(length), reinterpret_cast<const char*>(body));
  }
  const char* name = id == 1 ? "Supported Rates" : id == 3 ? "DS Parameter Set" : id == 50 ? "Extended Supported Rates"
                                                                                          : nullptr;
  int32_t count = _WriteElementLine(context, format, id, name ? name : "<<UNKNOWN>>");
  if (count < 0) return count;
  int32_t dump = _WriteBodyDump(context, body, length);
  if (dump < 0) return dump;
  count += dump;
  // The dump has already ended its line, so an element without a known name is followed by a blank
  // line.
  if (!name) {
    int32_t newline = PrintFWriteRaw(context, "\n", 1);
    if (newline < 0) return newline;
    count += newline;
  }
  return count;
}

// Items of a type and a length field each `fieldSize` bytes wide (1 or 2,
// big-endian), printed under a table of names.
struct ItemLayout {
  size_t fieldSize;
  // Both markers are formats for _Fail, each with a single dump conversion.
  const char* tooSmall;
  const char* badLength;
  // Must return a text for unknown types too, as the result is printed without a null test.
  const char* (*name)(unsigned type, bool* isText);
};

int32_t _WriteItems(PrintFContext* context, const PrintFFormat* format, const uint8_t* body, size_t length,
                    const ItemLayout& layout) {
  const int indent = _Indent(format) + 8;
  const size_t header = 2 * layout.fieldSize;
  int32_t count = 0;
  for (size_t offset = 0; offset < length;) {
    const uint8_t* item = body + offset;
    const size_t left = length - offset;
    int32_t step;
    // This test must precede the reads below, which take the type and length from the header.
    if (left < header) {
      step = _Fail(context, layout.tooSmall, item, left);
      return step < 0 ? step : count + step;
    }
    // With two-byte fields the bytes 10 08 00 02 give type 0x1008 and length 2; with one-byte
    // fields the header is just two bytes.
    const unsigned type = layout.fieldSize == 1 ? item[0] : (item[0] << 8 | item[1]);
    const size_t itemLength = layout.fieldSize == 1 ? item[1] : static_cast<size_t>(item[2] << 8 | item[3]);
    // Subtracting the header cannot wrap after the test above. With 5 bytes left and a two-byte
    // header, a length of 3 still fits and 4 is refused.
    if (itemLength > left - header) {
      step = _Fail(context, layout.badLength, item, left);
      // Printing a marker counts as success, so its length is added to the count; a negative
      // result comes from the output itself.
      return step < 0 ? step : count + step;
    }
    bool isText = false;
    const char* name = layout.name(type, &isText);
    const uint8_t* value = item + header;
    // Text is quoted and bounded by its length, since it carries no NUL. Other values are dumped,
    // with long ones indented at level 3.
    if (isText) {
      step = PrintFToContext(context, "%*s%-*s '%.*s'\n", indent, "", kItemNameWidth, name,
                             static_cast<int>(itemLength), reinterpret_cast<const char*>(value));
    } else {
      step = PrintFToContext(context, "%*s%-*s %3.2H", indent, "", kItemNameWidth, name, value,
                             static_cast<int>(itemLength), static_cast<int>(itemLength));
    }
    if (step < 0) return step;
    count += step;
    // The header is at least two bytes, so the loop moves on even when an item is empty.
    offset += header + itemLength;
  }
  return count;
}

const char* _QuickbindName(unsigned type, bool* isText) {
  static const char* const kNames[] = {"Name", "Model", "Flags", "OfferSubTypes", "OfferTXT", "SearchTypes",
                                       "AuthorizedMACs", "ConfigMethods"};
  *isText = type == 0 || type == 1 || type == 3 || type == 5;
  // The type comes straight from the data, so it is checked against the table's eight entries
  // before it is used as an index.
  return type < 8 ? kNames[type] : "<<UNKNOWN>>";
}

const char* _WPSName(unsigned type, bool* isText) {
  *isText = false;
  return type == 0x1008 ? "ConfigMethods" : "<<UNKNOWN>>";
}

}  // namespace

int32_t PrintFWriteQuickbindElements(PrintFContext* context, const PrintFFormat* format, const uint8_t* body,
                                     size_t length) {
  static const ItemLayout kLayout = {1, "### Quickbind IE too small for header:\n%2.1H\n",
                                     "### Quickbind IE bad length:\n%2.1H\n", _QuickbindName};
  return _WriteItems(context, format, body, length, kLayout);
}

int32_t PrintFWriteWPSElements(PrintFContext* context, const PrintFFormat* format, const uint8_t* body,
                               size_t length) {
  // Two-byte fields make a four-byte header here, against two bytes for the Quickbind items.
  static const ItemLayout kLayout = {2, "### WPS TLV too small for header:\n%2.1H\n",
                                     "### WPS TLV bad length:\n%2.1H\n", _WPSName};
  return _WriteItems(context, format, body, length, kLayout);
}

int32_t PrintFConvert_InfoElements(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint8_t* elements = va_arg(args->list, const uint8_t*);
  // The length is read as a size_t, unlike the int sizes of "%H"; passing an int here would not
  // match the type read.
  const size_t length = va_arg(args->list, size_t);
  // Null or empty input prints nothing, not even a marker.
  if (!elements || length == 0) return 0;
  int32_t count = 0;
  for (size_t offset = 0; offset < length;) {
    const uint8_t* element = elements + offset;
    const size_t left = length - offset;
    int32_t step;
    if (left < 2) {
      step = _Fail(context, "### bad IE header:\n%2.1H\n", element, left);
      return step < 0 ? step : count + step;
    }
    // The length byte may be read because at least two bytes are left. It may equal left - 2,
    // which is an element that ends exactly with the data.
    if (element[1] > left - 2) {
      step = _Fail(context, "### bad IE length:\n%2.1H\n", element, left);
      return step < 0 ? step : count + step;
    }
    bool stop = false;
    step = _WriteElement(context, format, element, left, &stop);
    if (step < 0) return step;
    count += step;
    // The failed vendor element has already dumped the rest of the data; going on would print
    // those bytes a second time.
    if (stop) break;
    // Steps over the ID, the length byte and the body: 00 03 61 62 63 moves the offset by 5.
    offset += 2 + element[1];
  }
  return count;
}

// Address conversions of the printf engine: "%.4a", "%.6a", "%.8a", "%.16a",
// "%#.4a" (a host-order word) and "%##a" (a socket address), and the IPv4
// and IPv6 texts they share.
#include "core/log/printf_printers.h"

#include "core/log/printf_internal.h"
#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"

#include <cstring>

#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace {

// Takes no format, so a field width given in the conversion has no effect on these messages.
int32_t _WriteRawText(PrintFContext* context, const char* text) { return PrintFWriteRaw(context, text, std::strlen(text)); }

int32_t _WriteHardwareAddress(PrintFContext* context, const PrintFFormat* format, const uint8_t* bytes,
                              size_t count) {
  // Three characters for each byte, two digits and a separator or the final terminator, so count
  // must not exceed 8.
  char work[3 * 8];
  HardwareAddressToCString(bytes, count, work);
  return PrintFWriteText(context, format, work, std::strlen(work));
}

int32_t _WriteSocketAddress(PrintFContext* context, const PrintFFormat* format, const void* address) {
  sa_family_t family;
  // The family is read first because it decides how many bytes may be read after it. Copying
  // avoids relying on the alignment of the caller's pointer.
  std::memcpy(&family, address, sizeof(family));
  char text[kPrintFIPv6TextSize];
  switch (family) {
    case AF_UNSPEC:
      return _WriteRawText(context, "<< AF_UNSPEC >>");
    case AF_INET: {
      sockaddr_in in;
      std::memcpy(&in, address, sizeof(in));
      // Socket addresses hold address and port in network order, while the text function expects
      // host order.
      PrintFIPv4ToText(ntohl(in.sin_addr.s_addr), ntohs(in.sin_port), text);
      return PrintFWriteText(context, format, text, std::strlen(text));
    }
    case AF_INET6: {
      sockaddr_in6 in6;
      std::memcpy(&in6, address, sizeof(in6));
      PrintFIPv6ToText(in6.sin6_addr.s6_addr, in6.sin6_scope_id, ntohs(in6.sin6_port), text);
      return PrintFWriteText(context, format, text, std::strlen(text));
    }
    case AF_PACKET: {
      sockaddr_ll link;
      std::memcpy(&link, address, sizeof(link));
      // The stated length can be larger than the 8 bytes the structure stores; a length of 20, for
      // example, is cut to 8 so that printing stays inside sll_addr.
      const int length = link.sll_halen > sizeof(link.sll_addr) ? static_cast<int>(sizeof(link.sll_addr)) : link.sll_halen;
      if (length == 6) return _WriteHardwareAddress(context, format, link.sll_addr, 6);
      return PrintFToContext(context, "<< AF_LINK %H >>", link.sll_addr, length, length);
    }
    default:
      return PrintFToContext(context, "<< ERROR: %%##a used with unknown family: %d >>", family);
  }
}

}  // namespace

char* PrintFIPv4ToText(uint32_t address, int port, char* buffer) { return IPv4AddressToCString(address, port, buffer); }

char* PrintFIPv6ToText(const uint8_t address[16], uint32_t scope, int port, char* buffer) {
  return IPv6AddressToCString(address, scope, port, -1, buffer);
}

int32_t PrintFConvert_Address(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  // The pointer is taken before any check, so even an error or a null address uses up its argument
  // and later conversions stay in step.
  const uint8_t* bytes = va_arg(args->list, const uint8_t*);
  if (!bytes) return PrintFWriteText(context, format, "<<NULL>>", 8);
  if (format->hashCount >= 2) return _WriteSocketAddress(context, format, bytes);
  // Without a precision the size is 0, which matches no address kind and ends in an error text.
  const uint64_t size = (format->flags & kPrintFFlag_PrecisionGiven) ? format->precision : 0;
  char text[kPrintFIPv6TextSize];
  if (format->hashCount == 1) {
    if (size != 4) return _WriteRawText(context, "<< ERROR: %#a used without mDNS support >>");
    uint32_t word;
    // With one "#" the four bytes are already a host-order word and are copied as they are.
    std::memcpy(&word, bytes, sizeof(word));
    PrintFIPv4ToText(word, 0, text);
    return PrintFWriteText(context, format, text, std::strlen(text));
  }
  switch (size) {
    case 4:
      // Without "#" the bytes are in network order and are put together by hand, so 1, 2, 3, 4
      // gives 0x01020304 on any machine.
      PrintFIPv4ToText(static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], 0, text);
      return PrintFWriteText(context, format, text, std::strlen(text));
    case 6:
    case 8:
      return _WriteHardwareAddress(context, format, bytes, static_cast<size_t>(size));
    case 16:
      PrintFIPv6ToText(bytes, 0, 0, text);
      return PrintFWriteText(context, format, text, std::strlen(text));
    default:
      return _WriteRawText(context,
                           "<< ERROR: Must specify address size (i.e. %.4a=IPv4, %.6a=Enet, %.8a=Fibre, %.16a=IPv6) >>");
  }
}

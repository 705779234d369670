#pragma once
// Settings functions of the device handle over plain values: codes as text,
// changed keys, address texts, problem lists, disk lists, default names, the
// country table and the dictionary form of an application URL. Pure
// functions without shared state; any thread may call.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Codes and keys.

// The four characters, most significant byte first; none when they are not UTF-8.
wb::Ref<wb::String> BSSettings_CreateStringFromCode(MXPPropertyCode code);
// The code of a text of exactly four bytes, else 0.
MXPPropertyCode BSSettings_GetCodeFromString(const wb::String* text);
// An array of the codes' texts from a list ended by 0. kMXPStatus_BadArgument
// for missing arguments, kMXPStatus_WrongSize when the list starts with 0,
// kMXPStatus_NoMemory when a text cannot be made.
MXPStatus BSSettings_CreateCodeArray(const MXPPropertyCode* codes, wb::Ref<wb::Array>* outArray);
// The keys of `a` whose value is missing from `b` or differs, in the order
// of `a`; none when there is no such key or either dictionary is missing.
wb::Ref<wb::Array> BSSettings_CopyChangedKeys(const wb::Dictionary* a, const wb::Dictionary* b);

// Addresses.

// Both texts are non-empty, both parse as six-byte hardware addresses (hex
// pairs separated by ':', '-' or ' ') and the six bytes are equal.
bool BSSettings_MACAddressStringsEqual(const wb::String* a, const wb::String* b);
bool BSSettings_IsValidMACAddress(const wb::String* text);
// The whole text is one address, without port or prefix (IPv6: nor scope).
bool BSSettings_IsValidIPv4Address(const wb::String* text);
bool BSSettings_IsValidIPv6Address(const wb::String* text);
// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d. kMXPStatus_BadArgument for no
// text, kMXPStatus_Malformed for text after the address, else the parser's
// status. A null `outAddress` only validates.
MXPStatus BSSettings_ParseIPv4Address(const wb::String* text, uint32_t* outAddress);
wb::Ref<wb::String> BSSettings_CopyIPv4String(uint32_t address);
// A new number: the value's 32 bits ANDed with the mask. kMXPStatus_BadArgument
// for missing arguments or mask 0, kMXPStatus_WrongSize for a value that is
// not a 32-bit integer (signed, or unsigned up to 0xFFFFFFFF).
MXPStatus BSSettings_MaskNumber(const wb::Value* value, uint32_t mask, wb::Ref<wb::Number>* outNumber);

// Problem lists: arrays of {"code" = four-character text}, the form of
// "sySt"."problems" and "syIg"."problems".

// Appends {"code" = code} unless present; kMXPStatus_MissingOrWrongType for
// a missing or immutable array or code 0.
MXPStatus BSProblems_Add(wb::Array* problems, MXPPropertyCode code);
// The first entry with the code, else -1; an entry whose code cannot be read
// ends the search.
int BSProblems_IndexOf(const wb::Array* problems, MXPPropertyCode code);
// Removes the first entry with the code; 0 also when there is none.
MXPStatus BSProblems_Remove(wb::Array* problems, MXPPropertyCode code);

// Disk lists: arrays of {"builtin", "locked", "info", "partitions" = [{"uuid",
// "deviceName", "name", "users", "size", "sizeUsed", "sizeFree", ...}]}.

// The first built-in disk's first partition's "users", "size", "sizeUsed"
// and "sizeFree"; each out may be null and all are written only on success.
// kMXPStatus_MissingOrWrongType for a missing or non-array argument,
// kMXPStatus_Absent for an empty array or no built-in disk, else the status
// of a lookup that failed.
MXPStatus BSSettings_GetBuiltinDiskUsage(const wb::Value* disks, int64_t* outUsers, int64_t* outSize,
                                         int64_t* outSizeUsed, int64_t* outSizeFree);
// The same partition's "uuid", "deviceName" and "name" (retained), with the
// same statuses; a missing entry leaves its out null.
MXPStatus BSSettings_CopyBuiltinDiskPartitionInfo(const wb::Value* disks, wb::ValuePtr* outUUID,
                                                  wb::ValuePtr* outDeviceName, wb::ValuePtr* outName);
// One entry per partition of every disk (built-in disks only when asked):
// {"info" = the disk's "info", "builtin", "locked" (false when absent), and
// every pair of the partition}. kMXPStatus_BadArgument for missing or
// non-array arguments, kMXPStatus_NotFound when the disks or the result are
// empty, kMXPStatus_NoMemory for a disk without "partitions" or "info".
MXPStatus BSSettings_CopyDiskPartitionList(const wb::Value* disks, bool includeBuiltin, wb::Ref<wb::Array>* outList);

// Names.

// "<product name> xxxxxx" from the last three bytes of the MAC address, cut
// to 63 bytes; false (and nothing written) for product 0 or a MAC text that
// is empty or does not parse.
bool BSSettings_FormatDefaultName(uint32_t productID, const wb::String* macText, std::string* outName);

// Countries.

struct BSCountry {
  char code2[3];
  char code3[4];
  int32_t region;
};
// The 163 rows in table order.
std::span<const BSCountry> BSSettings_CountryTable();
// The region of the last row whose 2-letter code equals the text's first
// two characters or whose 3-letter code equals its first three; 0 when none.
// A text shorter than a code never matches it.
int32_t BSSettings_LookupCountry(std::string_view code);

// URLs.

// {"scheme", "host" (texts, empty when absent), "baseStations" = [...]} from
// a URL whose query holds name=value pairs joined by '&': a pair named
// "address" starts a new base-station dictionary, any other is set on the
// last one (starting one when none exists). Values are percent-decoded (at
// most 255 bytes, no NUL byte, UTF-8) and stored as text; the walk stops
// quietly at an item without '='. kMXPStatus_BadArgument for a missing or
// empty URL or out; kMXPStatus_TooLarge, kMXPStatus_Malformed,
// kMXPStatus_Underrun or kMXPStatus_NotUTF8 for a value that cannot be
// decoded, which hands out nothing.
MXPStatus BSCreateDictionaryFromURL(std::string_view url, wb::Ref<wb::Dictionary>* outDictionary);

// Settings functions over a device handle: the default name, the shared
// disk's server name, and the time zone and region taken from the host. They
// read and write through the handle's value operations.
#include "device/bsref/bsref.h"

// "<product name> xxxxxx" from the device's current "syWV" and "raMA";
// false (nothing written) when either cannot be read or does not fit.
bool BSCopyDefaultName(BSRef ref, std::string* outName);
// The DNS host label of the device name, else of the default name: the
// server name under which the shared disk's password is kept. False when
// neither gives a label.
bool BSSettings_CopyDiskPasswordServerName(BSRef ref, const char* deviceName, std::string* outName);

// The host locale's country code ("US"), by default Qt's system locale;
// tests replace the source (null: the host's again). Empty without one.
using BSLocaleCountrySource = std::string (*)();
void BSSettings_SetLocaleCountrySource(BSLocaleCountrySource source);
std::string BSSettings_CopyLocaleCountryCode();

// With "RTCl" and no pending "bsTZ": the host's zone name becomes a pending
// "bsTZ". 0 without "RTCl" or with a pending change; kMXPStatus_NotFound
// when no name can be made; kMXPStatus_BadArgument for a missing handle.
MXPStatus BSSettings_SetTimeZoneFromSystem(BSRef ref);
// With no pending "syRe": the region of the host's locale as a pending
// "syRe"; when none of the device's regions fits, 0 with `fallBackToZero`,
// else kMXPStatus_NotFound. kMXPStatus_BadArgument for a missing handle.
MXPStatus BSSettings_SetRegionFromLocale(BSRef ref, bool fallBackToZero);
// The device's region for the host locale's country; -1 when none of the
// device's allowed regions fits; 0 without a locale or for a missing handle.
int32_t BSSettings_GetRegionFromLocale(BSRef ref);
// The country's table index, matched against the device's allowed "syRe"
// values: true with the matching allowed value in `outRegion`; false (the
// table index left there) without a match or allowed values.
bool BSSettings_GetRegionForCountry(BSRef ref, const char* countryCode, int32_t* outRegion);
// The allowed "syRe" value for a table index, walking `allowed` in order:
// 51 stands for index 1, 50 for index 0, any other value for itself. False
// without a match or at an element that is not an integer.
bool BSSettings_MatchAllowedRegion(const wb::Array* allowed, int32_t tableIndex,
                                   int32_t* outRegion);

// The display form of a validation problem: the property's four characters,
// '.', then the letter of a generic problem ("gErA" to "gErI" give A to I)
// or the problem's four characters: "raNm.A", "raKT.ktTS". The key of
// LocString_ValidationErrorText.
wb::Ref<wb::String> BSSettings_CreateProblemDisplayString(const BSPropertyProblem& pair);
// Validates one property: true when it has no problem; else false with the
// message of its first problem (the display form's text through
// LocString_ValidationErrorText). False for a missing handle or code 0.
bool BSSettings_CopyFirstProblemOfProperty(BSRef ref, MXPPropertyCode code, wb::Ref<wb::String>* outMessage);

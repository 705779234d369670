#pragma once
// Small text functions over QString used across the program: UTF-8 byte
// counts and prefixes, numeric ordering of IPv4 and IPv6 address texts,
// capitalisation of the first letter and a plain e-mail address check.
// Plain functions; any thread may call.
#include <QString>

// The length of the UTF-8 form in bytes.
qsizetype UTF8ByteCount(const QString& text);

// The longest prefix whose UTF-8 form has at most `byteCount` bytes and that
// does not split a character.
QString prefixStringWithByteCount(const QString& text, size_t byteCount);

// Numeric order when both texts are IPv4 addresses and neither is 0.0.0.0
// (first octet most significant), else ordinary string order: -1, 0 or 1.
int IPv4StringCompare(const QString& a, const QString& b);

// Numeric order of the 16 bytes when both texts are IPv6 addresses, else
// ordinary string order: -1, 0 or 1.
int IPv6StringCompare(const QString& a, const QString& b);

// The text with its first character upper-cased (a null text stays null).
QString stringByCapitalizingFirstLetter(const QString& text);

// True when at least 2 characters follow the last '.', the text holds an '@'
// and at least one character stands between the first '@' and that '.'.
bool isValidEmailFormat(const QString& text);

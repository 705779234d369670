#pragma once
// The formatters the assistant's pages attach to their text fields, each
// limiting the characters and the length that can be typed. The settings
// document's formatters (document/formatters/) implement them and register
// at start-up; without a registration a field keeps no formatter, and a log
// line says so. Main thread only.
class QLineEdit;

enum class AssistantFieldFormatter {
  WBSystemNameFormatter,            // base station and accessory names, "syNm"
  WBRadioNameFormatter,             // Wi-Fi network names, "raNm"
  WBAudioNetworkNameFormatter,      // speaker names, "auNN"
  WBSimpleDevicePasswordFormatter,  // base station passwords, "syPW"
  WBWPAPasswordNotPSKFormatter,     // Wi-Fi passphrases
  WBPPPoEUsernameFormatter,         // "peUN"
  WBPPPoEPasswordFormatter,         // "pePW"
  WBPPPoEServiceNameFormatter,      // "peSN"
};

// Gives the field a new formatter of the kind, in place of one an earlier
// call gave it; false when the kind is not one it knows.
using AssistantFieldFormatterAttacher = bool (*)(QLineEdit* field, AssistantFieldFormatter kind);

// Registers the implementation (null removes it).
void AssistantFieldFormatters_SetAttacher(AssistantFieldFormatterAttacher attacher);
// The registered implementation's answer; false while none is registered.
bool AssistantFieldFormatters_Attach(QLineEdit* field, AssistantFieldFormatter kind);

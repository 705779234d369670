/*
 * Maps a status number to the text of its constant, for output that people read. It is a single
 * switch over the constants of host/status.h, with no state, so it can be called from any thread.
 */
#include "host/status.h"

// The result is a string literal: the caller must not free it, and it stays valid for the whole
// run. For example, -6722 gives "TimedOut". Test for nullptr before handing the result to a %s
// format or a std::string, and print the number instead.
const char* MXPStatus_Name(MXPStatus status) {
  switch (status) {
    case kMXPStatus_NoError: return "NoError";
    case kMXPStatus_DeviceTableRecord: return "DeviceTableRecord";
    // Some causes have both a device status and a separate one in the -6700 range, and their names
    // stay distinct so that a reader can tell them apart: -3 gives "DeviceNoMemory", while -6728
    // gives "NoMemory".
    case kMXPStatus_DeviceNoMemory: return "DeviceNoMemory";
    case kMXPStatus_MissingOrWrongType: return "MissingOrWrongType";
    case kMXPStatus_Absent: return "Absent";
    case kMXPStatus_DeviceChecksum: return "DeviceChecksum";
    case kMXPStatus_LoginExchangeRefused: return "LoginExchangeRefused";
    case kMXPStatus_UnknownPropertyType: return "UnknownPropertyType";
    case kMXPStatus_DHCPRangeReserved: return "DHCPRangeReserved";
    case kMXPStatus_SizeOutOfRange: return "SizeOutOfRange";
    case kMXPStatus_AuthRequired: return "AuthRequired";
    case kMXPStatus_NoDeviceModel: return "NoDeviceModel";
    case kMXPStatus_WrongProduct: return "WrongProduct";
    case kMXPStatus_NotUploadable: return "NotUploadable";
    case kMXPStatus_NoDHCPReservations: return "NoDHCPReservations";
    case kMXPStatus_BadDeviceText: return "BadDeviceText";
    case kMXPStatus_ConversionFailed: return "ConversionFailed";
    case kMXPStatus_OnMainThread: return "OnMainThread";
    case kMXPStatus_BadPath: return "BadPath";
    case kMXPStatus_BadArgument: return "BadArgument";
    case kMXPStatus_Busy: return "Busy";
    case kMXPStatus_OutOfRange: return "OutOfRange";
    case kMXPStatus_MissingKey: return "MissingKey";
    case kMXPStatus_UnsupportedVersion: return "UnsupportedVersion";
    case kMXPStatus_BadMagic: return "BadMagic";
    case kMXPStatus_UnsupportedFormat: return "UnsupportedFormat";
    case kMXPStatus_NotInitialized: return "NotInitialized";
    case kMXPStatus_AlreadyStarted: return "AlreadyStarted";
    case kMXPStatus_NotInUse: return "NotInUse";
    case kMXPStatus_InUse: return "InUse";
    case kMXPStatus_TimedOut: return "TimedOut";
    case kMXPStatus_Cancelled: return "Cancelled";
    case kMXPStatus_AlreadyStopped: return "AlreadyStopped";
    case kMXPStatus_NotFound: return "NotFound";
    case kMXPStatus_NoMemory: return "NoMemory";
    case kMXPStatus_DuplicateSeed: return "DuplicateSeed";
    case kMXPStatus_NotUTF8: return "NotUTF8";
    case kMXPStatus_ChecksumMismatch: return "ChecksumMismatch";
    case kMXPStatus_CommandHasNoValue: return "CommandHasNoValue";
    case kMXPStatus_Unsupported: return "Unsupported";
    case kMXPStatus_EmptyOrForbidden: return "EmptyOrForbidden";
    case kMXPStatus_UnusableValue: return "UnusableValue";
    case kMXPStatus_EditModeUnavailable: return "EditModeUnavailable";
    case kMXPStatus_BadReference: return "BadReference";
    case kMXPStatus_Malformed: return "Malformed";
    case kMXPStatus_WrongSize: return "WrongSize";
    case kMXPStatus_NotReady: return "NotReady";
    case kMXPStatus_BadCFLZMagic: return "BadCFLZMagic";
    case kMXPStatus_Underrun: return "Underrun";
    case kMXPStatus_TooLarge: return "TooLarge";
    case kMXPStatus_ConnectionFailed: return "ConnectionFailed";
    // This name appears when the status is printed where it arises; after it has been reported
    // upward as -16, the same failure reads "AuthRequired".
    case kMXPStatus_LoginFailed: return "LoginFailed";
    case kMXPStatus_CannotOpenFile: return "CannotOpenFile";
    case kMXPStatus_WrongKind: return "WrongKind";
    case kMXPStatus_SRPFailed: return "SRPFailed";
    case kMXPStatus_CountMismatch: return "CountMismatch";
    case kMXPStatus_SecureLoginUnavailable: return "SecureLoginUnavailable";
    case kMXPStatus_PromptCancelled: return "PromptCancelled";
    case kMXPStatus_AssistantHeld: return "AssistantHeld";
    case kMXPStatus_AssistantCancelled: return "AssistantCancelled";
    case kMXPStatus_SettingsChanged: return "SettingsChanged";
    case kMXPStatus_SettingsMustBeWritten: return "SettingsMustBeWritten";
    // MXPStatus is a plain int32_t and not an enum, so the compiler does not warn about a constant
    // without a case; such a value lands here. A new constant needs its own line above to get a
    // name, and its number must be unique, since two equal case labels do not compile.
    default: return nullptr;
  }
}

#pragma once
// MXPStatus: the one status type of the whole program. 0 is success; every
// error is negative and comes from one space. System error numbers (errno
// values, positive) pass through unchanged where a call reports one.
#include <cstdint>

using MXPStatus = int32_t;

inline constexpr MXPStatus kMXPStatus_NoError = 0;

// Small statuses that devices answer in reply headers and elements, and that
// the device model uses for its own causes.
inline constexpr MXPStatus kMXPStatus_DeviceTableRecord = -1;  // a device table record could not be converted
inline constexpr MXPStatus kMXPStatus_DeviceNoMemory = -3;     // out of memory; copy or allocation failed
inline constexpr MXPStatus kMXPStatus_MissingOrWrongType = -4;
inline constexpr MXPStatus kMXPStatus_Absent = -5;             // unknown property; absent or not applicable
inline constexpr MXPStatus kMXPStatus_DeviceChecksum = -6;
inline constexpr MXPStatus kMXPStatus_LoginExchangeRefused = -7;
inline constexpr MXPStatus kMXPStatus_UnknownPropertyType = -10;
inline constexpr MXPStatus kMXPStatus_DHCPRangeReserved = -13;
inline constexpr MXPStatus kMXPStatus_SizeOutOfRange = -15;    // device: size out of range; model: no default name
inline constexpr MXPStatus kMXPStatus_AuthRequired = -16;      // password needed or wrong; login exchange unknown
inline constexpr MXPStatus kMXPStatus_NoDeviceModel = -17;
inline constexpr MXPStatus kMXPStatus_WrongProduct = -19;
inline constexpr MXPStatus kMXPStatus_NotUploadable = -20;
inline constexpr MXPStatus kMXPStatus_NoDHCPReservations = -22;
inline constexpr MXPStatus kMXPStatus_BadDeviceText = -26;

inline constexpr MXPStatus kMXPStatus_ConversionFailed = -6700;  // a value, string or system conversion
inline constexpr MXPStatus kMXPStatus_OnMainThread = -6703;      // a blocking call made on the main thread
inline constexpr MXPStatus kMXPStatus_BadPath = -6704;           // missing or too long path
inline constexpr MXPStatus kMXPStatus_BadArgument = -6705;       // bad argument or bad handle
inline constexpr MXPStatus kMXPStatus_Busy = -6709;              // busy or wrong state
inline constexpr MXPStatus kMXPStatus_OutOfRange = -6710;
inline constexpr MXPStatus kMXPStatus_MissingKey = -6712;        // a reply lacks a required key
inline constexpr MXPStatus kMXPStatus_UnsupportedVersion = -6715;
inline constexpr MXPStatus kMXPStatus_BadMagic = -6716;          // bad magic, trailer or signature
inline constexpr MXPStatus kMXPStatus_UnsupportedFormat = -6717; // format, conversion or path syntax
inline constexpr MXPStatus kMXPStatus_NotInitialized = -6718;
inline constexpr MXPStatus kMXPStatus_AlreadyStarted = -6719;
inline constexpr MXPStatus kMXPStatus_NotInUse = -6720;
inline constexpr MXPStatus kMXPStatus_InUse = -6721;
inline constexpr MXPStatus kMXPStatus_TimedOut = -6722;
inline constexpr MXPStatus kMXPStatus_Cancelled = -6723;
inline constexpr MXPStatus kMXPStatus_AlreadyStopped = -6724;
inline constexpr MXPStatus kMXPStatus_NotFound = -6727;
inline constexpr MXPStatus kMXPStatus_NoMemory = -6728;
inline constexpr MXPStatus kMXPStatus_DuplicateSeed = -6730;  // a device still advertises the seed it had before a change
inline constexpr MXPStatus kMXPStatus_NotUTF8 = -6732;
inline constexpr MXPStatus kMXPStatus_ChecksumMismatch = -6733;
inline constexpr MXPStatus kMXPStatus_CommandHasNoValue = -6734;
inline constexpr MXPStatus kMXPStatus_Unsupported = -6735;
inline constexpr MXPStatus kMXPStatus_EmptyOrForbidden = -6736;  // a required part is empty, or a forbidden one present
inline constexpr MXPStatus kMXPStatus_UnusableValue = -6737;
inline constexpr MXPStatus kMXPStatus_EditModeUnavailable = -6739;  // the level cannot be edited now
inline constexpr MXPStatus kMXPStatus_BadReference = -6740;      // wrong tag
inline constexpr MXPStatus kMXPStatus_Malformed = -6742;         // malformed or missing element
inline constexpr MXPStatus kMXPStatus_WrongSize = -6743;
inline constexpr MXPStatus kMXPStatus_NotReady = -6745;
inline constexpr MXPStatus kMXPStatus_BadCFLZMagic = -6748;
inline constexpr MXPStatus kMXPStatus_Underrun = -6750;          // input ends too early
inline constexpr MXPStatus kMXPStatus_TooLarge = -6751;          // over a maximum size
inline constexpr MXPStatus kMXPStatus_ControllerClosing = -6752;  // a setup controller is closing (its settings delegates hear it)
inline constexpr MXPStatus kMXPStatus_ConnectionFailed = -6753;  // connection failed or closed; reads retry on it
inline constexpr MXPStatus kMXPStatus_LoginFailed = -6754;       // reported upward as kMXPStatus_AuthRequired
inline constexpr MXPStatus kMXPStatus_CannotOpenFile = -6755;
inline constexpr MXPStatus kMXPStatus_WrongKind = -6756;         // a value of the wrong kind
inline constexpr MXPStatus kMXPStatus_NotHandled = -6757;        // a question no interface shows, or a step the user skipped
inline constexpr MXPStatus kMXPStatus_SRPFailed = -6762;
inline constexpr MXPStatus kMXPStatus_CountMismatch = -6764;
inline constexpr MXPStatus kMXPStatus_SecureLoginUnavailable = -6768;
inline constexpr MXPStatus kMXPStatus_PromptCancelled = -6769;
inline constexpr MXPStatus kMXPStatus_AssistantHeld = -6770;     // held while the previous network is restored
inline constexpr MXPStatus kMXPStatus_AssistantCancelled = -6771;
inline constexpr MXPStatus kMXPStatus_SettingsChanged = -7790;   // settings changed and must be refreshed
inline constexpr MXPStatus kMXPStatus_SettingsMustBeWritten = -7791;  // a settings function changed settings that must be written now

// The constant's name without its prefix ("TimedOut"), or nullptr for a
// status that has no name here (system error numbers among them).
const char* MXPStatus_Name(MXPStatus status);

/*
 * Declares the functions that build the list of values a device setting may take. A builder reads
 * features and stored settings from the model, uses keyPath to tell which radio is meant, and
 * hands its list back through outValues. With includeAll set, the list can also take in values
 * that the current configuration rules out. Callers can go through PropertyInfo_CopyAllowedValues,
 * which finds the builder from the path, or call a builder directly, as the test does for text
 * lists and for a null out argument.
 */
#pragma once
// Allowed-values builders over the device model, bound by name in the
// builder table of device/properties/property_procedures.cpp. Each has the
// signature of PropertyAllowedValuesProc: -4 without an out argument, -22
// and no array when the setting has no values on this device, and no array
// after any other failure.
#include "device/properties/property_info.h"

// "raCh" and "bsRC": the channels of the path's radio.
MXPStatus AllowedValues_raCh(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// "raMu": the multicast rates of the path's radio mode.
MXPStatus AllowedValues_raMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);

// The other builders, one per name of the descriptor table (the rows each serves are in the table).
MXPStatus AllowedValues_SUFq(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_syWV(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// Lists the region numbers held in syLR and stops at the first entry without one, so entries 1, 4,
// none, 9 give {1, 4}. A model with no syLR gives {0}, while a syLR without a regions key fails
// with kMXPStatus_Absent.
MXPStatus AllowedValues_syRe(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_slvl(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_raPo(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_raSt(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_waCV(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// Bit 0 of hw01 decides the list: hw01 = 1 gives {16}, while hw01 = 2 has the bit clear and gives
// {16, 4}.
MXPStatus AllowedValues_waIn(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// Without the feature it needs, this returns 0 and leaves the caller's array as it was, and so
// does the 6cfg builder. Status 0 alone therefore does not mean that a new list was stored.
MXPStatus AllowedValues_waSD(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_6cfg(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_moID(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsCC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsTP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_moMP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_raAu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_leAc(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_raKT(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsP1(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsNP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsrT(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// The value 2 is offered with bsNM = 3 but not with bsNM = 1; 6 and 7 come in both cases.
MXPStatus AllowedValues_bsIC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsWM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsPC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsRM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsNM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsAT(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_pdMC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsGA(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsFM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bs6C(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsGS(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// Two other settings narrow this list: bsNM = 1 leaves {2} and bsIC = 2 leaves {1}. With
// includeAll, bsIC = 2 gives {0, 1}.
MXPStatus AllowedValues_bs6M(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// The elements are strings, unlike the numeric lists, so read them with asString. The plain list
// has 44 entries and includeAll gives a longer one.
MXPStatus AllowedValues_bsTZ(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_raMd(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
MXPStatus AllowedValues_bsSM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);

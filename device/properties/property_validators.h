#pragma once
// The validators of the descriptor rows, by family. Each follows the rules
// of property_validation.h: companion values at the key path's level,
// current (edited) values through the model's typed getters, a failing read
// ends the validator with its status, lengths in bytes of UTF-8 text.
#include "device/properties/property_info.h"

#include <string_view>
#include <vector>

// Names, passwords and services (property_validators_services.cpp).
MXPStatus Validate_syNm(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_syPW(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_syCt(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_syLo(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsNP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_auNN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_auNP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_fssp(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_wbHN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_wbAC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsWP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsWF(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsSW(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsWC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_slCl(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_slvl(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);

// Internet connection, LAN and DHCP (property_validators_network.cpp).
// Whether the WAN uses PPPoE: interface 16 with both bits 0x900 of "waCV"; no when a read fails.
bool BSIsWANPPPoE(BaseStation* model);
MXPStatus Validate_waCV(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waD1(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waD2(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waIP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waSM(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waRA(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waDC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_waDN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_dhBg(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_dhEn(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_dhLe(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_dhMg(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_dh95(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsGD(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_gnLe(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_gnMg(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_gn95(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_nDMZ(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pmTa(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsRM(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);

// Modem, dial-in, PPPoE and IPv6 (property_validators_modem.cpp).
// Whether the device has a modem: "hw01" at the key path's level reads and has bit 0 clear.
bool BSHasInternalModem(BaseStation* model, const char* keyPath);
// A telephone number or dial string: decimal digits and ( ) * , - . only
// (kMXPStatus_BadDeviceText at the first other character), shorter than 256
// bytes (else kMXPStatus_SizeOutOfRange); an empty text is 0.
MXPStatus BSCheckDialString(std::string_view text);
MXPStatus Validate_moPN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_moAP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_moUN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_moPW(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_moID(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsCC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_moMP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pdUN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pdPW(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pdAR(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pdID(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pdMC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_peSN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_peUN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_pePW(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_peID(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
// "6Wad" and "bs6A"; "6PDa" and "bs6P": each reports under the code validated.
MXPStatus Validate_6Wad(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_6Wgw(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_6Lad(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_6PDa(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_6Wte(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);

// Radios, wireless security and the guest network (property_validators_radios.cpp).
// Whether RADIUS authentication is in use at the key path's level: "raEA"
// with a WPA-family "raWM", else bit 0 of "raFl"; no when a read fails.
bool BSIsRADIUSInUse(BaseStation* model, const char* keyPath);
// "bsRN" and "bs5S" are validated by Validate_raNm, reported under "raNm".
MXPStatus Validate_raNm(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsSK(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsSM(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsRC(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raPo(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raSt(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raKT(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
// The peer list is not an array: kMXPStatus_WrongKind and no problem.
MXPStatus Validate_wdLs(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
// Reports under "bsWM", "bsSM" and "bs8M". The walk over all instances does
// not run it ("bsWM" is kept inside each radio without being a radio property).
MXPStatus Validate_bsWM(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raI1(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raI2(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsP1(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsP2(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raSe(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_raS2(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_mxTa(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsGN(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);
MXPStatus Validate_bsGP(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);

#pragma once
// The validators of the descriptor rows, by family. Each follows the rules
// of property_validation.h: companion values at the key path's level,
// current (edited) values through the model's typed getters, a failing read
// ends the validator with its status, lengths in bytes of UTF-8 text.
#include "device/properties/property_info.h"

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

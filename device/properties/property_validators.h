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

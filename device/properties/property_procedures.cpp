#include "device/properties/property_procedures.h"

#include "device/basestation/basestation_allowed_values.h"
#include "device/properties/property_validators.h"

namespace {

MXPStatus _PropertyValidate_AcceptsAll(BaseStation*, const char*, std::vector<BSPropertyProblem>*) {
  return kMXPStatus_NoError;
}

const PropertyValidatorEntry kValidators[] = {
    {kPropertyValidator_AcceptsAll, _PropertyValidate_AcceptsAll},
    // Names, passwords and services.
    {"Validate_syNm", Validate_syNm},
    {"Validate_syPW", Validate_syPW},
    {"Validate_syCt", Validate_syCt},
    {"Validate_syLo", Validate_syLo},
    {"Validate_bsNP", Validate_bsNP},
    {"Validate_auNN", Validate_auNN},
    {"Validate_auNP", Validate_auNP},
    {"Validate_fssp", Validate_fssp},
    {"Validate_wbHN", Validate_wbHN},
    {"Validate_wbAC", Validate_wbAC},
    {"Validate_bsWP", Validate_bsWP},
    {"Validate_bsWF", Validate_bsWF},
    {"Validate_bsSW", Validate_bsSW},
    {"Validate_bsWC", Validate_bsWC},
    {"Validate_slCl", Validate_slCl},
    {"Validate_slvl", Validate_slvl},
    // Internet connection, LAN and DHCP.
    {"Validate_waCV", Validate_waCV},
    {"Validate_waD1", Validate_waD1},
    {"Validate_waD2", Validate_waD2},
    {"Validate_waIP", Validate_waIP},
    {"Validate_waSM", Validate_waSM},
    {"Validate_waRA", Validate_waRA},
    {"Validate_waDC", Validate_waDC},
    {"Validate_waDN", Validate_waDN},
    {"Validate_dhBg", Validate_dhBg},
    {"Validate_dhEn", Validate_dhEn},
    {"Validate_dhLe", Validate_dhLe},
    {"Validate_dhMg", Validate_dhMg},
    {"Validate_dh95", Validate_dh95},
    {"Validate_bsGD", Validate_bsGD},
    {"Validate_gnLe", Validate_gnLe},
    {"Validate_gnMg", Validate_gnMg},
    {"Validate_gn95", Validate_gn95},
    {"Validate_nDMZ", Validate_nDMZ},
    {"Validate_pmTa", Validate_pmTa},
    {"Validate_bsRM", Validate_bsRM},
    // Modem, dial-in, PPPoE and IPv6.
    {"Validate_moPN", Validate_moPN},
    {"Validate_moAP", Validate_moAP},
    {"Validate_moUN", Validate_moUN},
    {"Validate_moPW", Validate_moPW},
    {"Validate_moID", Validate_moID},
    {"Validate_bsCC", Validate_bsCC},
    {"Validate_moMP", Validate_moMP},
    {"Validate_pdUN", Validate_pdUN},
    {"Validate_pdPW", Validate_pdPW},
    {"Validate_pdAR", Validate_pdAR},
    {"Validate_pdID", Validate_pdID},
    {"Validate_pdMC", Validate_pdMC},
    {"Validate_peSN", Validate_peSN},
    {"Validate_peUN", Validate_peUN},
    {"Validate_pePW", Validate_pePW},
    {"Validate_peID", Validate_peID},
    {"Validate_6Wad", Validate_6Wad},
    {"Validate_6Wgw", Validate_6Wgw},
    {"Validate_6Lad", Validate_6Lad},
    {"Validate_6PDa", Validate_6PDa},
    {"Validate_6Wte", Validate_6Wte},
};

const PropertyAllowedValuesEntry kAllowedValues[] = {
    {"AllowedValues_6cfg", AllowedValues_6cfg},
    {"AllowedValues_SUFq", AllowedValues_SUFq},
    {"AllowedValues_bs6C", AllowedValues_bs6C},
    {"AllowedValues_bs6M", AllowedValues_bs6M},
    {"AllowedValues_bsAT", AllowedValues_bsAT},
    {"AllowedValues_bsCC", AllowedValues_bsCC},
    {"AllowedValues_bsFM", AllowedValues_bsFM},
    {"AllowedValues_bsGA", AllowedValues_bsGA},
    {"AllowedValues_bsGS", AllowedValues_bsGS},
    {"AllowedValues_bsIC", AllowedValues_bsIC},
    {"AllowedValues_bsMu", AllowedValues_bsMu},
    {"AllowedValues_bsNM", AllowedValues_bsNM},
    {"AllowedValues_bsNP", AllowedValues_bsNP},
    {"AllowedValues_bsP1", AllowedValues_bsP1},
    {"AllowedValues_bsPC", AllowedValues_bsPC},
    {"AllowedValues_bsRM", AllowedValues_bsRM},
    {"AllowedValues_bsSM", AllowedValues_bsSM},
    {"AllowedValues_bsTP", AllowedValues_bsTP},
    {"AllowedValues_bsTZ", AllowedValues_bsTZ},
    {"AllowedValues_bsWM", AllowedValues_bsWM},
    {"AllowedValues_bsrT", AllowedValues_bsrT},
    {"AllowedValues_leAc", AllowedValues_leAc},
    {"AllowedValues_moID", AllowedValues_moID},
    {"AllowedValues_moMP", AllowedValues_moMP},
    {"AllowedValues_pdMC", AllowedValues_pdMC},
    {"AllowedValues_raAu", AllowedValues_raAu},
    {"AllowedValues_raCh", AllowedValues_raCh},
    {"AllowedValues_raKT", AllowedValues_raKT},
    {"AllowedValues_raMd", AllowedValues_raMd},
    {"AllowedValues_raMu", AllowedValues_raMu},
    {"AllowedValues_raPo", AllowedValues_raPo},
    {"AllowedValues_raSt", AllowedValues_raSt},
    {"AllowedValues_slvl", AllowedValues_slvl},
    {"AllowedValues_syRe", AllowedValues_syRe},
    {"AllowedValues_syWV", AllowedValues_syWV},
    {"AllowedValues_waCV", AllowedValues_waCV},
    {"AllowedValues_waIn", AllowedValues_waIn},
    {"AllowedValues_waSD", AllowedValues_waSD},
};

}  // namespace

std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries() { return kValidators; }

std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries() { return kAllowedValues; }

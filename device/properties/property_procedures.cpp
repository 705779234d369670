/*
 * Binds the procedure names used by the descriptor table to functions, so that the table itself
 * can hold plain text. One constant array serves validators and another the allowed-values
 * builders, and the two accessors at the end expose them as spans. Adding a procedure takes its
 * declaration from an included header and one entry here, under exactly the name the descriptor
 * row uses.
 */
#include "device/properties/property_procedures.h"

#include "device/basestation/basestation_allowed_values.h"
#include "device/properties/property_validators.h"

namespace {

// Touches none of its arguments, so it can be called with a null model and a null problem list.
MXPStatus _PropertyValidate_AcceptsAll(BaseStation*, const char*, std::vector<BSPropertyProblem>*) {
  return kMXPStatus_NoError;
}

// The entries are grouped by subject and not sorted, so a search must not rely on their order. The
// first takes its name from the shared constant, which keeps it equal to the name other code
// compares with. A function with a different signature does not compile here.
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
    // Radios, wireless security and the guest network.
    {"Validate_raNm", Validate_raNm},
    {"Validate_bsSK", Validate_bsSK},
    {"Validate_bsSM", Validate_bsSM},
    {"Validate_bsRC", Validate_bsRC},
    {"Validate_raPo", Validate_raPo},
    {"Validate_raSt", Validate_raSt},
    {"Validate_raKT", Validate_raKT},
    {"Validate_wdLs", Validate_wdLs},
    {"Validate_bsWM", Validate_bsWM},
    {"Validate_raI1", Validate_raI1},
    {"Validate_raI2", Validate_raI2},
    {"Validate_bsP1", Validate_bsP1},
    {"Validate_bsP2", Validate_bsP2},
    {"Validate_raSe", Validate_raSe},
    {"Validate_raS2", Validate_raS2},
    {"Validate_mxTa", Validate_mxTa},
    {"Validate_bsGN", Validate_bsGN},
    {"Validate_bsGP", Validate_bsGP},
};

// A builder named by any row must have an entry here, or the test that every builder name is bound
// fails. Rows can share an entry.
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

// The span takes its length from the array, so a new entry needs no count changed. The array has
// static storage, so the span and the names in it stay valid for the whole process.
std::span<const PropertyValidatorEntry> PropertyInfo_ValidatorEntries() { return kValidators; }

std::span<const PropertyAllowedValuesEntry> PropertyInfo_AllowedValuesEntries() { return kAllowedValues; }

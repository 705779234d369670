/*
 * Describes device and base station properties, each named by a four-character code, in one fixed
 * table, and answers lookups on it by code or by dotted key path. The first call to
 * PropertyInfoMap_Get builds a sorted index of pointers to the rows and turns the validator and
 * allowed-values names into procedures, stored by row position. The path queries and procedure
 * getters test a built flag and don't start the build themselves, so PropertyInfoMap_Get has to
 * run before they give useful answers. A path is cut down to its last component, packed into a
 * code and searched for in the index. Type queries then fall back to the MXP property table.
 */
#include "device/properties/property_info.h"

#include "device/basestation/basestation_log.h"
#include "device/mxp/mxp_property_table.h"
#include "device/properties/property_procedures.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The table in its fixed order. Columns: code, device code, value type, UI
// type, minimum, maximum, flags, input format, required feature, validator,
// allowed-values builder.
const PropertyInfo kPropertyInfoTable[] = {
    {MXPCode("fe01"), MXPCode("fe01"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("feat"), MXPCode("feat"), 11, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("PHYS"), MXPCode("PHYS"), 9, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("hw01"), MXPCode("hw01"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("raMA"), MXPCode("raMA"), 8, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("laMA"), MXPCode("laMA"), 8, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("waMA"), MXPCode("waMA"), 8, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syNm"), MXPCode("syNm"), 2, 1, 0, 63, 0x000, 2, 0, "Validate_syNm", nullptr},
    {MXPCode("syDN"), MXPCode("syDN"), 2, 1, 0, 63, 0x000, 13, 0, nullptr, nullptr},
    {MXPCode("syPW"), MXPCode("syPW"), 2, 2, 0, 32, 0x000, 4, 0, "Validate_syPW", nullptr},
    {MXPCode("syPR"), MXPCode("syPR"), 2, 0, 0, 32, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("syCt"), MXPCode("syCt"), 2, 1, 0, 64, 0x000, 2, 0, "Validate_syCt", nullptr},
    {MXPCode("syLo"), MXPCode("syLo"), 2, 1, 0, 128, 0x000, 2, 0, "Validate_syLo", nullptr},
    {MXPCode("sySt"), MXPCode("sySt"), 13, 13, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syIg"), MXPCode("syIg"), 13, 13, 0, 0, 0x000, 0, MXPCode("SySt"), nullptr, nullptr},
    {MXPCode("time"), MXPCode("time"), 5, 9, 0, 0, 0x000, 0, MXPCode("RTCl"), nullptr, nullptr},
    {MXPCode("timz"), MXPCode("timz"), 13, 13, 0, 0, 0x000, 0, MXPCode("RTCl"), nullptr, nullptr},
    {MXPCode("usrd"), MXPCode("usrd"), 13, 12, 0, 0, 0x000, 0, MXPCode("UsDb"), nullptr, nullptr},
    {MXPCode("wbEn"), MXPCode("wbEn"), 6, 8, 0, 1, 0x000, 0, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbHN"), MXPCode("wbHN"), 2, 1, 0, 0, 0x000, 12, MXPCode("wHLN"), "Validate_wbHN", nullptr},
    {MXPCode("wbHU"), MXPCode("wbHU"), 2, 1, 0, 0, 0x000, 2, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbHP"), MXPCode("wbHP"), 2, 2, 0, 0, 0x000, 2, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbRD"), MXPCode("wbRD"), 2, 1, 0, 0, 0x000, 12, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbRU"), MXPCode("wbRU"), 2, 1, 0, 0, 0x000, 2, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbRP"), MXPCode("wbRP"), 2, 2, 0, 0, 0x000, 2, MXPCode("wHLN"), nullptr, nullptr},
    {MXPCode("wbAC"), MXPCode("wbAC"), 6, 8, 0, 1, 0x000, 0, MXPCode("wHLN"), "Validate_wbAC", nullptr},
    {MXPCode("syVs"), MXPCode("syVs"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syVr"), MXPCode("syVr"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("srcv"), MXPCode("srcv"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("minS"), MXPCode("minS"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("SUEn"), MXPCode("SUEn"), 6, 8, 0, 1, 0x000, 0, MXPCode("ChUp"), nullptr, nullptr},
    {MXPCode("SUFq"), MXPCode("SUFq"), 5, 6, 0, 0xFFFFFFFF, 0x000, 5, MXPCode("ChUp"), nullptr, "AllowedValues_SUFq"},
    {MXPCode("SUSv"), MXPCode("SUSv"), 2, 0, 0, 0, 0x000, 4, MXPCode("ChUp"), nullptr, nullptr},
    {MXPCode("syUT"), MXPCode("syUT"), 5, 0, 0, 0xFFFFFFFF, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syFl"), MXPCode("syFl"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syWV"), MXPCode("syWV"), 5, 6, 0, 255, 0x001, 0, 0, nullptr, "AllowedValues_syWV"},
    {MXPCode("syAM"), MXPCode("syAM"), 2, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("sySN"), MXPCode("sySN"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("sySK"), MXPCode("sySK"), 5, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("syRe"), MXPCode("syRe"), 5, 6, 0, 0, 0x000, 0, MXPCode("802n"), nullptr, "AllowedValues_syRe"},
    {MXPCode("syLR"), MXPCode("syLR"), 13, 0, 0, 0, 0x001, 0, MXPCode("802n"), nullptr, nullptr},
    {MXPCode("syAR"), MXPCode("syAR"), 13, 0, 0, 0, 0x001, 0, MXPCode("802n"), nullptr, nullptr},
    {MXPCode("slCl"), MXPCode("slCl"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, MXPCode("SysL"), "Validate_slCl", nullptr},
    {MXPCode("slvl"), MXPCode("slvl"), 5, 6, 0, 7, 0x000, 0, MXPCode("SysL"), "Validate_slvl", "AllowedValues_slvl"},
    {MXPCode("raNm"), MXPCode("raNm"), 2, 1, 0, 32, 0x100, 2, 0, "Validate_raNm", nullptr},
    {MXPCode("raCl"), MXPCode("raCl"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raWM"), MXPCode("raWM"), 5, 0, 0, 5, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raEA"), MXPCode("raEA"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raWE"), MXPCode("raWE"), 1, 0, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raCr"), MXPCode("raCr"), 2, 0, 0, 64, 0x100, 0, 0, nullptr, nullptr},
    {MXPCode("raSk"), MXPCode("raSk"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raKT"), MXPCode("raKT"), 5, 10, 600, 0x23C345C4, 0x000, 5, 0, "Validate_raKT", "AllowedValues_raKT"},
    {MXPCode("rTSN"), MXPCode("rTSN"), 6, 8, 0, 1, 0x000, 0, MXPCode("TSN-"), nullptr, nullptr},
    {MXPCode("raRo"), MXPCode("raRo"), 6, 8, 0, 1, 0x000, 0, MXPCode("RaRo"), nullptr, nullptr},
    {MXPCode("raCA"), MXPCode("raCA"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raCh"), MXPCode("raCh"), 5, 0, 1, 14, 0x000, 0, 0, nullptr, "AllowedValues_raCh"},
    {MXPCode("raWC"), MXPCode("raWC"), 6, 8, 0, 1, 0x000, 0, MXPCode("WdCh"), nullptr, nullptr},
    {MXPCode("raDe"), MXPCode("raDe"), 5, 0, 1, 3, 0x000, 0, MXPCode("RadD"), kPropertyValidator_AcceptsAll, nullptr},
    {MXPCode("raMu"), MXPCode("raMu"), 5, 6, 1, 36, 0x000, 0, MXPCode("MCRt"), nullptr, "AllowedValues_raMu"},
    {MXPCode("raLC"), MXPCode("raLC"), 4, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("raLF"), MXPCode("raLF"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("raMO"), MXPCode("raMO"), 8, 0, 0, 0, 0x000, 10, MXPCode("OMAC"), nullptr, nullptr},
    {MXPCode("raDS"), MXPCode("raDS"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raNA"), MXPCode("raNA"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raWB"), MXPCode("raWB"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raMd"), MXPCode("raMd"), 4, 6, 1, 10, 0x000, 0, MXPCode("RaMS"), nullptr, "AllowedValues_raMd"},
    {MXPCode("raPo"), MXPCode("raPo"), 4, 6, 4, 100, 0x000, 0, MXPCode("TxPw"), "Validate_raPo", "AllowedValues_raPo"},
    {MXPCode("raPx"), MXPCode("raPx"), 4, 0, 4, 100, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raTr"), MXPCode("raTr"), 5, 0, 0x000F4240, 0x0337F980, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raSt"), MXPCode("raSt"), 5, 6, 0, 3, 0x000, 0, 0, "Validate_raSt", "AllowedValues_raSt"},
    {MXPCode("raSL"), MXPCode("raSL"), 13, 13, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("WiFi"), MXPCode("WiFi"), 13, 13, 0, 0, 0x000, 0, MXPCode("wiPL"), nullptr, nullptr},
    {MXPCode("waCV"), MXPCode("waCV"), 5, 6, 256, 0xFFFFFFFF, 0x000, 0, 0, "Validate_waCV", "AllowedValues_waCV"},
    {MXPCode("waIn"), MXPCode("waIn"), 5, 6, 4, 64, 0x000, 0, 0, nullptr, "AllowedValues_waIn"},
    {MXPCode("waD1"), MXPCode("waD1"), 7, 11, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_waD1", nullptr},
    {MXPCode("waD2"), MXPCode("waD2"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_waD2", nullptr},
    {MXPCode("waD3"), MXPCode("waD3"), 7, 0, 0, 0xFFFFFFFF, 0x000, 7, 0, nullptr, nullptr},
    {MXPCode("waC1"), MXPCode("waC1"), 7, 1, 0, 0xFFFFFFFF, 0x001, 7, 0, nullptr, nullptr},
    {MXPCode("waC2"), MXPCode("waC2"), 7, 1, 0, 0xFFFFFFFF, 0x001, 7, 0, nullptr, nullptr},
    {MXPCode("waC3"), MXPCode("waC3"), 7, 0, 0, 0xFFFFFFFF, 0x001, 7, 0, nullptr, nullptr},
    {MXPCode("waIP"), MXPCode("waIP"), 7, 1, 0, 0xFFFFFFFF, 0x000, 8, 0, "Validate_waIP", nullptr},
    {MXPCode("waSM"), MXPCode("waSM"), 7, 1, 0, 0xFFFFFF00, 0x000, 7, 0, "Validate_waSM", nullptr},
    {MXPCode("waRA"), MXPCode("waRA"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_waRA", nullptr},
    {MXPCode("waDC"), MXPCode("waDC"), 2, 1, 0, 63, 0x000, 2, 0, "Validate_waDC", nullptr},
    {MXPCode("waDS"), MXPCode("waDS"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("waMO"), MXPCode("waMO"), 8, 0, 0, 17, 0x000, 10, MXPCode("OMAC"), nullptr, nullptr},
    {MXPCode("waDN"), MXPCode("waDN"), 2, 1, 0, 256, 0x000, 12, 0, "Validate_waDN", nullptr},
    {MXPCode("waCD"), MXPCode("waCD"), 2, 1, 0, 256, 0x001, 12, 0, nullptr, nullptr},
    {MXPCode("waNM"), MXPCode("waNM"), 6, 8, 0, 1, 0x000, 0, MXPCode("NoMW"), nullptr, nullptr},
    {MXPCode("waSD"), MXPCode("waSD"), 5, 6, 0, 0, 0x000, 0, MXPCode("SDuW"), nullptr, "AllowedValues_waSD"},
    {MXPCode("waRO"), MXPCode("waRO"), 6, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("laIP"), MXPCode("laIP"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, 0, nullptr, nullptr},
    {MXPCode("laSM"), MXPCode("laSM"), 7, 1, 0, 0xFFFFFF00, 0x000, 7, 0, nullptr, nullptr},
    {MXPCode("6cfg"), MXPCode("6cfg"), 5, 6, 0, 0, 0x000, 0, MXPCode("ip6N"), nullptr, "AllowedValues_6cfg"},
    {MXPCode("6aut"), MXPCode("6aut"), 6, 8, 0, 1, 0x000, 0, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6Wad"), MXPCode("6Wad"), 12, 1, 0, 39, 0x000, 9, MXPCode("ip6N"), "Validate_6Wad", nullptr},
    {MXPCode("6Wfx"), MXPCode("6Wfx"), 5, 1, 0, 0, 0x000, 5, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6Wgw"), MXPCode("6Wgw"), 12, 1, 0, 39, 0x000, 9, MXPCode("ip6N"), "Validate_6Wgw", nullptr},
    {MXPCode("6Wte"), MXPCode("6Wte"), 7, 1, 0, 0, 0x000, 7, MXPCode("ip6N"), "Validate_6Wte", nullptr},
    {MXPCode("6Lfw"), MXPCode("6Lfw"), 6, 8, 0, 1, 0x000, 0, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6Lad"), MXPCode("6Lad"), 12, 1, 0, 39, 0x000, 9, MXPCode("ip6N"), "Validate_6Lad", nullptr},
    {MXPCode("6sfw"), MXPCode("6sfw"), 6, 8, 0, 1, 0x000, 0, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6pmp"), MXPCode("6pmp"), 6, 8, 0, 1, 0x000, 0, MXPCode("6pmp"), nullptr, nullptr},
    {MXPCode("6trd"), MXPCode("6trd"), 6, 8, 0, 1, 0x000, 0, MXPCode("6trd"), nullptr, nullptr},
    {MXPCode("6sec"), MXPCode("6sec"), 6, 8, 0, 1, 0x000, 0, MXPCode("6sec"), nullptr, nullptr},
    {MXPCode("6fwl"), MXPCode("6fwl"), 13, 12, 0, 0, 0x000, 0, MXPCode("ip6F"), nullptr, nullptr},
    {MXPCode("6NS1"), MXPCode("6NS1"), 12, 1, 0, 39, 0x000, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6NS2"), MXPCode("6NS2"), 12, 1, 0, 39, 0x000, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6NS3"), MXPCode("6NS3"), 12, 1, 0, 39, 0x000, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6dhs"), MXPCode("6dhs"), 6, 8, 0, 0, 0x000, 0, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6dso"), MXPCode("6dso"), 5, 0, 0, 0, 0x000, 0, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6PDa"), MXPCode("6PDa"), 12, 1, 0, 39, 0x000, 9, MXPCode("ip6N"), "Validate_6PDa", nullptr},
    {MXPCode("6PDl"), MXPCode("6PDl"), 5, 1, 0, 0, 0x000, 5, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6CWa"), MXPCode("6CWa"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6CWg"), MXPCode("6CWg"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6CWp"), MXPCode("6CWp"), 5, 1, 0, 0, 0x000, 5, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6CLa"), MXPCode("6CLa"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6NSa"), MXPCode("6NSa"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6NSb"), MXPCode("6NSb"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6NSc"), MXPCode("6NSc"), 12, 1, 0, 0, 0x001, 9, MXPCode("i6G2"), nullptr, nullptr},
    {MXPCode("6CPa"), MXPCode("6CPa"), 12, 1, 0, 0, 0x001, 9, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("6CPl"), MXPCode("6CPl"), 5, 1, 0, 0, 0x001, 5, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("moPN"), MXPCode("moPN"), 2, 1, 0, 32, 0x000, 6, 0, "Validate_moPN", nullptr},
    {MXPCode("moAP"), MXPCode("moAP"), 2, 1, 0, 32, 0x000, 6, 0, "Validate_moAP", nullptr},
    {MXPCode("moPD"), MXPCode("moPD"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("moUN"), MXPCode("moUN"), 2, 1, 0, 63, 0x000, 4, 0, "Validate_moUN", nullptr},
    {MXPCode("moPW"), MXPCode("moPW"), 2, 2, 0, 63, 0x000, 4, 0, "Validate_moPW", nullptr},
    {MXPCode("moID"), MXPCode("moID"), 5, 6, 0, 0xFFFFFFFF, 0x000, 0, 0, "Validate_moID", "AllowedValues_moID"},
    {MXPCode("moCC"), MXPCode("moCC"), 5, 0, 22, 47, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("moCI"), MXPCode("moCI"), 5, 0, 0, 0xFFFFFFFF, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("moDT"), MXPCode("moDT"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("moAD"), MXPCode("moAD"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("moVs"), MXPCode("moVs"), 2, 0, 0, 63, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("moMP"), MXPCode("moMP"), 5, 6, 1, 2, 0x000, 0, 0, "Validate_moMP", "AllowedValues_moMP"},
    {MXPCode("moMF"), MXPCode("moMF"), 5, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("pdFl"), MXPCode("pdFl"), 5, 0, 0, 1, 0x000, 0, MXPCode("ReDI"), nullptr, nullptr},
    {MXPCode("pdUN"), MXPCode("pdUN"), 2, 1, 0, 63, 0x000, 4, MXPCode("ReDI"), "Validate_pdUN", nullptr},
    {MXPCode("pdPW"), MXPCode("pdPW"), 2, 2, 0, 63, 0x000, 4, MXPCode("ReDI"), "Validate_pdPW", nullptr},
    {MXPCode("pdAR"), MXPCode("pdAR"), 5, 1, 0, 0xFFFFFFFF, 0x000, 5, MXPCode("ReDI"), "Validate_pdAR", nullptr},
    {MXPCode("pdID"), MXPCode("pdID"), 5, 6, 0, 0xFFFFFFFF, 0x000, 0, MXPCode("ReDI"), "Validate_pdID", "AllowedValues_moID"},
    {MXPCode("pdMC"), MXPCode("pdMC"), 5, 6, 0, 0xFFFFFFFF, 0x000, 0, MXPCode("ReDI"), "Validate_pdMC", "AllowedValues_pdMC"},
    {MXPCode("peSN"), MXPCode("peSN"), 2, 1, 0, 255, 0x000, 2, 0, "Validate_peSN", nullptr},
    {MXPCode("peUN"), MXPCode("peUN"), 2, 1, 0, 63, 0x000, 2, 0, "Validate_peUN", nullptr},
    {MXPCode("pePW"), MXPCode("pePW"), 2, 2, 0, 63, 0x000, 2, 0, "Validate_pePW", nullptr},
    {MXPCode("peSC"), MXPCode("peSC"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("peAC"), MXPCode("peAC"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("peID"), MXPCode("peID"), 5, 6, 0, 0xFFFFFF00, 0x000, 0, 0, "Validate_peID", "AllowedValues_moID"},
    {MXPCode("peAO"), MXPCode("peAO"), 6, 8, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("dhBg"), MXPCode("dhBg"), 7, 5, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_dhBg", nullptr},
    {MXPCode("dhEn"), MXPCode("dhEn"), 7, 5, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_dhEn", nullptr},
    {MXPCode("dhLe"), MXPCode("dhLe"), 5, 10, 0, 0xFFFFFFFF, 0x000, 5, 0, "Validate_dhLe", "AllowedValues_raKT"},
    {MXPCode("dhMg"), MXPCode("dhMg"), 2, 4, 0, 253, 0x000, 4, MXPCode("DMes"), "Validate_dhMg", nullptr},
    {MXPCode("dh95"), MXPCode("dh95"), 2, 1, 0, 255, 0x000, 0, MXPCode("dh95"), "Validate_dh95", nullptr},
    {MXPCode("DRes"), MXPCode("DRes"), 13, 12, 0, 0, 0x000, 0, MXPCode("DRes"), nullptr, nullptr},
    {MXPCode("dhSL"), MXPCode("dhSL"), 13, 13, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("gnBg"), MXPCode("gnBg"), 7, 5, 0, 0xFFFFFFFF, 0x000, 7, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("gnEn"), MXPCode("gnEn"), 7, 5, 0, 0xFFFFFFFF, 0x000, 7, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("gnLe"), MXPCode("gnLe"), 5, 10, 0, 0xFFFFFFFF, 0x000, 5, MXPCode("GstN"), "Validate_gnLe", nullptr},
    {MXPCode("gnMg"), MXPCode("gnMg"), 2, 4, 0, 253, 0x000, 4, MXPCode("GstN"), "Validate_gnMg", nullptr},
    {MXPCode("gn95"), MXPCode("gn95"), 2, 1, 0, 255, 0x000, 0, MXPCode("GstN"), "Validate_gn95", nullptr},
    {MXPCode("naFl"), MXPCode("naFl"), 5, 8, 0, 1, 0x000, 0, MXPCode("NPMP"), nullptr, nullptr},
    {MXPCode("naAF"), MXPCode("naAF"), 5, 8, 0, 1, 0x000, 0, MXPCode("NAOL"), nullptr, nullptr},
    {MXPCode("nDMZ"), MXPCode("nDMZ"), 7, 5, 0, 0xFFFFFFFF, 0x000, 7, MXPCode("NDeH"), "Validate_nDMZ", nullptr},
    {MXPCode("pmTa"), MXPCode("pmTa"), 9, 12, 0, 0, 0x000, 0, 0, "Validate_pmTa", nullptr},
    {MXPCode("fire"), MXPCode("fire"), 13, 12, 0, 0, 0x000, 0, MXPCode("FrWl"), nullptr, nullptr},
    {MXPCode("mxEn"), MXPCode("mxEn"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("mxTa"), MXPCode("mxTa"), 9, 12, 0, 0, 0x000, 0, 0, "Validate_mxTa", nullptr},
    {MXPCode("tACL"), MXPCode("tACL"), 13, 12, 0, 0, 0x000, 0, MXPCode("tACL"), nullptr, nullptr},
    {MXPCode("wdFl"), MXPCode("wdFl"), 5, 0, 0, 0, 0x000, 0, MXPCode("WDS-"), nullptr, nullptr},
    {MXPCode("wdLs"), MXPCode("wdLs"), 9, 12, 0, 0, 0x000, 0, MXPCode("WDS-"), "Validate_wdLs", nullptr},
    {MXPCode("dWDS"), MXPCode("dWDS"), 6, 8, 0, 1, 0x000, 0, MXPCode("DWDS"), nullptr, nullptr},
    {MXPCode("dwFl"), MXPCode("dwFl"), 5, 0, 0, 0, 0x000, 0, MXPCode("dwNC"), nullptr, nullptr},
    {MXPCode("raFl"), MXPCode("raFl"), 5, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raI1"), MXPCode("raI1"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_raI1", nullptr},
    {MXPCode("raAu"), MXPCode("raAu"), 5, 0, 0, 65535, 0x000, 0, 0, nullptr, "AllowedValues_raAu"},
    {MXPCode("raSe"), MXPCode("raSe"), 2, 2, 0, 64, 0x000, 4, 0, "Validate_raSe", nullptr},
    {MXPCode("raF2"), MXPCode("raF2"), 5, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("raI2"), MXPCode("raI2"), 7, 1, 0, 0xFFFFFFFF, 0x000, 7, 0, "Validate_raI2", nullptr},
    {MXPCode("raU2"), MXPCode("raU2"), 5, 0, 0, 65535, 0x000, 0, 0, nullptr, "AllowedValues_raAu"},
    {MXPCode("raS2"), MXPCode("raS2"), 2, 2, 0, 64, 0x000, 4, 0, "Validate_raS2", nullptr},
    {MXPCode("raCi"), MXPCode("raCi"), 6, 0, 0, 1, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("ntSV"), MXPCode("ntSV"), 2, 0, 0, 256, 0x000, 0, MXPCode("NTP-"), nullptr, nullptr},
    {MXPCode("snAF"), MXPCode("snAF"), 5, 0, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("snRW"), MXPCode("snRW"), 2, 0, 0, 255, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("snWW"), MXPCode("snWW"), 2, 0, 0, 255, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("snRL"), MXPCode("snRL"), 2, 0, 0, 255, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("snWL"), MXPCode("snWL"), 2, 0, 0, 255, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("snCS"), MXPCode("snCS"), 2, 1, 0, 255, 0x000, 4, MXPCode("snCS"), nullptr, nullptr},
    {MXPCode("usbF"), MXPCode("usbF"), 5, 0, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("prnI"), MXPCode("prnI"), 2, 3, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("prnR"), MXPCode("prnR"), 9, 13, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("prni"), MXPCode("prni"), 13, 13, 0, 0, 0x000, 0, MXPCode("prni"), nullptr, nullptr},
    {MXPCode("MaSt"), MXPCode("MaSt"), 13, 13, 0, 0, 0x001, 0, MXPCode("MSto"), nullptr, nullptr},
    {MXPCode("SMBw"), MXPCode("SMBw"), 2, 1, 0, 0, 0x000, 0, MXPCode("MSto"), nullptr, nullptr},
    {MXPCode("SMBs"), MXPCode("SMBs"), 2, 1, 0, 0, 0x000, 0, MXPCode("MSto"), nullptr, nullptr},
    {MXPCode("fssp"), MXPCode("fssp"), 2, 2, 0, 64, 0x000, 4, MXPCode("MSto"), "Validate_fssp", nullptr},
    {MXPCode("ctim"), MXPCode("ctim"), 5, 0, 0, 0xFFFFFFFF, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("lcVs"), MXPCode("lcVs"), 2, 0, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("lcmV"), MXPCode("lcmV"), 5, 0, 0, 0xFFFFFFFF, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("lcMV"), MXPCode("lcMV"), 5, 0, 0, 0xFFFFFFFF, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("LLnk"), MXPCode("LLnk"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("WLnk"), MXPCode("WLnk"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("evtL"), MXPCode("evtL"), 9, 12, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("isAC"), MXPCode("isAC"), 6, 3, 0, 1, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("maAl"), MXPCode("maAl"), 5, 0, 0, 0xFFFFFFFF, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("maPr"), MXPCode("maPr"), 5, 0, 0, 0xFFFFFFFF, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("leAc"), MXPCode("leAc"), 5, 6, 0, 3, 0x000, 0, MXPCode("LEDC"), nullptr, "AllowedValues_leAc"},
    {MXPCode("auPr"), MXPCode("auPr"), 6, 0, 0, 1, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("auJD"), MXPCode("auJD"), 5, 0, 0, 2, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("auNN"), MXPCode("auNN"), 2, 1, 0, 50, 0x000, 2, MXPCode("sOnc"), "Validate_auNN", nullptr},
    {MXPCode("auNP"), MXPCode("auNP"), 2, 2, 0, 32, 0x000, 2, MXPCode("sOnc"), "Validate_auNP", nullptr},
    {MXPCode("aWan"), MXPCode("aWan"), 6, 8, 0, 1, 0x000, 0, MXPCode("sOnc"), nullptr, nullptr},
    {MXPCode("auRR"), MXPCode("auRR"), 4, 8, 0, 0, 0x000, 0, MXPCode("sOnc"), nullptr, nullptr},
    {MXPCode("auHE"), MXPCode("auHE"), 6, 8, 0, 0, 0x001, 0, MXPCode("SC20"), nullptr, nullptr},
    {MXPCode("wsci"), MXPCode("wsci"), 13, 12, 0, 0, 0x001, 0, MXPCode("WSC-"), nullptr, nullptr},
    {MXPCode("seFl"), MXPCode("seFl"), 5, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("nMbr"), MXPCode("nMbr"), 13, 0, 0, 0, 0x000, 0, MXPCode("nMBR"), nullptr, nullptr},
    {MXPCode("trCo"), MXPCode("trCo"), 13, 0, 0, 0, 0x000, 0, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("IDNm"), MXPCode("IDNm"), 2, 1, 0, 27, 0x000, 15, MXPCode("IntD"), nullptr, nullptr},
    {MXPCode("deSt"), MXPCode("deSt"), 13, 0, 0, 0, 0x000, 0, MXPCode("EraI"), nullptr, nullptr},
    {MXPCode("daSt"), MXPCode("daSt"), 13, 0, 0, 0, 0x000, 0, MXPCode("ArcI"), nullptr, nullptr},
    {MXPCode("dmSt"), MXPCode("dmSt"), 13, 0, 0, 0, 0x000, 0, MXPCode("MgRt"), nullptr, nullptr},
    {MXPCode("raSR"), MXPCode("raSR"), 13, 0, 0, 0, 0x001, 0, 0, nullptr, nullptr},
    {MXPCode("Prof"), MXPCode("Prof"), 9, 0, 0, 0, 0x000, 0, 0, nullptr, nullptr},
    {MXPCode("TPSt"), MXPCode("TPSt"), 5, 0, 0, 0, 0x000, 0, MXPCode("TPSr"), nullptr, nullptr},
    {MXPCode("tpst"), MXPCode("tpst"), 13, 0, 0, 0, 0x000, 0, MXPCode("TPSr"), nullptr, nullptr},
    {MXPCode("RUdv"), MXPCode("RUdv"), 13, 0, 0, 0, 0x000, 0, MXPCode("FUSB"), nullptr, nullptr},
    {MXPCode("RUfl"), MXPCode("RUfl"), 5, 0, 0, 0, 0x000, 0, MXPCode("FUSB"), nullptr, nullptr},
    {MXPCode("DynS"), MXPCode("DynS"), 13, 0, 0, 0, 0x001, 0, MXPCode("nmUD"), nullptr, nullptr},
    {MXPCode("sttE"), MXPCode("sttE"), 6, 8, 0, 1, 0x000, 0, MXPCode("AnSt"), nullptr, nullptr},
    {MXPCode("stat"), MXPCode("stat"), 13, 0, 0, 0, 0x001, 0, MXPCode("AnSt"), nullptr, nullptr},
    {MXPCode("awce"), MXPCode("awce"), 6, 8, 0, 1, 0x000, 0, MXPCode("awic"), nullptr, nullptr},
    {MXPCode("wcgu"), MXPCode("wcgu"), 9, 0, 0, 0, 0x001, 0, MXPCode("awic"), nullptr, nullptr},
    {MXPCode("wcgs"), MXPCode("wcgs"), 9, 0, 0, 0, 0x001, 0, MXPCode("awic"), nullptr, nullptr},
    {MXPCode("IGMP"), MXPCode("IGMP"), 6, 8, 0, 1, 0x000, 0, MXPCode("IGMP"), nullptr, nullptr},
    {MXPCode("bsDP"), 0, 2, 2, 0, 32, 0x101, 2, 0, nullptr, nullptr},
    {MXPCode("bsPU"), 0, 6, 0, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsPP"), 0, 6, 0, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsSM"), 0, 5, 6, 0, 10, 0x100, 0, 0, "Validate_bsSM", "AllowedValues_bsSM"},
    {MXPCode("bsRC"), 0, 5, 6, 0, 1000, 0x100, 0, 0, "Validate_bsRC", "AllowedValues_raCh"},
    {MXPCode("bsrT"), 0, 5, 6, 0, 1, 0x100, 0, 0, nullptr, "AllowedValues_bsrT"},
    {MXPCode("bsAC"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("WDS-"), nullptr, nullptr},
    {MXPCode("bsIC"), 0, 5, 6, 0, 1, 0x100, 0, 0, nullptr, "AllowedValues_bsIC"},
    {MXPCode("bsUA"), 0, 6, 8, 0, 1, 0x100, 0, 0, nullptr, nullptr},
    {MXPCode("bsDI"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("ReDI"), nullptr, nullptr},
    {MXPCode("bsTP"), 0, 5, 6, 0, 2, 0x100, 0, 0, nullptr, "AllowedValues_bsTP"},
    {MXPCode("bsCC"), 0, 5, 6, 0, 37, 0x100, 0, 0, "Validate_bsCC", "AllowedValues_bsCC"},
    {MXPCode("bsSK"), 0, 2, 2, 0, 64, 0x100, 11, 0, "Validate_bsSK", nullptr},
    {MXPCode("bsRN"), 0, 2, 1, 0, 32, 0x100, 2, 0, "Validate_raNm", nullptr},
    {MXPCode("bsNP"), 0, 2, 7, 0, 255, 0x100, 12, 0, "Validate_bsNP", "AllowedValues_bsNP"},
    {MXPCode("bsP1"), 0, 2, 7, 0, 0x0001869F, 0x100, 5, 0, "Validate_bsP1", "AllowedValues_bsP1"},
    {MXPCode("bsP2"), 0, 2, 7, 0, 0x0001869F, 0x100, 5, 0, "Validate_bsP2", "AllowedValues_bsP1"},
    {MXPCode("bsWM"), 0, 5, 6, 0, 3, 0x100, 0, 0, "Validate_bsWM", "AllowedValues_bsWM"},
    {MXPCode("bsPC"), 0, 5, 6, 0, 2, 0x100, 0, 0, nullptr, "AllowedValues_bsPC"},
    {MXPCode("bsRM"), 0, 5, 6, 0, 3, 0x100, 0, 0, "Validate_bsRM", "AllowedValues_bsRM"},
    {MXPCode("bsSN"), 0, 6, 8, 0, 1, 0x100, 0, 0, nullptr, nullptr},
    {MXPCode("bsSW"), 0, 6, 8, 0, 1, 0x100, 0, 0, "Validate_bsSW", nullptr},
    {MXPCode("bsRP"), 0, 6, 8, 0, 1, 0x100, 0, 0, nullptr, nullptr},
    {MXPCode("bsWP"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("wHLN"), "Validate_bsWP", nullptr},
    {MXPCode("bsWC"), 0, 6, 8, 0, 1, 0x100, 0, 0, "Validate_bsWC", nullptr},
    {MXPCode("bsGK"), 0, 5, 1, 0, 0x0098967F, 0x100, 5, 0, nullptr, nullptr},
    {MXPCode("bsNM"), 0, 5, 6, 0, 10, 0x100, 0, 0, nullptr, "AllowedValues_bsNM"},
    {MXPCode("bsAT"), 0, 5, 6, 0, 2, 0x100, 0, 0, kPropertyValidator_AcceptsAll, "AllowedValues_bsAT"},
    {MXPCode("bsFS"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("DisF"), nullptr, nullptr},
    {MXPCode("bsRF"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("MSto"), nullptr, nullptr},
    {MXPCode("bsWF"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("wHLN"), "Validate_bsWF", nullptr},
    {MXPCode("bsGA"), 0, 5, 6, 0, 1, 0x100, 0, MXPCode("MSto"), nullptr, "AllowedValues_bsGA"},
    {MXPCode("bsFM"), 0, 5, 6, 0, 1, 0x100, 0, MXPCode("MSto"), nullptr, "AllowedValues_bsFM"},
    {MXPCode("bsTZ"), 0, 2, 6, 0, 0, 0x100, 0, MXPCode("RTCl"), nullptr, "AllowedValues_bsTZ"},
    {MXPCode("bsSS"), 0, 13, 13, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsDA"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("dwNC"), nullptr, nullptr},
    {MXPCode("bsIW"), 0, 6, 8, 0, 1, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsPS"), 0, 13, 13, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsGE"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("bsGN"), 0, 2, 1, 0, 32, 0x100, 2, MXPCode("GstN"), "Validate_bsGN", nullptr},
    {MXPCode("bsGS"), 0, 5, 6, 0, 7, 0x100, 0, MXPCode("GstN"), nullptr, "AllowedValues_bsGS"},
    {MXPCode("bsGP"), 0, 2, 2, 0, 64, 0x100, 4, MXPCode("GstN"), "Validate_bsGP", nullptr},
    {MXPCode("bsGD"), 0, 2, 13, 0, 15, 0x100, 5, MXPCode("GstN"), "Validate_bsGD", nullptr},
    {MXPCode("bsGC"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("bsPE"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("pSTA"), nullptr, nullptr},
    {MXPCode("bsUB"), 0, 5, 13, 0, 0xFFFFFFFF, 0x100, 0, MXPCode("bwSh"), nullptr, nullptr},
    {MXPCode("bsDB"), 0, 5, 13, 0, 0xFFFFFFFF, 0x100, 0, MXPCode("bwSh"), nullptr, nullptr},
    {MXPCode("bsBW"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("bwSh"), nullptr, nullptr},
    {MXPCode("bsGM"), 0, 5, 13, 0, 0, 0x100, 0, MXPCode("bwSh"), nullptr, nullptr},
    {MXPCode("bsMu"), 0, 5, 6, 1, 36, 0x100, 0, 0, kPropertyValidator_AcceptsAll, "AllowedValues_bsMu"},
    {MXPCode("bs8M"), 0, 5, 6, 0x00040001, 0x000A0007, 0x100, 0, 0, nullptr, "AllowedValues_raMd"},
    {MXPCode("bsUP"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("suPR"), nullptr, nullptr},
    {MXPCode("bs5N"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("sbDB"), nullptr, nullptr},
    {MXPCode("bs5S"), 0, 2, 1, 0, 32, 0x100, 2, MXPCode("sbDB"), "Validate_raNm", nullptr},
    {MXPCode("bsNV"), 0, 2, 3, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bs5M"), 0, 2, 3, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bs2M"), 0, 2, 3, 0, 0, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsAI"), 0, 2, 3, 0, 0, 0x101, 0, MXPCode("sbDB"), nullptr, nullptr},
    {MXPCode("bsAG"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("GstN"), nullptr, nullptr},
    {MXPCode("bsPF"), 0, 5, 0, 0, 12, 0x101, 0, 0, nullptr, nullptr},
    {MXPCode("bsUS"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("FUSB"), nullptr, nullptr},
    {MXPCode("bsWU"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("FUSB"), nullptr, nullptr},
    {MXPCode("bsBU"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("FUSB"), nullptr, nullptr},
    {MXPCode("bsEC"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("TPSr"), nullptr, nullptr},
    {MXPCode("bsEP"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("TPSr"), nullptr, nullptr},
    {MXPCode("bsDN"), 0, 2, 1, 0, 27, 0x100, 15, MXPCode("IntD"), nullptr, nullptr},
    {MXPCode("bsDS"), 0, 2, 13, 0, 64, 0x101, 0, MXPCode("IntD"), nullptr, nullptr},
    {MXPCode("bsCl"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("aclo"), nullptr, nullptr},
    {MXPCode("bsBT"), 0, 13, 13, 0, 0, 0x100, 0, MXPCode("nMBR"), nullptr, nullptr},
    {MXPCode("bs6C"), 0, 5, 6, 0, 2, 0x100, 0, MXPCode("ip6N"), nullptr, "AllowedValues_bs6C"},
    {MXPCode("bs6M"), 0, 5, 6, 0, 2, 0x100, 0, MXPCode("ip6N"), nullptr, "AllowedValues_bs6M"},
    {MXPCode("bs6S"), 0, 6, 8, 0, 1, 0x100, 0, MXPCode("i6NR"), nullptr, nullptr},
    {MXPCode("bsFE"), 0, 13, 12, 0, 0, 0x100, 0, MXPCode("FrWl"), nullptr, nullptr},
    {MXPCode("bs6A"), 0, 12, 1, 0, 81, 0x100, 9, MXPCode("ip6N"), "Validate_6Wad", nullptr},
    {MXPCode("bsCA"), 0, 12, 1, 0, 81, 0x101, 9, MXPCode("ip6N"), nullptr, nullptr},
    {MXPCode("bs6P"), 0, 12, 1, 0, 81, 0x100, 9, MXPCode("ip6N"), "Validate_6PDa", nullptr},
    {MXPCode("bsCP"), 0, 12, 1, 0, 81, 0x101, 9, MXPCode("ip6N"), nullptr, nullptr},
};

// This is a separate list, not a view of the table: it leaves out some rows, such as moVs, syAR
// and bsDS, and has its own order. For example, syVs comes before sySt here but after it in the
// table. Adding a table row therefore doesn't add its code here; that is a second, deliberate
// edit.
const MXPPropertyCode kDefaultPropertyCodes[] = {
    MXPCode("fe01"), MXPCode("feat"), MXPCode("PHYS"), MXPCode("hw01"), MXPCode("raMA"), MXPCode("laMA"), MXPCode("waMA"), MXPCode("syNm"),
    MXPCode("syDN"), MXPCode("syPW"), MXPCode("syPR"), MXPCode("syCt"), MXPCode("syLo"), MXPCode("syVs"), MXPCode("syVr"), MXPCode("srcv"),
    MXPCode("minS"), MXPCode("SUEn"), MXPCode("SUFq"), MXPCode("SUSv"), MXPCode("sySt"), MXPCode("syIg"), MXPCode("time"), MXPCode("timz"),
    MXPCode("usrd"), MXPCode("wbEn"), MXPCode("wbHN"), MXPCode("wbHU"), MXPCode("wbHP"), MXPCode("wbRD"), MXPCode("wbRU"), MXPCode("wbRP"),
    MXPCode("wbAC"), MXPCode("syUT"), MXPCode("syFl"), MXPCode("syWV"), MXPCode("syAM"), MXPCode("sySN"), MXPCode("sySK"), MXPCode("syRe"),
    MXPCode("syLR"), MXPCode("slCl"), MXPCode("slvl"), MXPCode("raNm"), MXPCode("raCl"), MXPCode("raWM"), MXPCode("raEA"), MXPCode("raWE"),
    MXPCode("raCr"), MXPCode("raSk"), MXPCode("raKT"), MXPCode("rTSN"), MXPCode("raRo"), MXPCode("raCA"), MXPCode("raCh"), MXPCode("raWC"),
    MXPCode("raDe"), MXPCode("raMu"), MXPCode("raLC"), MXPCode("raLF"), MXPCode("raMO"), MXPCode("raDS"), MXPCode("raNA"), MXPCode("raWB"),
    MXPCode("raMd"), MXPCode("raPo"), MXPCode("raPx"), MXPCode("raTr"), MXPCode("raSt"), MXPCode("raSL"), MXPCode("WiFi"), MXPCode("waCV"),
    MXPCode("waIn"), MXPCode("waD1"), MXPCode("waD2"), MXPCode("waD3"), MXPCode("waC1"), MXPCode("waC2"), MXPCode("waC3"), MXPCode("waIP"),
    MXPCode("waSM"), MXPCode("waRA"), MXPCode("waDC"), MXPCode("waDS"), MXPCode("waMO"), MXPCode("waDN"), MXPCode("waCD"), MXPCode("waNM"),
    MXPCode("waSD"), MXPCode("waRO"), MXPCode("laIP"), MXPCode("laSM"), MXPCode("6cfg"), MXPCode("6aut"), MXPCode("6Wad"), MXPCode("6Wfx"),
    MXPCode("6Wgw"), MXPCode("6Wte"), MXPCode("6Lfw"), MXPCode("6Lad"), MXPCode("6sfw"), MXPCode("6pmp"), MXPCode("6trd"), MXPCode("6sec"),
    MXPCode("6fwl"), MXPCode("6NS1"), MXPCode("6NS2"), MXPCode("6NS3"), MXPCode("6dhs"), MXPCode("6dso"), MXPCode("6PDa"), MXPCode("6PDl"),
    MXPCode("6CWa"), MXPCode("6CWg"), MXPCode("6CWp"), MXPCode("6CLa"), MXPCode("6NSa"), MXPCode("6NSb"), MXPCode("6NSc"), MXPCode("6CPa"),
    MXPCode("6CPl"), MXPCode("moPN"), MXPCode("moAP"), MXPCode("moPD"), MXPCode("moUN"), MXPCode("moPW"), MXPCode("moID"), MXPCode("moCC"),
    MXPCode("moCI"), MXPCode("moDT"), MXPCode("moAD"), MXPCode("moMP"), MXPCode("moMF"), MXPCode("pdFl"), MXPCode("pdUN"), MXPCode("pdPW"),
    MXPCode("pdAR"), MXPCode("pdID"), MXPCode("pdMC"), MXPCode("peSN"), MXPCode("peUN"), MXPCode("pePW"), MXPCode("peSC"), MXPCode("peAC"),
    MXPCode("peID"), MXPCode("peAO"), MXPCode("dhBg"), MXPCode("dhEn"), MXPCode("dhLe"), MXPCode("dhMg"), MXPCode("dh95"), MXPCode("DRes"),
    MXPCode("dhSL"), MXPCode("gnBg"), MXPCode("gnEn"), MXPCode("gnLe"), MXPCode("gnMg"), MXPCode("gn95"), MXPCode("naFl"), MXPCode("naAF"),
    MXPCode("nDMZ"), MXPCode("pmTa"), MXPCode("fire"), MXPCode("mxEn"), MXPCode("mxTa"), MXPCode("tACL"), MXPCode("wdFl"), MXPCode("wdLs"),
    MXPCode("dWDS"), MXPCode("dwFl"), MXPCode("raFl"), MXPCode("raI1"), MXPCode("raAu"), MXPCode("raSe"), MXPCode("raF2"), MXPCode("raI2"),
    MXPCode("raU2"), MXPCode("raS2"), MXPCode("raCi"), MXPCode("ntSV"), MXPCode("snAF"), MXPCode("snRW"), MXPCode("snWW"), MXPCode("snRL"),
    MXPCode("snWL"), MXPCode("snCS"), MXPCode("usbF"), MXPCode("prnI"), MXPCode("prnR"), MXPCode("prni"), MXPCode("MaSt"), MXPCode("SMBw"),
    MXPCode("SMBs"), MXPCode("fssp"), MXPCode("ctim"), MXPCode("lcVs"), MXPCode("lcmV"), MXPCode("lcMV"), MXPCode("LLnk"), MXPCode("WLnk"),
    MXPCode("evtL"), MXPCode("isAC"), MXPCode("maAl"), MXPCode("maPr"), MXPCode("leAc"), MXPCode("auPr"), MXPCode("auJD"), MXPCode("auNN"),
    MXPCode("auNP"), MXPCode("aWan"), MXPCode("auRR"), MXPCode("auHE"), MXPCode("wsci"), MXPCode("seFl"), MXPCode("nMbr"), MXPCode("trCo"),
    MXPCode("IDNm"), MXPCode("deSt"), MXPCode("daSt"), MXPCode("dmSt"), MXPCode("raSR"), MXPCode("Prof"), MXPCode("TPSt"), MXPCode("tpst"),
    MXPCode("DynS"), MXPCode("sttE"), MXPCode("stat"), MXPCode("awce"), MXPCode("wcgu"), MXPCode("wcgs"), MXPCode("IGMP"), MXPCode("bsDP"),
    MXPCode("bsPU"), MXPCode("bsPP"), MXPCode("bsSM"), MXPCode("bsRC"), MXPCode("bsrT"), MXPCode("bsAC"), MXPCode("bsIC"), MXPCode("bsUA"),
    MXPCode("bsDI"), MXPCode("bsTP"), MXPCode("bsCC"), MXPCode("bsSK"), MXPCode("bsRN"), MXPCode("bsNP"), MXPCode("bsP1"), MXPCode("bsP2"),
    MXPCode("bsWM"), MXPCode("bsPC"), MXPCode("bsRM"), MXPCode("bsSN"), MXPCode("bsSW"), MXPCode("bsRP"), MXPCode("bsWP"), MXPCode("bsWC"),
    MXPCode("bsGK"), MXPCode("bsNM"), MXPCode("bsAT"), MXPCode("bsFS"), MXPCode("bsRF"), MXPCode("bsWF"), MXPCode("bsGA"), MXPCode("bsFM"),
    MXPCode("bsTZ"), MXPCode("bsSS"), MXPCode("bsDA"), MXPCode("bsIW"), MXPCode("bsPS"), MXPCode("bsPE"), MXPCode("bsGE"), MXPCode("bsGN"),
    MXPCode("bsGS"), MXPCode("bsGP"), MXPCode("bsGD"), MXPCode("bsUB"), MXPCode("bsDB"), MXPCode("bsBW"), MXPCode("bsGM"), MXPCode("bsMu"),
    MXPCode("bs8M"), MXPCode("bsUP"), MXPCode("bs5N"), MXPCode("bs5S"), MXPCode("bsPF"), MXPCode("bsUS"), MXPCode("bsWU"), MXPCode("bsBU"),
    MXPCode("bsEC"), MXPCode("bsEP"), MXPCode("bsDN"), MXPCode("bsCl"), MXPCode("bsBT"), MXPCode("bs6C"), MXPCode("bs6M"), MXPCode("bs6S"),
    MXPCode("bsFE"), MXPCode("bs6A"), MXPCode("bsCA"), MXPCode("bs6P"), MXPCode("bsCP"),
};

// Taken from the table at compile time, so the arrays in ResolvedProcs grow with it when a row is
// added and each row position has a slot.
constexpr size_t kRowCount = sizeof(kPropertyInfoTable) / sizeof(kPropertyInfoTable[0]);

// Procedures resolved from the rows' names when the map is built, by row index.
struct ResolvedProcs {
  // Slot i belongs to row i of kPropertyInfoTable in table order, not to position i of the sorted
  // index. A null slot means the row names no validator, the name matched no entry, or the build
  // hasn't filled it yet.
  PropertyValidateProc validate[kRowCount];
  // Uses the same row positions as validate. Several slots may hold one procedure: moID, pdID and
  // peID all name AllowedValues_moID, so one lookup name serves three rows. A builder therefore
  // can't assume which property it is called for and is handed the key path.
  PropertyAllowedValuesProc copyAllowedValues[kRowCount];
};

// Set near the end of the build, after the rows are sorted, so a half-filled index is never
// reachable through it. It is null until then; readers reach it through PropertyInfoMap_Get, which
// makes sure the build has run.
PropertyInfoMap* gMap = nullptr;
// Static storage starts out zeroed, so each slot reads as null before the build. The slots are
// written inside the call_once body and not changed afterwards, which is why the getters read them
// without a lock.
ResolvedProcs gProcs;
// Makes concurrent first callers agree on one build: one thread runs it and the others wait until
// it has finished.
std::once_flag gBuildOnce;
// Needed beside the once_flag because a once_flag can't be asked whether it has fired. It lets
// queries find out if the index exists without triggering the build.
std::atomic<bool> gBuilt{false};

// One template serves both entry lists. The return type is whatever the entry's proc member is
// declared as, so validators and allowed-values builders each come back with their own procedure
// type, without a cast.
template <class Entry>
auto _Resolve(std::span<const Entry> entries, const char* name) -> decltype(entries[0].proc) {
  // Many rows have no validator or builder. This test also keeps a null pointer out of strcmp,
  // which requires two real strings.
  if (!name) return nullptr;
  // A linear scan is enough because it runs twice per row during the single build; later calls
  // read the stored result from gProcs.
  for (const auto& entry : entries) {
    // Compares the text, not the pointers, so the name in the row and the name in the entry may be
    // separate literals. The match is case-sensitive, and if two entries shared a name the first
    // would win.
    if (std::strcmp(entry.name, name) == 0) return entry.proc;
  }
  // An unmatched name gives the same null as a row without a name, and nothing is logged. When
  // adding a name to the table, add its entry to the matching list as well, or the row will behave
  // as if the column were empty.
  return nullptr;
}

// These two codes have no row in the table, so PropertyInfo_GetTypeInfo takes its fallback path
// for them. Listing a code here silences some of the warnings on that path but doesn't change the
// type that is returned.
bool _IsQuietlyUnknown(MXPPropertyCode code) { return code == MXPCode("raM2") || code == MXPCode("syDs"); }

}  // namespace

// Gives the rows in table order, and works before the index is built because it touches neither
// gMap nor gProcs. The span refers to static storage, so pointers to its elements stay valid and
// can be passed to PropertyInfo_GetValidator and PropertyInfo_GetAllowedValuesBuilder.
std::span<const PropertyInfo> PropertyInfoTable() { return kPropertyInfoTable; }

// Like PropertyInfoTable, this doesn't depend on the build. The span views the static array and
// copies nothing.
std::span<const MXPPropertyCode> PropertyInfo_DefaultPropertyCodes() { return kDefaultPropertyCodes; }

// Binary search over the sorted row pointers. It returns a pointer into kPropertyInfoTable, which
// the caller doesn't own, or null if no row has the code. A code of 0, which
// PropertyInfo_CodeFromPath returns for an unusable path, matches no row and so also gives null.
const PropertyInfo* PropertyInfoMap::find(MXPPropertyCode code) const {
  // The key must be compared as signed because the rows were sorted that way. It matters for path
  // text outside ASCII: a first byte of 0x80 or more makes the key negative, which places it
  // before the table's ASCII codes.
  const auto key = static_cast<int32_t>(code);
  // Finds the first row whose code is not less than the key. This comparison and the one used for
  // sorting in PropertyInfoMap_Get must stay the same; if just one changes, the search can miss
  // rows that exist.
  auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                             [](const PropertyInfo* row, int32_t k) { return static_cast<int32_t>(row->code) < k; });
  // The search stops at the next larger code when the wanted one is absent, so equality has to be
  // checked. For raM2 it stops at raMA, because the character 2 (0x32) sorts before A (0x41), and
  // the result is null. The end test comes first because there is no row to read there.
  return (it != m_rows.end() && (*it)->code == code) ? *it : nullptr;
}

// Builds the index and the resolved procedures on first use and returns the same object on each
// later call. Call it once during start-up, before the path queries: PropertyInfo_GetTypeInfo
// reports not initialized without it, and PropertyInfo_CopyAllowedValues yields no values.
const PropertyInfoMap& PropertyInfoMap_Get() {
  // If the body throws, for instance when memory runs out, call_once doesn't count it as done and
  // the next caller tries again. Nothing called in the body may call PropertyInfoMap_Get, because
  // entering the same once_flag again from inside would block.
  std::call_once(gBuildOnce, [] {
    // Not deleting it means that references and row pointers handed out remain usable while other
    // static objects are being destroyed at exit.
    auto* map = new PropertyInfoMap();  // lives for the whole process
    // The final size is known, so the vector allocates once instead of growing as the rows are
    // added.
    map->m_rows.reserve(kRowCount);
    // Runs in table order so that i is both the row's position and its slot in gProcs. Sorting has
    // to wait until after this loop.
    for (size_t i = 0; i < kRowCount; ++i) {
      // Takes the address of the row instead of a copy. The procedure getters later recover the
      // position by subtracting the start of the table, which works for pointers into the table
      // itself.
      const PropertyInfo* row = &kPropertyInfoTable[i];
      map->m_rows.push_back(row);
      // Resolving names here means that each later request costs an array read instead of a string
      // search. The entry lists must already be complete when the build runs, since names aren't
      // looked up again.
      gProcs.validate[i] = _Resolve(PropertyInfo_ValidatorEntries(), row->validatorName);
      // Goes through the other entry list, so a validator and a builder may have the same name
      // without being confused.
      gProcs.copyAllowedValues[i] = _Resolve(PropertyInfo_AllowedValuesEntries(), row->allowedValuesName);
      // bsCP is the table's last row, and the test comes after the row has been stored, so bsCP
      // itself is included. A row placed below it would be left out of the index and its procedure
      // slots would stay null, so new rows belong above bsCP.
      if (row->code == MXPCode("bsCP")) break;
    }
    // Ordered by the codes' signed value; the table holds no code twice.
    std::stable_sort(map->m_rows.begin(), map->m_rows.end(), [](const PropertyInfo* a, const PropertyInfo* b) {
      // For ASCII codes this is plain character order: digits, then capitals, then small letters,
      // so 6CPa comes before DRes and DRes before auNN. The sort moves pointers and leaves the
      // rows where they are, which keeps the positions used by gProcs correct.
      return static_cast<int32_t>(a->code) < static_cast<int32_t>(b->code);
    });
    // Published after the sort, so PropertyInfoMap_Get can't return an index that is still in
    // table order.
    gMap = map;
    // Must remain the last step. The release store pairs with the acquire load in
    // PropertyInfoMap_IsBuilt: a thread that reads true there also sees the finished index and the
    // filled gProcs. Moving it up would let a getter read slots that are still being written.
    gBuilt.store(true, std::memory_order_release);
  });
  // gMap is set by now, whether this thread ran the build or waited for it. call_once also makes
  // the other thread's writes visible here, so this read needs no atomic.
  return *gMap;
}

// Never starts or waits for the build; during a build on another thread it still answers false.
// Once it has returned true, the answer stays true, because nothing resets the flag.
bool PropertyInfoMap_IsBuilt() { return gBuilt.load(std::memory_order_acquire); }

// Returns the procedure without running it. Null can mean a null row, an index not yet built, or a
// row with no resolved validator, and callers can't tell these apart from the result.
PropertyValidateProc PropertyInfo_GetValidator(const PropertyInfo* row) {
  // Accepting a null row lets a caller pass the result of find straight in, without checking it
  // first. The built test guards the read of gProcs, which another thread may still be filling.
  if (!row || !PropertyInfoMap_IsBuilt()) return nullptr;
  // Pointer subtraction gives the row's position: the row for feat is the second in the table, so
  // it reads slot 1. The row must be an element of kPropertyInfoTable, such as find returns; a
  // copy of a row would give a meaningless index.
  return gProcs.validate[static_cast<size_t>(row - kPropertyInfoTable)];
}

// Follows the same rules as PropertyInfo_GetValidator, including the need for a pointer into the
// table itself. A null result is the normal case for properties that have no list of choices, such
// as syNm.
PropertyAllowedValuesProc PropertyInfo_GetAllowedValuesBuilder(const PropertyInfo* row) {
  // A null row arrives here from PropertyInfo_CopyAllowedValues whenever the path names no known
  // property, so this test is part of its normal flow.
  if (!row || !PropertyInfoMap_IsBuilt()) return nullptr;
  // The slot index comes from the table position, not from where the row sits in the sorted index.
  return gProcs.copyAllowedValues[static_cast<size_t>(row - kPropertyInfoTable)];
}

// Packs the last path component into a code, first character in the highest byte. Anything before
// the last dot is ignored, so any path ending in .raCh gives 0x72614368. A null path or a last
// component that isn't four bytes long gives 0.
MXPPropertyCode PropertyInfo_CodeFromPath(const char* keyPath) {
  if (!keyPath) return 0;
  // Searches from the end, since a path may contain several dots and the property code is the last
  // component.
  const char* dot = std::strrchr(keyPath, '.');
  // A path with no dot is taken to be a bare code. A path that ends in a dot leaves an empty
  // component, which the length test below rejects.
  const char* last = dot ? dot + 1 : keyPath;
  // Guarantees that the four reads below stay inside the string. It also makes 0 an unambiguous
  // failure value: four bytes counted by strlen are all non-zero, so an accepted component can't
  // pack to 0. The length is in bytes, so an accented UTF-8 character counts as more than one.
  if (std::strlen(last) != 4) return 0;
  // Plain char may be signed, and a byte of 0x80 or more would then widen to a negative number and
  // overwrite the higher bytes when combined. Reading the bytes as unsigned prevents that.
  const auto* p = reinterpret_cast<const uint8_t*>(last);
  // Each byte is widened to 32 bits before shifting, so the shift by 24 can't run into the sign
  // bit of an int. The byte order has to agree with MXPCode, because the results are compared with
  // the codes in the table.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Finds the row for the path's last component and hands the work to that row's builder. For
// example, a path ending in .dhLe uses the builder named AllowedValues_raKT. A success status
// doesn't promise a list: an unbuilt index, an unknown property and a row without a builder all
// return kMXPStatus_NoError with outValues left empty.
MXPStatus PropertyInfo_CopyAllowedValues(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                                         bool includeAll) {
  // This is the one argument checked with an error status. A null key path is tolerated by the
  // lookup, which then finds no row.
  if (!outValues) return kMXPStatus_MissingOrWrongType;
  // Cleared before any other return, so a caller that reuses the same variable doesn't mistake the
  // previous property's values for this one's.
  outValues->reset();
  // An unbuilt index counts as having no values to offer, unlike in PropertyInfo_GetTypeInfo,
  // which returns an error status. The check also means that the PropertyInfoMap_Get call below
  // finds the index ready and doesn't build it.
  if (!PropertyInfoMap_IsBuilt()) return kMXPStatus_NoError;
  // No separate test for an unusable path is needed: code 0 gives a null row, and the builder
  // lookup turns a null row into a null builder.
  const PropertyInfo* row = PropertyInfoMap_Get().find(PropertyInfo_CodeFromPath(keyPath));
  PropertyAllowedValuesProc builder = PropertyInfo_GetAllowedValuesBuilder(row);
  // The full key path is passed on, not just the code, because one builder may serve several
  // properties. The builder's status is returned as it is, so a failure there reaches the caller.
  return builder ? builder(model, keyPath, outValues, includeAll) : kMXPStatus_NoError;
}

// Looks for the type in three places: this table, then the MXP property table, then a default of
// custom. A path ending in .raKT gives type 5 and UI type 10 from its row. Both output pointers
// must be valid, since they are written without a null check.
MXPStatus PropertyInfo_GetTypeInfo(const char* keyPath, uint32_t* outType, uint32_t* outUIType) {
  // Returns before either output is written, so the caller must look at the status before using
  // them.
  if (!PropertyInfoMap_IsBuilt()) return kMXPStatus_NotInitialized;
  // Code 0 stands for a last component that can't be a property code, and it is handled first so
  // that it never reaches the two table lookups.
  const MXPPropertyCode code = PropertyInfo_CodeFromPath(keyPath);
  *outUIType = 0;
  // A component of another length, such as a longer name, isn't an error here: the property is
  // reported as custom with UI type 0.
  if (code == 0) {
    *outType = kMXPPropertyType_Custom;
    // The status is success, so this warning is the one sign that the type was assumed and not
    // found.
    WB_LOG(basestation_core, kLogLevelWarning, "Property in path: %s ***ASSUMED*** to be kMXPPropertyTypeCustom\n",
           keyPath);
    // Callers that need to tell an assumed type from a known one can't do it from this status.
    return kMXPStatus_NoError;
  }
  // A row in this table wins over the MXP table, and it is the one source that supplies a UI type.
  // In the fallbacks below, outUIType keeps the 0 set earlier.
  if (const PropertyInfo* row = PropertyInfoMap_Get().find(code)) {
    *outType = row->valueType;
    *outUIType = row->uiType;
    // Returning here means that a code with a row costs no second lookup and logs nothing.
    return kMXPStatus_NoError;
  }
  // Kept in a variable because it is needed twice: once for the message below and once if the MXP
  // table knows the code.
  const bool quiet = _IsQuietlyUnknown(code);
  // Logged before the second lookup, so the follow-up messages that begin with dots read as a
  // continuation of this one.
  if (!quiet) WB_LOG(basestation_core, kLogLevelWarning, "Property in path: %s NOT in _propertyMap\n", keyPath);
  // Filled in by the lookup and read just on success; its contents aren't used for any other
  // status.
  MXPPropertyInfo protocolRow;
  MXPStatus status = MXPPropertyInfo_Lookup(code, &protocolRow);
  // The MXP table gives a value type but no UI type is taken from it, so outUIType stays 0 on this
  // path.
  if (status == kMXPStatus_NoError) {
    *outType = protocolRow.type;
    // Pairs with the first message: when that one was suppressed, this continuation would make no
    // sense on its own.
    if (!quiet) {
      WB_LOG(basestation_core, kLogLevelWarning, "...but found it in MXP Property Map, type: %d\n",
             static_cast<int>(protocolRow.type));
    }
    // The code is known to the protocol table, so the caller gets an ordinary success even though
    // this table has no row for it.
    return kMXPStatus_NoError;
  }
  // Absent is singled out from other failures: the lookup worked and the code simply isn't there,
  // so a default type is a fair answer.
  if (status == kMXPStatus_Absent) {
    *outType = kMXPPropertyType_Custom;
    // This message isn't subject to the quiet test, so it is also logged for raM2 and syDs if the
    // MXP table doesn't have them.
    WB_LOG(basestation_core, kLogLevelWarning,
           "...and not found in MXP Property Map... so ***ASSUMED*** to be type: kMXPPropertyTypeCustom\n");
    // The absent status is turned into success here, so callers don't see kMXPStatus_Absent from
    // this function.
    return kMXPStatus_NoError;
  }
  // Any other lookup failure goes to the caller unchanged. In this case outType hasn't been
  // written, while outUIType is already 0, so the type must not be read after an error.
  return status;
}

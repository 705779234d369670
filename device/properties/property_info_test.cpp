/*
 * Pins down the descriptor table, the default code list, the code-to-row map and the lookups by
 * key path. The expected counts and code sets are written out here, so adding, removing or
 * retyping a row usually means changing a number or a set as well. Tests whose lookups need the
 * map call PropertyInfoMap_Get first, because type queries fail until it is built. Code sets are
 * compared as text, so a failure shows readable codes.
 */
#include "device/properties/property_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The highest byte is the first character: 0x72614E6D gives "raNm". The braces list four chars, so
// the text has four characters even if one of them is zero.
std::string _Text(MXPPropertyCode code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

// The predicate is a plain function pointer, so a lambda passed here must not capture anything.
// The set makes the comparison independent of table order.
std::set<std::string> _CodesWhere(bool (*predicate)(const PropertyInfo&)) {
  std::set<std::string> codes;
  for (const auto& row : PropertyInfoTable()) {
    if (predicate(row)) codes.insert(_Text(row.code));
  }
  return codes;
}

TEST(PropertyInfoTable, MatchesWhatTheDescriptorTableStates) {
  const auto table = PropertyInfoTable();
  // This must stop the test on failure, since front() and back() below need a table with rows.
  ASSERT_EQ(table.size(), 312u);
  EXPECT_EQ(_Text(table.back().code), "bsCP");
  EXPECT_EQ(_Text(table.front().code), "fe01");
  std::set<MXPPropertyCode> codes, features;
  int derived = 0;
  for (const auto& row : table) {
    // The second member is false when the code was already in the set, so this fails on a
    // duplicate, which could not have its own entry in a map keyed by code.
    EXPECT_TRUE(codes.insert(row.code).second) << _Text(row.code);
    // isReadOnly and isDerived test a whole byte each, so a further bit in either byte would make
    // them true as well. Only the two defined flags and their combination pass.
    EXPECT_TRUE(row.flags == 0 || row.flags == 0x1 || row.flags == 0x100 || row.flags == 0x101) << _Text(row.code);
    EXPECT_LE(row.uiType, 13u);
    // Class 1 is not allowed. BSGetPropertyInputFormat subtracts 2 from the class to index its
    // table of fourteen entries.
    EXPECT_TRUE(row.inputFormat == 0 || (row.inputFormat >= 2 && row.inputFormat <= 15));
    if (row.requiredFeature) features.insert(row.requiredFeature);
    // Derived rows are counted by their zero device code, not by the flag. raNm and raCr carry the
    // flag but keep a device code, so they are not among the 77.
    if (row.deviceCode == 0) {
      ++derived;
      EXPECT_EQ(_Text(row.code).substr(0, 2), "bs");
      EXPECT_TRUE(row.isDerived()) << _Text(row.code);
    } else {
      EXPECT_EQ(row.deviceCode, row.code);
    }
    // The rule runs one way: a row with control kind 6 needs a builder, while rows of other kinds
    // may have one too.
    if (row.uiType == 6) { EXPECT_NE(row.allowedValuesName, nullptr) << _Text(row.code); }
  }
  EXPECT_EQ(derived, 77);
  EXPECT_EQ(features.size(), 63u);
  EXPECT_EQ(_CodesWhere([](const PropertyInfo& r) { return r.deviceCode != 0 && r.isDerived(); }),
            (std::set<std::string>{"raNm", "raCr"}));
  EXPECT_EQ(_CodesWhere([](const PropertyInfo& r) { return r.valueType == 1; }), (std::set<std::string>{"raWE"}));
  // These sets are complete for the kinds listed, so a new row of such a kind must be added here
  // too.
  const std::map<uint32_t, std::set<std::string>> rowsByUIType = {
      {4, {"dhMg", "gnMg"}},
      {5, {"dhBg", "dhEn", "gnBg", "gnEn", "nDMZ"}},
      {7, {"bsNP", "bsP1", "bsP2"}},
      {9, {"time"}},
      {10, {"raKT", "dhLe", "gnLe"}},
      {11, {"waD1"}},
      {12, {"usrd", "6fwl", "DRes", "pmTa", "fire", "mxTa", "tACL", "wdLs", "evtL", "wsci", "bsFE"}},
  };
  for (const auto& [uiType, expected] : rowsByUIType) {
    std::set<std::string> actual;
    for (const auto& row : table) {
      if (row.uiType == uiType) actual.insert(_Text(row.code));
    }
    EXPECT_EQ(actual, expected) << "UI type " << uiType;
  }
}

// The list is the table with eleven codes left out, a run of seven codes moved to just before
// sySt, and bsPE moved to just before bsGE. The counts agree: 312 rows less 11 give 301 codes.
TEST(PropertyInfoTable, DefaultPropertyCodesFollowTheTableWithItsThreeDifferences) {
  const auto list = PropertyInfo_DefaultPropertyCodes();
  ASSERT_EQ(list.size(), 301u);
  std::vector<std::string> codes;
  for (auto code : list) codes.push_back(_Text(code));
  EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 4),
            (std::vector<std::string>{"fe01", "feat", "PHYS", "hw01"}));
  EXPECT_EQ(std::vector<std::string>(codes.end() - 3, codes.end()), (std::vector<std::string>{"bsCA", "bs6P", "bsCP"}));
  // Gives the position in the list, or codes.size() for a code that is not there, which is how the
  // loop below recognises an absent one.
  auto at = [&](const char* code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  for (const char* absent : {"syAR", "moVs", "RUdv", "RUfl", "bsGC", "bsNV", "bs5M", "bs2M", "bsAI", "bsAG", "bsDS"}) {
    EXPECT_EQ(at(absent), static_cast<ptrdiff_t>(codes.size())) << absent;
  }
  EXPECT_EQ(at("SUSv") + 1, at("sySt"));
  // syVs opens the moved run and SUSv closes it, so they stand seven places and one place before
  // sySt.
  EXPECT_EQ(at("syVs") + 7, at("sySt"));
  EXPECT_EQ(at("bsPE") + 1, at("bsGE"));
  // Apart from those moves, the list keeps table order.
  const std::set<std::string> moved = {"syVs", "syVr", "srcv", "minS", "SUEn", "SUFq", "SUSv", "bsPE"};
  // Both vectors drop the moved codes, and tableOrder also drops rows the list leaves out. If they
  // are equal, the remaining codes stand in the same relative order as their rows.
  std::vector<std::string> rest, tableOrder;
  for (const auto& c : codes) {
    if (!moved.count(c)) rest.push_back(c);
  }
  for (const auto& row : PropertyInfoTable()) {
    std::string c = _Text(row.code);
    if (!moved.count(c) && at(c.c_str()) < static_cast<ptrdiff_t>(codes.size())) tableOrder.push_back(c);
  }
  EXPECT_EQ(rest, tableOrder);
}

TEST(PropertyInfoMap, IsBuiltOnceUnderConcurrentFirstUseAndOrderedByCode) {
  std::vector<const PropertyInfoMap*> seen(32, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the vector has its full size beforehand, so the
  // writes need no lock. The index is captured by value because the loop changes it while threads
  // run.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &PropertyInfoMap_Get(); });
  // Joining first makes the threads' writes visible here before they are compared.
  for (auto& t : threads) t.join();
  for (const auto* map : seen) EXPECT_EQ(map, seen[0]);
  ASSERT_TRUE(PropertyInfoMap_IsBuilt());
  const PropertyInfoMap& map = PropertyInfoMap_Get();
  ASSERT_EQ(map.size(), 312u);
  EXPECT_EQ(_Text(map.rows().front()->code), "6CLa");
  EXPECT_EQ(_Text(map.rows().back()->code), "wsci");
  // The comparison is signed, but ASCII codes have a top byte below 0x80, so unsigned order would
  // be the same. Digits sort before letters, which puts 6CLa first.
  EXPECT_TRUE(std::is_sorted(map.rows().begin(), map.rows().end(), [](const PropertyInfo* a, const PropertyInfo* b) {
    return static_cast<int32_t>(a->code) < static_cast<int32_t>(b->code);
  }));
  // Addresses are compared, so the map must point at the table's own rows; equal copies would
  // fail.
  for (const auto& row : PropertyInfoTable()) EXPECT_EQ(map.find(row.code), &row);
  EXPECT_EQ(map.find(MXPCode("raM2")), nullptr);
  EXPECT_EQ(map.find(0), nullptr);
}

TEST(PropertyInfoPaths, CodesAndTypeInformationOfKeyPaths) {
  // PropertyInfo_GetTypeInfo reports kMXPStatus_NotInitialized until the map exists, so this makes
  // the test work when run alone.
  PropertyInfoMap_Get();
  struct {
    const char* path;
    const char* code;  // nullptr: no code
    uint32_t type, uiType;
  } cases[] = {
      {"WiFi.radios.[0].raNm", "raNm", 2, 1},
      {"raNm", "raNm", 2, 1},
      {"syNm", "syNm", 2, 1},
      {"WiFi.radios.[0].", nullptr, 9, 0},
      {"abcde", nullptr, 9, 0},
      {"WiFi.radios.[0].raM2", "raM2", 8, 0},  // from the protocol's table
      {"zzzz", "zzzz", 9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // "WiFi.radios.[0]." ends in an empty component and "abcde" has five characters, so both give
    // 0. "zzzz" is a well-formed code without a row and keeps its code, yet ends with the same
    // fallback type 9.
    MXPPropertyCode code = PropertyInfo_CodeFromPath(c.path);
    EXPECT_EQ(code, c.code ? PropertyInfo_CodeFromPath(c.code) : 0u);
    // Neither starting value is an expected result, so an output left unwritten fails the checks
    // below.
    uint32_t type = 0, uiType = 99;
    ASSERT_EQ(PropertyInfo_GetTypeInfo(c.path, &type, &uiType), kMXPStatus_NoError);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(uiType, c.uiType);
  }
}

TEST(PropertyInfoAllowedValues, RowsWithoutABuilderGiveNoArray) {
  PropertyInfoMap_Get();
  // Starts with a real array, so the check after the first call shows that the reference was
  // cleared and not merely left alone.
  wb::Ref<wb::Array> values = wb::Array::create();
  // A null model will do because syNm has no builder that could use it.
  EXPECT_EQ(PropertyInfo_CopyAllowedValues(nullptr, "syNm", &values, false), kMXPStatus_NoError);
  EXPECT_FALSE(values);
  EXPECT_EQ(PropertyInfo_CopyAllowedValues(nullptr, "notacode", &values, false), kMXPStatus_NoError);
  EXPECT_EQ(PropertyInfo_CopyAllowedValues(nullptr, "syNm", nullptr, false), kMXPStatus_MissingOrWrongType);
}

// The procedures the table names; each must be provided by the module that
// implements it. Until then a row's procedure resolves to none.
TEST(PropertyInfoProcedures, NamesTheTableUses) {
  // This test pins the names only. Apart from AcceptsAll, it does not ask whether a validator name
  // resolves to a procedure.
  const std::set<std::string> expectedValidators = {
      "Validate_6Lad", "Validate_6PDa", "Validate_6Wad", "Validate_6Wgw", "Validate_6Wte", "Validate_auNN",
      "Validate_auNP", "Validate_bsCC", "Validate_bsGD", "Validate_bsGN", "Validate_bsGP", "Validate_bsNP",
      "Validate_bsP1", "Validate_bsP2", "Validate_bsRC", "Validate_bsRM", "Validate_bsSK", "Validate_bsSM",
      "Validate_bsSW", "Validate_bsWC", "Validate_bsWF", "Validate_bsWM", "Validate_bsWP", "Validate_dh95",
      "Validate_dhBg", "Validate_dhEn", "Validate_dhLe", "Validate_dhMg", "Validate_fssp", "Validate_gn95",
      "Validate_gnLe", "Validate_gnMg", "Validate_moAP", "Validate_moID", "Validate_moMP", "Validate_moPN",
      "Validate_moPW", "Validate_moUN", "Validate_mxTa", "Validate_nDMZ", "Validate_pdAR", "Validate_pdID",
      "Validate_pdMC", "Validate_pdPW", "Validate_pdUN", "Validate_peID", "Validate_pePW", "Validate_peSN",
      "Validate_peUN", "Validate_pmTa", "Validate_raI1", "Validate_raI2", "Validate_raKT", "Validate_raNm",
      "Validate_raPo", "Validate_raS2", "Validate_raSe", "Validate_raSt", "Validate_slCl", "Validate_slvl",
      "Validate_syCt", "Validate_syLo", "Validate_syNm", "Validate_syPW", "Validate_waCV", "Validate_waD1",
      "Validate_waD2", "Validate_waDC", "Validate_waDN", "Validate_waIP", "Validate_waRA", "Validate_waSM",
      "Validate_wbAC", "Validate_wbHN", "Validate_wdLs",
  };
  const std::set<std::string> expectedBuilders = {
      "AllowedValues_6cfg", "AllowedValues_SUFq", "AllowedValues_bs6C", "AllowedValues_bs6M",
      "AllowedValues_bsAT", "AllowedValues_bsCC", "AllowedValues_bsFM", "AllowedValues_bsGA",
      "AllowedValues_bsGS", "AllowedValues_bsIC", "AllowedValues_bsMu", "AllowedValues_bsNM",
      "AllowedValues_bsNP", "AllowedValues_bsP1", "AllowedValues_bsPC", "AllowedValues_bsRM",
      "AllowedValues_bsSM", "AllowedValues_bsTP", "AllowedValues_bsTZ", "AllowedValues_bsWM",
      "AllowedValues_bsrT", "AllowedValues_leAc", "AllowedValues_moID", "AllowedValues_moMP",
      "AllowedValues_pdMC", "AllowedValues_raAu", "AllowedValues_raCh", "AllowedValues_raKT",
      "AllowedValues_raMd", "AllowedValues_raMu", "AllowedValues_raPo", "AllowedValues_raSt",
      "AllowedValues_slvl", "AllowedValues_syRe", "AllowedValues_syWV", "AllowedValues_waCV",
      "AllowedValues_waIn", "AllowedValues_waSD",
  };
  PropertyInfoMap_Get();
  std::set<std::string> validators, builders;
  int acceptsAll = 0;
  for (const auto& row : PropertyInfoTable()) {
    // The null check comes first because a std::string must not be built from a null pointer. Text
    // is compared, since equal names need not share an address.
    if (row.validatorName && std::string(row.validatorName) == kPropertyValidator_AcceptsAll) {
      ++acceptsAll;
      EXPECT_NE(PropertyInfo_GetValidator(&row), nullptr);
      // Null arguments are fine here because this validator ignores all of them.
      EXPECT_EQ(PropertyInfo_GetValidator(&row)(nullptr, "x", nullptr), kMXPStatus_NoError);
    } else if (row.validatorName) {
      validators.insert(row.validatorName);
    }
    if (row.allowedValuesName) builders.insert(row.allowedValuesName);
  }
  EXPECT_EQ(acceptsAll, 3);
  EXPECT_EQ(validators, expectedValidators);
  EXPECT_EQ(builders, expectedBuilders);
}

}  // namespace

TEST(PropertyInfoAllowedValues, EveryBuilderNameIsBound) {
  PropertyInfoMap_Get();
  int rows = 0;
  for (const auto& row : PropertyInfoTable()) {
    if (!row.allowedValuesName) continue;
    ++rows;
    EXPECT_NE(PropertyInfo_GetAllowedValuesBuilder(&row), nullptr) << row.allowedValuesName;
  }
  // Counts rows, not names: 45 rows share 38 distinct builders, so some builders serve several
  // rows and must use the key path if they need to tell them apart.
  EXPECT_EQ(rows, 45);
}

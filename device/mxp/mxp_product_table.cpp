/*
 * Answers questions about products and problem codes from two constant tables searched from front
 * to back. Names and model texts come from the product table alone, with a fixed text for an ID
 * that has no row. Port count and family also start there, but an ID without a row is looked up in
 * the product's identity information. The tables hold no changing state, and the strings returned
 * are constants that the caller does not free.
 */
#include "device/mxp/mxp_product_table.h"

#include "core/platform/product_data_service.h"
#include "core/values/cf_typed_value.h"

namespace {

// A row with product ID 0 ends the table, and the loops below stop there, so that row must stay
// last and no real product can have ID 0.
struct MXPProductRow {
  uint32_t productID;
  uint32_t family;
  uint8_t ethernetPortCount;
  const char* name;
  const char* modelDescription;
  const char* modelTag;
};

constexpr const char kBaseStation[] = "Base Station";
constexpr const char kVaultbox[] = "Wavebox Vaultbox";

// Ends with the row of product ID 0.
constexpr MXPProductRow kMXPProductTable[] = {
    {1, 2, 2, kBaseStation, nullptr, nullptr},   {3, 3, 2, kBaseStation, nullptr, nullptr},
    {102, 4, 1, kBaseStation, nullptr, nullptr}, {104, 5, 4, kBaseStation, nullptr, nullptr},
    {105, 5, 4, kBaseStation, nullptr, nullptr}, {106, 6, 4, kVaultbox, nullptr, nullptr},
    {107, 4, 1, kBaseStation, nullptr, nullptr}, {108, 5, 4, kBaseStation, nullptr, nullptr},
    {109, 6, 4, kVaultbox, nullptr, nullptr},    {113, 6, 4, kVaultbox, nullptr, nullptr},
    {114, 5, 4, kBaseStation, nullptr, nullptr}, {115, 10, 2, kBaseStation, nullptr, nullptr},
    {116, 6, 4, kVaultbox, nullptr, nullptr},    {117, 5, 4, kBaseStation, nullptr, nullptr},
    {118, 12, 0, kBaseStation, nullptr, nullptr}, {119, 8, 4, kVaultbox, nullptr, nullptr},
    {120, 7, 4, kBaseStation, nullptr, nullptr}, {0, 0, 0, nullptr, nullptr, nullptr},
};

struct MXPProblemCodeRow {
  MXPPropertyCode code;
  bool ignorable;
};

constexpr MXPProblemCodeRow kMXPProblemCodeTable[] = {
    {MXPCode("waNL"), true},  {MXPCode("waNI"), true},  {MXPCode("raNN"), true},  {MXPCode("wdsP"), true},
    {MXPCode("ppNS"), true},  {MXPCode("ppBP"), true},  {MXPCode("rdNS"), true},  {MXPCode("usbp"), true},
    {MXPCode("fsck"), true},  {MXPCode("Ifsc"), true},  {MXPCode("fslo"), true},  {MXPCode("Ifsl"), true},
    {MXPCode("unsD"), true},  {MXPCode("waRj"), true},  {MXPCode("waRg"), true},  {MXPCode("ctim"), true},
    {MXPCode("DubN"), true},  {MXPCode("wbAu"), true},  {MXPCode("bsWD"), true},  {MXPCode("upAv"), true},
    {MXPCode("nDNS"), true},  {MXPCode("timz"), true},  {MXPCode("dNBR"), true},  {MXPCode("nmPW"), true},
    {MXPCode("6gdn"), true},  {MXPCode("6rdn"), true},  {MXPCode("6rEr"), true},  {MXPCode("unkn"), false},
    {MXPCode("wscJ"), false}, {MXPCode("oTMP"), false}, {MXPCode("mgrt"), false}, {MXPCode("mgEr"), false},
    {MXPCode("SSdF"), false}, {MXPCode("soft"), false}, {MXPCode("wiDM"), false}, {MXPCode("TaIP"), false},
    {MXPCode("raHN"), false}, {MXPCode("waSN"), true},  {MXPCode("waCF"), true},  {MXPCode("opNW"), true},
    {MXPCode("pubP"), true},  {MXPCode("anyP"), false},
};
// Adding or removing a problem code means changing this number as well.
static_assert(sizeof(kMXPProblemCodeTable) / sizeof(kMXPProblemCodeTable[0]) == 42);

const MXPProductRow* _MXPProduct_Find(uint32_t productID) {
  // 0 is the end mark and not a product, so it finds no row.
  if (productID == 0) return nullptr;
  for (const MXPProductRow* row = kMXPProductTable; row->productID != 0; ++row) {
    if (row->productID == productID) return row;
  }
  return nullptr;
}

const MXPProblemCodeRow* _MXPProblemCode_Find(MXPPropertyCode code) {
  for (const MXPProblemCodeRow& row : kMXPProblemCodeTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

const char* MXPProduct_GetName(uint32_t productID) {
  const MXPProductRow* row = _MXPProduct_Find(productID);
  // An unknown product gets the general name and not null: 106 gives "Wavebox Vaultbox", while 999
  // gives "Base Station".
  return row ? row->name : kBaseStation;
}

const char* MXPProduct_GetModelDescription(uint32_t productID) {
  const MXPProductRow* row = _MXPProduct_Find(productID);
  // The result can be null: the rows of the table hold no description, so a known product gives
  // null and only an unknown one gives the text. The model tag works the same way.
  return row ? row->modelDescription : "<unknown>";
}

const char* MXPProduct_GetModelTag(uint32_t productID) {
  const MXPProductRow* row = _MXPProduct_Find(productID);
  return row ? row->modelTag : "<unknown>";
}

// A "productEntry" integer of the product's cached identity information; 0
// without one. Callers keep the low bits their width holds.
static int64_t _MXPProduct_IdentityInteger(uint32_t productID, const char* key) {
  wb::Ref<wb::Dictionary> info = ProductDataService_CopyIdentityInfo(productID);
  int64_t value = 0;
  // The path is made from the two keys, for example productEntry.productFamily, and read as a
  // 64-bit integer. A missing dictionary and a failed read both give 0, so callers cannot tell
  // them from a stored 0.
  if (!info || CFDictionaryGetTypedValue(info.get(), &value, "%ks.%ks:int64", "productEntry", key) != 0) return 0;
  return value;
}

uint8_t MXPProduct_GetEthernetPortCount(uint32_t productID) {
  if (productID == 0) return 0;
  // A row settles the answer even when its count is 0, as for product 118; the identity
  // information is asked only when there is no row.
  if (const MXPProductRow* row = _MXPProduct_Find(productID)) return row->ethernetPortCount;
  // Only the low 8 bits remain, so a stored 260 would come back as 4.
  return static_cast<uint8_t>(_MXPProduct_IdentityInteger(productID, "ethernetPortCount"));
}

uint32_t MXPProduct_GetProductFamily(uint32_t productID) {
  if (productID == 0) return 0;
  if (const MXPProductRow* row = _MXPProduct_Find(productID)) return row->family;
  return static_cast<uint32_t>(_MXPProduct_IdentityInteger(productID, "productFamily"));
}

// Looks at the table alone. A product described only by identity information has a family and a
// port count but is not known here.
bool MXPProduct_IsKnownProductID(uint32_t productID) { return _MXPProduct_Find(productID) != nullptr; }

std::vector<uint32_t> MXPProduct_CopyTableProductIDs() {
  std::vector<uint32_t> ids;
  // Keeps the order of the table and leaves out the end row, which gives 17 IDs.
  for (const MXPProductRow* row = kMXPProductTable; row->productID != 0; ++row) ids.push_back(row->productID);
  return ids;
}

bool MXPProblemCode_IsIgnorable(MXPPropertyCode code) {
  const MXPProblemCodeRow* row = _MXPProblemCode_Find(code);
  // A code without a row is not ignorable, so a new kind of problem is not silently dropped. The
  // answer false thus covers both listed and unlisted codes, and MXPProblemCode_IsKnown tells them
  // apart.
  return row && row->ignorable;
}

bool MXPProblemCode_IsKnown(MXPPropertyCode code) { return _MXPProblemCode_Find(code) != nullptr; }

std::vector<MXPPropertyCode> MXPProblemCode_CopyTableCodes() {
  std::vector<MXPPropertyCode> codes;
  // Ignorable or not, each code is copied, in table order.
  for (const MXPProblemCodeRow& row : kMXPProblemCodeTable) codes.push_back(row.code);
  return codes;
}

/*
 * Tests the validation rules, the accepted address shapes and the copying of RADIUS records. The
 * first two are tables of cases run in a loop, so a new rule usually needs just another row.
 * ErrorsOf turns the error records into short strings that the validation table can compare
 * directly.
 */
#include "document/records/wb_radius_settings.h"

#include <gtest/gtest.h>

namespace {

// Gives one "error setting" string per record, such as "gErE raI1", in the order in which
// validation appended them.
std::vector<std::string> ErrorsOf(WBRadiusSettings& record) {
  std::vector<std::string> found;
  wb::Ref<wb::Array> errors = record.errors();
  for (const wb::ValuePtr& error : errors->items()) {
    const wb::Dictionary* e = error->asDictionary();
    found.push_back(e->get(kValidationErrorKey_ErrFormat)->asString()->str() + " " +
                    e->get(kValidationErrorKey_BSSetting)->asString()->str());
  }
  return found;
}

}  // namespace

// Each row lists primary address, secret and confirmation, then the same three for the secondary
// server, then the expected errors. The vectors are compared whole, so the order of the checks in
// validateModel is part of what is tested.
TEST(WBRadiusSettings, Validation) {
  const struct {
    const char* what;
    const char *ip1, *secret1, *verify1, *ip2, *secret2, *verify2;
    std::vector<std::string> errors;
  } cases[] = {
      {"complete, no secondary server", "10.0.1.5", "s3cret", "s3cret", "", "", "", {}},
      {"both servers", "10.0.1.5", "s3cret", "s3cret", "10.0.1.6", "other", "other", {}},
      {"no primary address", "", "s3cret", "s3cret", "", "", "", {"gErE raI1"}},
      {"a primary address that does not parse", "10.0.1", "s3cret", "s3cret", "", "", "", {"gErE raI1"}},
      {"no primary secret", "10.0.1.5", "", "", "", "", "", {"gErE raSe"}},
      {"a primary secret without its confirmation", "10.0.1.5", "s3cret", "", "", "", "", {"gErJ raSe"}},
      {"a confirmation without the secret", "10.0.1.5", "", "s3cret", "", "", "", {"gErJ raSe"}},
      {"a bad secondary address", "10.0.1.5", "s3cret", "s3cret", "10.0.1.256", "", "", {"gErE raI2"}},
      {"a secondary secret that differs", "10.0.1.5", "s3cret", "s3cret", "", "a", "b", {"gErJ raS2"}},
      {"everything wrong", "", "", "", "x", "a", "", {"gErE raI1", "gErE raSe", "gErE raI2", "gErJ raS2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record for each row keeps values of one case from leaking into the next.
    WBRadiusSettings record;
    record.setPrimaryRadiusServerIP(c.ip1);
    record.setPrimaryRadiusSharedSecret(c.secret1);
    record.setPrimaryRadiusSharedSecretVerify(c.verify1);
    record.setSecondaryRadiusServerIP(c.ip2);
    record.setSecondaryRadiusSharedSecret(c.secret2);
    record.setSecondaryRadiusSharedSecretVerify(c.verify2);
    EXPECT_EQ(ErrorsOf(record), c.errors);
    // isValid() passes no error array, so this also covers the null path and holds both entry
    // points to the same verdict.
    EXPECT_EQ(record.isValid(), c.errors.empty());
  }
}

// The rows sit on both sides of each limit: 255 and 256 for a number, 65535 and 65536 for the
// port, 32 and 33 for the prefix. Trailing text after a complete address is accepted, but three
// numbers or a host name are not.
TEST(WBRadiusSettings, ServerAddressShapes) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"10.0.1.5", true},        {"255.255.255.255", true}, {"10.0.1.5:1812", true},
      {"10.0.1.5:65535", true},  {"10.0.1.5/24", true},     {"10.0.1.5:1812/32", true},
      {"10.0.1.5 trailing", true},
      {"10.0.1", false},         {"10.0.1.256", false},     {"10.0.1.5:65536", false},
      {"10.0.1.5/33", false},    {"radius.example", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WBRadiusSettings_IsServerAddress(c.text), c.accepted) << c.text;
}

// The eight values all differ, so a field copied from the wrong source shows up. The secrets
// deliberately disagree with their confirmations, as copying does not validate.
TEST(WBRadiusSettings, CopyHoldsEveryFieldAndSavesNothing) {
  WBRadiusSettings record;
  record.setPrimaryRadiusServerIP("10.0.1.5");
  record.setPrimaryRadiusSharedSecret("a");
  record.setPrimaryRadiusSharedSecretVerify("b");
  record.setPrimaryRadiusServerPort("1812");
  record.setSecondaryRadiusServerIP("10.0.1.6");
  record.setSecondaryRadiusSharedSecret("c");
  record.setSecondaryRadiusSharedSecretVerify("d");
  record.setSecondaryRadiusServerPort("1813");
  std::unique_ptr<WBRadiusSettings> copy(record.copy());
  // Read by property name through Qt's meta-object. The names must match the declared properties
  // exactly, because an unknown one gives an invalid value on both sides and would compare equal.
  for (const char* key : {"primaryRadiusServerIP", "primaryRadiusSharedSecret", "primaryRadiusSharedSecretVerify",
                          "primaryRadiusServerPort", "secondaryRadiusServerIP", "secondaryRadiusSharedSecret",
                          "secondaryRadiusSharedSecretVerify", "secondaryRadiusServerPort"}) {
    EXPECT_EQ(copy->property(key), record.property(key)) << key;
  }
  // Filling the copy must not count as an edit, even though the source was filled through its
  // setters.
  EXPECT_FALSE(copy->modelChanged());
  EXPECT_FALSE(record.saveData());
}

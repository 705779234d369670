/*
 * Checks when the options model counts as valid, edited and copied, using only its public setters
 * and getters. Each test fills a fresh object through _FillAndLoad, which marks the data loaded as
 * its last step, so that what a test sets afterwards is the edit under test. Validity and the
 * edited flag are then read back directly, through the property system or through an observer that
 * counts notices. No device or document takes part.
 */
#include "document/models/wb_internet_options.h"

#include "document/models/key_value_observing.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Options as a load leaves them: every address filled, loaded, unedited.
void _FillAndLoad(WBInternetOptions& options, quint32 config) {
  options.setIpv6Config(config);
  options.setShowIPv6Mode(config != 0);
  options.setIpv6WANAddress("2001:db8::2");
  options.setIpv6RouterAddress("2001:db8::1");
  options.setIpV6PrefixDelegation("2001:db8:1::/48");
  options.setIpV6LANIPAddress("2001:db8:1::1");
  options.setIpv6TunnelRemoteAddress("192.0.2.1");
  options.setDataLoaded(true);
}

// Counts notices without looking at their content, so a test can ask that one arrived without
// fixing how many a single edit sends.
class ValidObserver : public KeyValueObserving {
 public:
  void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) override {
    ++heard;
  }
  int heard = 0;
};

}  // namespace

TEST(WBInternetOptions, Validity) {
  struct Case {
    const char* what;
    quint32 config;
    std::function<void(WBInternetOptions&)> edit;
    bool valid;
  };
  // The first row has every address filled and still expects false: validity also asks for an edit
  // after the load. The other rows that expect false do make an edit, so there it is a missing
  // field that decides. Config 1 stands for automatic and 2 for manual in the case names.
  const Case cases[] = {
      {"freshly loaded and filled, nothing assigned", 2, [](WBInternetOptions&) {}, false},
      {"an assignment of the value it had counts", 2,
       [](WBInternetOptions& o) { o.setIpv6Supported(o.ipv6Supported()); }, true},
      {"wide area on without a host name, automatic", 1,
       [](WBInternetOptions& o) { o.setEnableWideAreaHailnet(true); }, false},
      {"wide area on without a host name, manual", 2,
       [](WBInternetOptions& o) { o.setEnableWideAreaHailnet(true); }, false},
      {"wide area on with a host name", 2,
       [](WBInternetOptions& o) {
         o.setEnableWideAreaHailnet(true);
         o.setWideAreaHailnetHostname("home.example.net");
       },
       true},
      {"automatic with every address empty", 1,
       [](WBInternetOptions& o) {
         o.setIpv6WANAddress("");
         o.setIpv6RouterAddress("");
         o.setIpV6LANIPAddress("");
         o.setShowIPv6LANIPAddress(true);
       },
       true},
      {"manual tunnel without its remote address", 2,
       [](WBInternetOptions& o) {
         o.setShowIPv6TunnelRemoteAddress(true);
         o.setIpv6TunnelRemoteAddress("");
       },
       false},
      {"manual tunnel with its remote address", 2,
       [](WBInternetOptions& o) { o.setShowIPv6TunnelRemoteAddress(true); }, true},
      {"manual without a WAN gateway", 2, [](WBInternetOptions& o) { o.setIpv6RouterAddress(""); },
       false},
      {"manual, hidden prefix may be empty", 2,
       [](WBInternetOptions& o) {
         o.setShowIPv6PrefixDelegation(false);
         o.setIpV6PrefixDelegation("");
       },
       true},
      {"manual, shown LAN address empty", 2,
       [](WBInternetOptions& o) {
         o.setShowIPv6LANIPAddress(true);
         o.setIpV6LANIPAddress("");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row keeps one row's edit from counting for the next.
    WBInternetOptions options;
    _FillAndLoad(options, c.config);
    c.edit(options);
    EXPECT_EQ(options.isValid(), c.valid);
    // QObject::property gives an invalid variant for an unknown name, which reads as false, so the
    // rows that expect true are the ones that prove the property exists.
    EXPECT_EQ(options.property("valid").toBool(), c.valid);
  }
}

TEST(WBInternetOptions, SheetStateIsNoEdit) {
  WBInternetOptions options;
  _FillAndLoad(options, 1);
  options.setResizeSheet(true);
  options.setAdjustingSeveralProperties(true);
  options.setResizeSheet(false);
  options.setAdjustingSeveralProperties(false);
  EXPECT_FALSE(options.modelChanged());
  // The counterpart of the checks above: an ordinary setting does raise the flag, so its staying
  // down was not for want of tracking.
  options.setShareIPv6Connection(true);
  EXPECT_TRUE(options.modelChanged());
}

TEST(WBInternetOptions, ValidFollowsItsInputs) {
  WBInternetOptions options;
  _FillAndLoad(options, 2);
  ValidObserver observer;
  KeyValue_AddObserver(&options, &observer, QStringLiteral("valid"), kKeyValueObservingOption_New);
  options.setIpv6RouterAddress("");
  EXPECT_GE(observer.heard, 1);
  // The second edit is measured from here. The model is already invalid through the empty router
  // address, so a notice is expected even though the answer stays false.
  const int heard = observer.heard;
  options.setEnableWideAreaHailnet(true);
  EXPECT_GT(observer.heard, heard);
  // Removed while both objects are alive; the observer is declared later and would be destroyed
  // first.
  KeyValue_RemoveObserver(&options, &observer, QStringLiteral("valid"));
}

TEST(WBInternetOptions, CopyKeepsValuesAndStateWithoutCountingAnEdit) {
  WBInternetOptions options;
  _FillAndLoad(options, 2);
  options.setPppoeIdleDisconnect(qint64{600});
  options.setWideAreaHailnetPassword("wide-pw-1");
  options.setCanChangeIPv6Mode(false);
  options.setIgnoreModelChanged(true);

  std::unique_ptr<WBInternetOptions> copy = options.copy();
  EXPECT_EQ(copy->ipv6Config(), 2u);
  EXPECT_EQ(copy->ipv6WANAddress(), "2001:db8::2");
  EXPECT_EQ(copy->ipv6TunnelRemoteAddress(), "192.0.2.1");
  EXPECT_EQ(copy->pppoeIdleDisconnect().toLongLong(), 600);
  EXPECT_EQ(copy->wideAreaHailnetPassword(), "wide-pw-1");
  EXPECT_FALSE(copy->canChangeIPv6Mode());
  EXPECT_TRUE(copy->dataLoaded());
  EXPECT_TRUE(copy->ignoreModelChanged());
  EXPECT_EQ(copy->modelChanged(), options.modelChanged());
  EXPECT_EQ(copy->storedValid(), options.isValid());

  // The copy tracks its own edits, apart from the original.
  copy->setIgnoreModelChanged(false);
  // With ignoring switched off, this edit must raise the copy's own flag and leave the original's
  // address alone.
  copy->setIpv6WANAddress("2001:db8::9");
  EXPECT_TRUE(copy->modelChanged());
  EXPECT_EQ(options.ipv6WANAddress(), "2001:db8::2");
}

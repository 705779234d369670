/*
 * Tests the ZIP reader against three kinds of input: archives that a Python script generates once
 * for the fixture's suite, archives built byte by byte in memory, and copies of good archives with
 * fields forged or ends cut off. Most walks go through ExtractAll, which opens, steps and extracts
 * until something fails, so a case is a byte buffer paired with the first status expected. The
 * Put, Append and FindRecord helpers write and locate ZIP fields by raw offset, independently of
 * the reader. The last test compresses its own data with zlib to check the raw inflate step alone.
 */
#include "core/platform/zip_archive.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// What the script put into one archive entry. Entries keep the order of the manifest's array, and
// the read-back test expects the archive's directory in that same order.
struct ManifestEntry {
  std::string name;
  bool directory;
  Bytes data;
};

// The manifest is JSON, which cannot hold arbitrary bytes, so entry contents travel as hex text:
// "504b" becomes the two bytes 0x50 0x4B.
Bytes FromHex(const QString& hex) {
  QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
  return Bytes(bytes.begin(), bytes.end());
}

// Archives in the plain form written by Python's zipfile module, with the
// manifest of what it put in.
class ZipArchiveTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. A failure here is only recorded in s_error, and
  // SetUp then reports it in every test that uses the fixture.
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    QProcess python;
    python.start(WB_PYTHON3, {WB_TEST_DATA_DIR "/make_zip_archives.py", s_dir->path()});
    // waitForFinished is false both when the interpreter did not start and when it ran longer than
    // 60 seconds; the exit code covers a script that ran and failed.
    if (!python.waitForFinished(60'000) || python.exitCode() != 0) {
      s_error = "make_zip_archives.py failed: " + python.readAllStandardError().toStdString();
      return;
    }
    QFile manifestFile(s_dir->filePath("manifest.json"));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
      s_error = "no manifest";
      return;
    }
    QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    for (auto it = manifest.begin(); it != manifest.end(); ++it) {
      // Indexing creates the list even when the archive's array is empty, so an archive without
      // entries still gets a key.
      std::vector<ManifestEntry>& entries = s_manifest[it.key().toStdString()];
      for (const QJsonValue& value : it.value().toArray()) {
        QJsonObject entry = value.toObject();
        entries.push_back({entry["name"].toString().toUtf8().toStdString(),
                           entry["directory"].toBool(), FromHex(entry["data"].toString())});
      }
    }
  }
  // Destroying the QTemporaryDir also removes the directory with the generated archives, so
  // nothing may read them after this.
  static void TearDownTestSuite() { delete s_dir; }

  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, which would otherwise work on
    // archives that may not exist.
    if (!s_error.empty()) GTEST_FAIL() << s_error;
  }

  // Reads a generated archive whole. The check is EXPECT because ASSERT cannot be used in a
  // function that returns a value; a file that does not open fails the test and yields an empty
  // vector.
  static Bytes archive(const char* name) {
    QFile file(s_dir->filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
  }

  // googletest builds a new fixture object for each test, so what the suite shares has to be
  // static.
  static inline QTemporaryDir* s_dir = nullptr;
  static inline std::string s_error;
  static inline std::map<std::string, std::vector<ManifestEntry>> s_manifest;
};

// The caller's loop over every entry; the first failing status, else 0.
MXPStatus ExtractAll(const Bytes& bytes) {
  ZipArchive archive;
  MXPStatus status = ZipArchive_Open(bytes.data(), bytes.size(), &archive);
  // A failed open skips the loop, and a failed step or extraction ends it, so the status returned
  // is the first failure and later entries are not visited.
  while (status == kMXPStatus_NoError && ZipArchive_HasNextEntry(&archive)) {
    status = ZipArchive_NextEntry(&archive);
    const uint8_t* data = nullptr;
    size_t length = 0;
    std::unique_ptr<uint8_t[]> buffer;
    // Without a successful step there is no valid current entry to extract, and extracting anyway
    // would overwrite the step's status.
    if (status == kMXPStatus_NoError)
      status = ZipArchive_ExtractEntry(&archive, &data, &length, &buffer);
  }
  return status;
}

TEST_F(ZipArchiveTest, ReadsBackWhatZipfileWrote) {
  for (const char* name : {"mixed.zip", "forge.zip", "long-comment.zip"}) {
    SCOPED_TRACE(name);
    // The bytes are read before the record is declared, because the local `archive` on the next
    // line hides the fixture's function of that name. The vector must also outlive the record,
    // which only borrows it.
    Bytes bytes = archive(name);
    ZipArchive archive;
    ASSERT_EQ(ZipArchive_Open(bytes.data(), bytes.size(), &archive), 0);
    // An archive missing from the manifest gives an empty list here; the check after the loop then
    // fails if the archive does hold entries.
    for (const ManifestEntry& expected : s_manifest[name]) {
      SCOPED_TRACE(expected.name);
      ASSERT_TRUE(ZipArchive_HasNextEntry(&archive));
      ASSERT_EQ(ZipArchive_NextEntry(&archive), 0);
      const char* entryName = nullptr;
      size_t nameLength = 0;
      ASSERT_EQ(ZipArchive_GetEntryName(&archive, &entryName, &nameLength), 0);
      EXPECT_EQ(std::string(entryName, nameLength), expected.name);

      const uint8_t* data = nullptr;
      size_t length = 0;
      std::unique_ptr<uint8_t[]> buffer;
      ASSERT_EQ(ZipArchive_ExtractEntry(&archive, &data, &length, &buffer), 0);
      EXPECT_EQ(Bytes(data, data + length), expected.data);
      // Only inflated bytes live in a buffer of their own.
      bool inPlace = data >= bytes.data() && data <= bytes.data() + bytes.size();
      // Checks both directions: a pointer into the archive must come without a buffer, and a
      // pointer elsewhere must come with one. The range includes the end pointer, since an empty
      // entry's data may be a position with no bytes after it.
      EXPECT_EQ(inPlace, buffer == nullptr);
    }
    EXPECT_FALSE(ZipArchive_HasNextEntry(&archive));
    // Stepping past the last entry is the out-of-range status that ends a walk.
    EXPECT_EQ(ZipArchive_NextEntry(&archive), kMXPStatus_OutOfRange);
  }
}

TEST_F(ZipArchiveTest, EmptyArchiveIsTooShort) {
  Bytes bytes = archive("empty.zip");
  // An archive without entries is a bare end record of 22 bytes, one short of the 23 that
  // ZipArchive_Open demands, so it is refused for its length and not for lacking entries.
  ASSERT_EQ(bytes.size(), 22u);
  ZipArchive archive;
  EXPECT_EQ(ZipArchive_Open(bytes.data(), bytes.size(), &archive), kMXPStatus_UnsupportedFormat);
}

TEST(ZipArchiveEndRecord, AbsentAtAnyLengthAroundTheSearchSpan) {
  // An end record is 22 bytes and its comment at most 65,535, so it starts no more than 65,557
  // bytes before the end; the lengths lie on both sides of that. 23 is the shortest length that
  // gets as far as the search.
  for (size_t length : {23u, 1000u, 65'557u, 65'558u, 65'560u, 65'579u, 65'580u, 70'000u}) {
    SCOPED_TRACE(length);
    // Filling with 'P' makes every position match the first signature byte, so the search cannot
    // pass merely by finding no candidate.
    Bytes bytes(length, 'P');
    ZipArchive archive;
    EXPECT_EQ(ZipArchive_Open(bytes.data(), bytes.size(), &archive), kMXPStatus_NotFound);
  }
}

// ZIP fields are little-endian: 45 is written as 2D 00. This overwrites bytes in place without a
// bounds check, so the offset must leave two bytes in the vector.
void Put16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t offset, uint32_t value) {
  Put16(bytes, offset, static_cast<uint16_t>(value));
  Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Get32(const Bytes& bytes, size_t offset) {
  // The top byte is widened to uint32_t first, because a byte promotes to int and a value of 0x80
  // or more shifted left by 24 would not fit in one.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

void Append16(Bytes& bytes, uint16_t value) {
  // Grows the vector first, then fills the new tail, so that the byte order stays defined in Put16
  // alone.
  bytes.resize(bytes.size() + 2);
  Put16(bytes, bytes.size() - 2, value);
}

void Append32(Bytes& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, value);
}

void Append64(Bytes& bytes, uint64_t value) {
  Append32(bytes, static_cast<uint32_t>(value));
  Append32(bytes, static_cast<uint32_t>(value >> 32));
}

void AppendText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// How a one-entry stored archive marks its entry as zip64. Writers differ:
// some declare version 2.0 and put real sizes beside a zip64 extra field in
// the local header only, others declare 4.5 and put the 0xFFFFFFFF marker in
// the local sizes.
struct Zip64Form {
  const char* what;
  uint16_t version;     // needed to extract, in both headers
  bool localMarkers;    // local sizes are 0xFFFFFFFF
  bool localExtra;      // local header carries the zip64 extra field
  bool centralMarkers;  // central sizes are 0xFFFFFFFF
  bool centralExtra;    // central header carries the zip64 extra field
  bool offsetMarker;    // central local-header offset is 0xFFFFFFFF
  MXPStatus expected;
};

// Written field by field after the ZIP application note, so that the bytes
// never depend on a tool's version. Each extra field starts with an unrelated
// record (a timestamp) that the reader has to step over.
Bytes SingleEntryArchive(const Zip64Form& form, const std::string& data) {
  const std::string name = "big.txt";
  const uint32_t size = static_cast<uint32_t>(data.size());
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), size));
  // Builds an extra field as a run of records, each with a 2-byte id, a 2-byte length and a body.
  // The timestamp takes 4 + 5 = 9 bytes; a zip64 record with both sizes adds 4 + 16, making 29.
  auto extra = [&](bool zip64, bool sizes, bool offset) {
    Bytes field;
    Append16(field, 0x5455);  // extended timestamp: flags, modification time
    Append16(field, 5);
    field.push_back(1);
    Append32(field, 1'700'000'000);
    if (!zip64) return field;
    Append16(field, 0x0001);
    // The length must match the values appended below: 16 for the two sizes, 8 for the offset, 24
    // for both.
    Append16(field, static_cast<uint16_t>((sizes ? 16 : 0) + (offset ? 8 : 0)));
    if (sizes) {
      Append64(field, size);
      Append64(field, size);
    }
    // The only local header sits at the very start of the archive, so its real offset is 0.
    if (offset) Append64(field, 0);
    return field;
  };
  const Bytes localExtra = extra(form.localExtra, true, false);
  // The central record carries sizes when those fields hold markers, and also when nothing is
  // marked, so that it is not left without a body. With only the offset marked it holds just the
  // 8-byte offset.
  const Bytes centralExtra =
      extra(form.centralExtra, form.centralMarkers || !form.offsetMarker, form.offsetMarker);

  Bytes bytes;
  // Local header: 30 fixed bytes, then name, extra field and data. For the plain form with 190
  // bytes of data that is 30 + 7 + 9 + 190 = 236, which becomes the directory offset.
  Append32(bytes, 0x04034b50);
  Append16(bytes, form.version);
  Append16(bytes, 0);  // flags
  Append16(bytes, 0);  // stored
  Append32(bytes, 0);  // time and date
  Append32(bytes, crc);
  Append32(bytes, form.localMarkers ? 0xffffffff : size);
  Append32(bytes, form.localMarkers ? 0xffffffff : size);
  Append16(bytes, static_cast<uint16_t>(name.size()));
  Append16(bytes, static_cast<uint16_t>(localExtra.size()));
  AppendText(bytes, name);
  bytes.insert(bytes.end(), localExtra.begin(), localExtra.end());
  AppendText(bytes, data);

  const uint32_t directoryOffset = static_cast<uint32_t>(bytes.size());
  // Central header: 46 fixed bytes, then name and extra field. The plain form's directory is 46 +
  // 7 + 9 = 62 bytes.
  Append32(bytes, 0x02014b50);
  Append16(bytes, 0x0314);  // made by: Unix, 2.0
  Append16(bytes, form.version);
  Append16(bytes, 0);
  Append16(bytes, 0);
  Append32(bytes, 0);
  Append32(bytes, crc);
  Append32(bytes, form.centralMarkers ? 0xffffffff : size);
  Append32(bytes, form.centralMarkers ? 0xffffffff : size);
  Append16(bytes, static_cast<uint16_t>(name.size()));
  Append16(bytes, static_cast<uint16_t>(centralExtra.size()));
  Append16(bytes, 0);  // comment
  Append16(bytes, 0);  // disk
  Append16(bytes, 0);  // internal attributes
  // The high 16 bits hold the Unix mode, here a regular file with permissions 644. The shift needs
  // the unsigned suffix, as the result exceeds a signed int.
  Append32(bytes, 0100644u << 16);
  Append32(bytes, form.offsetMarker ? 0xffffffff : 0);
  AppendText(bytes, name);
  bytes.insert(bytes.end(), centralExtra.begin(), centralExtra.end());
  // Taken before the end record is appended, because the directory size must not include it.
  const uint32_t directorySize = static_cast<uint32_t>(bytes.size()) - directoryOffset;

  Append32(bytes, 0x06054b50);
  Append32(bytes, 0);  // disk numbers
  Append16(bytes, 1);
  Append16(bytes, 1);
  Append32(bytes, directorySize);
  Append32(bytes, directoryOffset);
  Append16(bytes, 0);
  return bytes;
}

TEST(ZipArchiveZip64, EveryFormIsAnUnsupportedVersion) {
  std::string data;
  for (int i = 0; i < 10; ++i) data += "zip64 local header\n";
  // The first form is the control: it shares the layout and the timestamp record with the others
  // but has nothing of zip64, so its success shows that the refusals come from the zip64 marks.
  const Zip64Form forms[] = {
      {"plain entry", 20, false, false, false, false, false, kMXPStatus_NoError},
      {"version 2.0, real sizes and a zip64 extra field in the local header", 20, false, true,
       false, false, false, kMXPStatus_UnsupportedVersion},
      {"version 4.5, markers and a zip64 extra field in the local header", 45, true, true, false,
       false, false, kMXPStatus_UnsupportedVersion},
      {"version 2.0, zip64 extra field in the central header only", 20, false, false, false, true,
       false, kMXPStatus_UnsupportedVersion},
      {"version 2.0, markers in the central sizes", 20, false, false, true, true, false,
       kMXPStatus_UnsupportedVersion},
      {"version 2.0, marker in the local header offset", 20, false, false, false, true, true,
       kMXPStatus_UnsupportedVersion},
  };
  for (const Zip64Form& form : forms) {
    SCOPED_TRACE(form.what);
    EXPECT_EQ(ExtractAll(SingleEntryArchive(form, data)), form.expected);
  }
}

// Offset of the record with `signature` (the two bytes after "PK") that is
// followed, `nameOffset` bytes in, by `name`; found by scanning.
size_t FindRecord(const Bytes& bytes, uint8_t first, uint8_t second, size_t nameOffset,
                  const std::string& name) {
  // The bound keeps the name comparison inside the bytes. The first match wins, and the name is
  // compared as a prefix without its length field; an empty name matches on the signature alone,
  // which is how the end record is found.
  for (size_t i = 0; i + nameOffset + name.size() <= bytes.size(); ++i) {
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == first && bytes[i + 3] == second &&
        std::memcmp(&bytes[i + nameOffset], name.data(), name.size()) == 0) {
      return i;
    }
  }
  ADD_FAILURE() << "no record for " << name;
  return 0;
}

TEST_F(ZipArchiveTest, ForgedFieldsGiveStatusesNeverAnOutOfBoundsRead) {
  const Bytes original = archive("forge.zip");
  // Record positions are taken once from the intact archive and hold for every case, since forging
  // changes bytes but not the length. Offsets used below in a central header: 6 version, 10
  // method, 16 CRC, 20 compressed size, 24 uncompressed size, 28 name length, 42 local header
  // offset. In the end record: 10 entry count, 12 directory size, 16 directory offset.
  const size_t firstCentral = FindRecord(original, 1, 2, 46, "first.txt");
  const size_t storedCentral = FindRecord(original, 1, 2, 46, "stored.bin");
  const size_t storedLocal = FindRecord(original, 3, 4, 30, "stored.bin");
  const size_t end = FindRecord(original, 5, 6, 0, "");
  const uint32_t size = static_cast<uint32_t>(original.size());
  // Several values sit right at a limit: a local header at size - 29 has 29 bytes left of the 30
  // it needs, and a directory of 45 bytes is one short of a central header. ExtractAll stops at
  // the first failure, so an intact entry met earlier must extract without error for the forged
  // one's status to be compared.
  struct {
    const char* what;
    std::function<void(Bytes&)> forge;
    MXPStatus expected;
  } cases[] = {
      {"stored size one more than its bytes", [&](Bytes& b) { Put32(b, storedCentral + 24, 301); },
       kMXPStatus_OutOfRange},
      {"stored sizes run into the directory",
       [&](Bytes& b) {
         Put32(b, storedCentral + 20, 400);
         Put32(b, storedCentral + 24, 400);
       },
       kMXPStatus_OutOfRange},
      {"stored sizes past the end",  // one below the zip64 marker
       [&](Bytes& b) {
         Put32(b, storedCentral + 20, ~0u - 1);
         Put32(b, storedCentral + 24, ~0u - 1);
       },
       kMXPStatus_OutOfRange},
      {"stored CRC", [&](Bytes& b) { b[storedCentral + 16] ^= 1; }, kMXPStatus_ChecksumMismatch},
      {"stored data", [&](Bytes& b) { b[storedLocal + 30 + 10 + 5] ^= 0x80; },
       kMXPStatus_ChecksumMismatch},
      {"deflated CRC", [&](Bytes& b) { b[firstCentral + 19] ^= 0x40; },
       kMXPStatus_ChecksumMismatch},
      {"unknown method", [&](Bytes& b) { Put16(b, firstCentral + 10, 12); },
       kMXPStatus_Unsupported},
      {"version 4.5", [&](Bytes& b) { Put16(b, storedCentral + 6, 45); },
       kMXPStatus_UnsupportedVersion},
      {"version 0.9", [&](Bytes& b) { Put16(b, firstCentral + 6, 9); },
       kMXPStatus_UnsupportedVersion},
      {"deflated inflates to more than declared",
       [&](Bytes& b) { Put32(b, firstCentral + 24, 1999); }, Z_BUF_ERROR},
      {"deflated inflates to less than declared",
       [&](Bytes& b) { Put32(b, firstCentral + 24, 2001); }, kMXPStatus_WrongSize},
      {"deflated size no data can inflate to",
       [&](Bytes& b) { Put32(b, firstCentral + 24, 0x7fffffff); }, kMXPStatus_WrongSize},
      {"deflated size runs into the directory",
       [&](Bytes& b) { Put32(b, firstCentral + 20, 5000); }, kMXPStatus_OutOfRange},
      {"deflated data", [&](Bytes& b) { b[30 + 9] = 0xff; }, Z_DATA_ERROR},
      {"local header offset past the end", [&](Bytes& b) { Put32(b, storedCentral + 42, size); },
       kMXPStatus_OutOfRange},
      {"local header cut by the end", [&](Bytes& b) { Put32(b, storedCentral + 42, size - 29); },
       kMXPStatus_OutOfRange},
      {"local header offset at no header", [&](Bytes& b) { Put32(b, storedCentral + 42, 1); },
       kMXPStatus_BadMagic},
      {"local extra field past the end", [&](Bytes& b) { Put16(b, storedLocal + 28, 0xffff); },
       kMXPStatus_OutOfRange},
      {"central signature", [&](Bytes& b) { b[storedCentral + 3] = 9; }, kMXPStatus_BadMagic},
      {"central name past the directory", [&](Bytes& b) { Put16(b, storedCentral + 28, 0xffff); },
       kMXPStatus_OutOfRange},
      {"more entries than headers", [&](Bytes& b) { Put16(b, end + 10, 3); },
       kMXPStatus_OutOfRange},
      {"directory offset past the end", [&](Bytes& b) { Put32(b, end + 16, size); },
       kMXPStatus_OutOfRange},
      {"directory offset wraps", [&](Bytes& b) { Put32(b, end + 16, ~0u - 10); },
       kMXPStatus_OutOfRange},
      {"directory runs into the end record",
       [&](Bytes& b) { Put32(b, end + 12, Get32(b, end + 12) + 1); }, kMXPStatus_OutOfRange},
      {"directory smaller than one header", [&](Bytes& b) { Put32(b, end + 12, 45); },
       kMXPStatus_WrongSize},
      {"no end record", [&](Bytes& b) { b[end + 2] = 0; }, kMXPStatus_NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one forgery from showing up in the next.
    Bytes forged = original;
    c.forge(forged);
    EXPECT_EQ(ExtractAll(forged), c.expected);
  }
  // The untouched archive must still extract; otherwise the failures above could have another
  // cause than the forged field.
  EXPECT_EQ(ExtractAll(original), 0);
}

// Every archive cut short at the end or at the start, each in a buffer of
// exactly its length so that a read past it is caught. The archive comment
// is not read, so cuts into it alone leave the archive whole.
TEST_F(ZipArchiveTest, TruncatedArchivesGiveStatuses) {
  for (const char* name : {"forge.zip", "mixed.zip"}) {
    SCOPED_TRACE(name);
    const Bytes original = archive(name);
    // What follows the 22 fixed bytes of the end record is the comment.
    const size_t commentLength = original.size() - FindRecord(original, 5, 6, 0, "") - 22;
    for (size_t cut = 1; cut < original.size(); ++cut) {
      Bytes head(original.begin(), original.end() - cut);
      // Tested both ways: with a 10-byte comment, cuts of 1 to 10 must still extract and a cut of
      // 11, which takes the end record's last byte, must fail.
      EXPECT_EQ(ExtractAll(head) == 0, cut <= commentLength) << "head cut by " << cut;
      Bytes tail(original.begin() + cut, original.end());
      // Cutting the start shifts every record while the stored offsets stay the same, so even one
      // missing byte leaves them pointing at the wrong place.
      EXPECT_NE(ExtractAll(tail), 0) << "tail cut by " << cut;
    }
  }
}

TEST(ZipArchiveCurrentEntry, NameAndExtractNeedAStep) {
  // The braces matter: the struct has no default values, and the zeroed currentHeader stands for
  // no entry stepped to yet.
  ZipArchive archive{};
  const char* name = nullptr;
  size_t length = 0;
  EXPECT_EQ(ZipArchive_GetEntryName(&archive, &name, &length), kMXPStatus_NotReady);
  const uint8_t* data = nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  EXPECT_EQ(ZipArchive_ExtractEntry(&archive, &data, &length, &buffer), kMXPStatus_NotReady);
  EXPECT_EQ(ZipArchive_NextEntry(&archive), kMXPStatus_OutOfRange);
}

// Negative window bits make zlib write raw deflate data without its header and trailer, the form
// ZIP entries hold and ZipArchive_InflateRaw takes.
Bytes DeflateRaw(const Bytes& input) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // deflateBound gives the worst-case size for this stream's settings, so a single deflate call
  // with Z_FINISH is enough to reach the end.
  Bytes output(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

TEST(ZipArchiveInflateRaw, EndsOnlyWhenTheStreamEndsWithinTheOutput) {
  Bytes plain(10'000);
  // The pattern is reduced to a byte: i = 300 gives 49 * 6 = 294, stored as 38. It repeats every
  // 251 * 7 = 1,757 bytes, so the data is varied yet compressible.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 251 * (i % 7));
  Bytes compressed = DeflateRaw(plain);
  struct {
    const char* what;
    size_t inputLength, outputLength;
    MXPStatus expected;
    // SIZE_MAX means the count is not checked: how much comes out of half the input depends on the
    // compressed stream.
    size_t produced;
  } cases[] = {
      {"exact output", compressed.size(), plain.size(), 0, plain.size()},
      {"room to spare", compressed.size(), plain.size() + 10, 0, plain.size()},
      {"output too small", compressed.size(), plain.size() - 1, Z_BUF_ERROR, plain.size() - 1},
      {"input cut short", compressed.size() / 2, plain.size(), Z_BUF_ERROR, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes output(c.outputLength);
    size_t produced = 0;
    EXPECT_EQ(ZipArchive_InflateRaw(compressed.data(), c.inputLength, output.size(), output.data(),
                                    &produced),
              c.expected);
    if (c.produced != SIZE_MAX) { EXPECT_EQ(produced, c.produced); }
    // Only the produced bytes are compared, since the case with room to spare leaves 10 unused
    // bytes at the end of the output.
    if (c.expected == 0) { EXPECT_EQ(Bytes(output.begin(), output.begin() + produced), plain); }
  }
}

}  // namespace

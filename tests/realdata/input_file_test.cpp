/*
 * Tests readInputFile and uncompressedContent. They recognise gzip or compress data by its bytes
 * rather than by the file name, unpack it, and pass any other content through unchanged. readIonex
 * and readGiro take such files directly. Damaged data, a compressed file inside another, and a
 * missing file raise an InputError. Its text starts with the name given and then names the fault.
 */
#include "realdata/input_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "realdata/fixtures.hpp"
#include <vprf/giro.hpp>
#include <vprf/ionex.hpp>
#include "support/scratch_dir.hpp"
#include "support/fixture_text.hpp"
#include <vprf/errors.hpp>

namespace vprf::testing {
namespace {

// A plain, a gzip and a compress file of one content read alike, whatever
// their names; the readers of both formats take them.
TEST(InputFile, PlainGzipAndCompressReadAlike) {
  // A scratch directory; write() stores bytes under a name and returns the path that readInputFile
  // is given.
  ScratchDir dir;
  for (const std::string& text : {smallIonex(), smallGiro()}) {
    // The ASSERT_NE checks make sure the packed bytes differ from the text, so getting the text
    // back proves it was unpacked.
    const std::string gz = compressedBy("gzip", text), z = compressedBy("compress", text);
    ASSERT_NE(gz, text);
    ASSERT_NE(z, text);
    EXPECT_EQ(readInputFile(dir.write("maps.txt", gz)), text);
    EXPECT_EQ(readInputFile(dir.write("maps.gz", z)), text);  // the content decides, not the name
    // A plain file named .Z is passed through as it is.
    EXPECT_EQ(readInputFile(dir.write("maps.Z", text)), text);
    // Concatenated gzip files (members) are their contents one after the other.
    EXPECT_EQ(readInputFile(dir.write("two.gz", gz + gz)), text + text);
  }
  const std::string gz = dir.write("CODG0740.17I.gz", compressedBy("gzip", smallIonex()));
  EXPECT_EQ(readIonex(gz).maps.size(), 2u);
  const std::string z = dir.write("RL052.txt.Z", compressedBy("compress", smallGiro()));
  EXPECT_EQ(readGiro(z).records.size(), 6u);
  // An empty file and one of a single byte are plain files.
  EXPECT_EQ(readInputFile(dir.write("empty", "")), "");
  // A single 0x1f byte, the first byte of the gzip signature, is too short to be compressed data,
  // so it is plain.
  EXPECT_EQ(readInputFile(dir.write("one", "\x1f")), "\x1f");
}

TEST(InputFile, DamagedCompressedFilesAndMissingFiles) {
  ScratchDir dir;
  const std::string gz = compressedBy("gzip", smallIonex());
  const std::string z = compressedBy("compress", smallIonex());
  std::string flipped = gz;
  // Flipping bits of the middle byte damages the deflate stream inside an otherwise whole gzip
  // file.
  flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
  // The check-sum case overwrites the 8-byte gzip trailer of CRC-32 and length. Several messages
  // are only the prefix because the detail after it varies with the fault.
  const struct {
    const char* variant;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a truncated gzip file", gz.substr(0, gz.size() / 2), "x: damaged compressed file: truncated gzip input"},
      {"a gzip file of damaged data", flipped, "x: damaged compressed file: "},
      {"a gzip file with a wrong check sum", gz.substr(0, gz.size() - 8) + std::string(8, '\1'),
       "x: damaged compressed file: the content does not match its gzip check sum"},
      {"a gzip header alone", gz.substr(0, 10), "x: damaged compressed file: "},
      {"a truncated compress file", z.substr(0, 3), "x: damaged compressed file: "},
      {"a gzip file inside a gzip file", compressedBy("gzip", gz),
       "x: a compressed file inside a compressed file: unpack it once first"},
  };
  for (const auto& c : cases) {
    try {
      (void)uncompressedContent(c.bytes, "x");
      ADD_FAILURE() << c.variant << ": no error";
    } catch (const InputError& error) {
      // rfind(message, 0) == 0 tests that the error text starts with the expected prefix.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.variant << ": " << error.what();
    }
  }
  try {
    (void)readInputFile(dir.name("missing.17I"));
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    // A file that cannot be opened gives the system's error text after its name.
    EXPECT_EQ(error.what(), "Cannot open file '" + dir.name("missing.17I") + "': No such file or directory");
  }
}

}  // namespace
}  // namespace vprf::testing

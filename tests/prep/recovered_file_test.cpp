// A file as the user gets it: a text of the system's own as a text, anything else byte for byte.
#include "prep/findings/recovered_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prep/tapeprep_test.h"

namespace {

using preptest::Bytes;

// The bytes behind the sync byte: a header, then the file.
Bytes onTape(const Bytes& header, const std::string& file) {
  Bytes bytes = header;
  bytes.insert(bytes.end(), file.begin(), file.end());
  return bytes;
}

struct Kind {
  const char* name;
  Bytes bytes;
  bool text;
};

TEST(RecoveredFile, ATextIsWholeLinesOfTheSevenBitSetBehindAHeaderOfNoText) {
  const Bytes header(5, 0);
  const std::string lines = "10 PRINT \"`ABC\"\r20 GOTO 10\r";
  const Kind kinds[] = {
      {"a listing", onTape(header, lines), true},
      {"Cyrillic capitals, a tab, no line end at the end",
       onTape(header, "\tFGH\x7E~}|{`\r1234567"), true},
      {"a line feed would be doubled", onTape(header, "10 PRINT\r\n20 GOTO 10\r"), false},
      {"0x7F carries no letter", onTape(header, lines + "\x7F"), false},
      {"a control character", onTape(header, lines + "\x01"), false},
      {"a byte of 8 bits", onTape(header, lines + "\xC1"), false},
      {"no line end", onTape(header, "10 PRINT 20 GOTO 10"), false},
      {"fewer than 16 bytes", onTape(header, "PRINT 1234\r"), false},
      {"16 bytes", onTape(header, "PRINT 123456789\r"), true},
      // Read as a binary file's, the letter would be its first byte, and lost as a text.
      {"a letter in the header", onTape({0, 0, 0, 0, 'A'}, lines), false},
      {"a program", preptest::payload(400, 3), false},
      {"a header alone", header, false},
      {"nothing", {}, false},
  };
  for (const Kind& kind : kinds) EXPECT_EQ(prep::isText(kind.bytes), kind.text) << kind.name;
}

}  // namespace

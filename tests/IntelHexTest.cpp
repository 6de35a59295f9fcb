/*
 * Tests the Intel HEX importer by building HEX text from byte images with the shared support
 * helpers and checking what an IntelHex object returns and keeps: the result code, the image,
 * maxAddress, firmwareInfo and crc. The fixture holds one importer. Tests that compare independent
 * cases replace it for each case, while others load several files into the same object to show
 * what a later load keeps or clears. CRC values are checked against the simulated bootloader's
 * checksum, and two tests run external HEX writers on a scratch binary so the importer also reads
 * real tool output.
 */
#include <gtest/gtest.h>

#include "firmware/IntelHex.h"
#include "shell/RegularFileInputStream.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/support/HexFiles.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace support;

namespace
{
// Returns a copy cut to its first `n` bytes; an `n` beyond the size would pad with zero bytes, as
// std::vector::resize does.
Bytes firstBytes(Bytes b, std::size_t n)
{
    b.resize(n);
    return b;
}

// A small main-board image: 64 pattern bytes, then the information block at 64.
Bytes smallFirmware()
{
    Bytes image = pattern(64);
    // The block gives length 64 and block size 32, so the CRC covers exactly the 64 pattern bytes
    // in front of it, as ValidFileFillsImageInfoAndCrc checks.
    put(image, 64, infoBlock("ObrixMBD", 1, 2, 64, 32));
    return image;
}

// Uses hexText's default layout, which firstDataRecord relies on to rebuild the file's first line
// character for character.
std::string smallFirmwareText() { return hexText(smallFirmware()); }

// The first data record of smallFirmwareText(), as it stands in the file.
std::string firstDataRecord() { return record(0, 0, firstBytes(smallFirmware(), 16)); }

std::string replaceFirst(std::string text, const std::string& what, const std::string& with)
{
    // A missing `what` fails the current test and prints the text that was looked for.
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return text.replace(at, what.size(), with);
}

// A file that places `bytes` at image position `at` (02 record for the 16-byte-aligned part,
// filler for the rest), for blocks near the image's end.
std::string textAt(std::uint32_t at, const Bytes& bytes)
{
    // Worked example: at = 0x40FED gives segmentBase 0x40FE0 and 13 zero filler bytes in front of
    // `bytes`. The 02 record gets the bytes 0x40 and 0xFE, because the uint8 casts keep only the
    // low byte of each shift. That is segment 0x40FE, whose base 0x40FE0 is the segment times 16.
    const std::uint32_t segmentBase = at & ~0xFu;
    Bytes data(at - segmentBase, 0x00);
    data.insert(data.end(), bytes.begin(), bytes.end());
    std::string text = record(2, 0, { static_cast<std::uint8_t>(segmentBase >> 12), static_cast<std::uint8_t>(segmentBase >> 4) }) + "\n";
    // Each data record has offset i, counting up by 16 from 0. The last record takes whatever is
    // left, so a block ending mid-line makes a short final record.
    for (std::size_t i = 0; i < data.size(); i += 16)
        text += record(0, static_cast<unsigned>(i), Bytes(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(std::min(i + 16, data.size())))) + "\n";
    return text + endOfFile() + "\n";
}

std::string lowerCase(std::string s)
{
    // The lambda takes unsigned char so std::tolower never receives a negative value for a byte
    // above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A maximal main-board image, its block near the end.
Bytes maximalImage()
{
    // Fills every position from 0 to imageSize - 1, so a writer's HEX file covers the whole image.
    // The block sits at the odd position 0x3F001 and gives the full imageSize as its length.
    Bytes image = pattern(imageSize, 42);
    put(image, 0x3F001, infoBlock("ObrixMB2", 2, 7, imageSize, 256));
    return image;
}

class IntelHexTest : public ::testing::Test
{
protected:
    // Held by pointer so a test can put in a fresh importer with std::make_unique and drop
    // whatever a previous load left in it.
    std::unique_ptr<IntelHex> hex = std::make_unique<IntelHex>();

    int loadText(const std::string& text) { return support::loadText(*hex, text); }

    // Loads what a HEX writer makes of `image`: `command` names the binary it reads as {bin}
    // and the HEX file it writes as {hex}.
    int loadWrittenBy(std::string command, const Bytes& image)
    {
        TempFile bin("image.bin");
        bin.write(image);
        const juce::File hexFile = bin.scratch / "image.hex";
        // Both placeholders must be present in `command`, and each path is substituted in single
        // quotes. If the tool fails, the test is marked failed, but the load still runs and its
        // result is returned.
        command = replaceFirst(command, "{bin}", "'" + bin.path() + "'");
        command = replaceFirst(command, "{hex}", "'" + hexFile.getFullPathName().toStdString() + "'");
        EXPECT_TRUE(run(command)) << command;
        return load(*hex, hexFile);
    }

    void expectImageStartsWith(const Bytes& bytes)
    {
        // Compares only the first bytes.size() positions. The ASSERT inside this helper returns
        // only from the helper, so the calling test goes on.
        ASSERT_EQ(0, std::memcmp(hex->image, bytes.data(), bytes.size()));
    }

    // The information block found at `at` in the image, field by field.
    void expectInfoAt(std::uint32_t at, const char* tag, int major, int minor, std::uint32_t length, std::uint32_t blockSize)
    {
        // Pointer identity is asserted first. If firmwareInfo is null or points elsewhere, the
        // helper returns before reading fields through it, and callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(hex->firmwareInfo, reinterpret_cast<FirmwareInfo*>(hex->image + at));
        // The tag is eight bytes with no terminator, so exactly eight characters are compared.
        EXPECT_EQ(std::string(hex->firmwareInfo->tag, 8), tag);
        EXPECT_EQ(hex->firmwareInfo->versionMajor, major);
        EXPECT_EQ(hex->firmwareInfo->versionMinor, minor);
        EXPECT_EQ(hex->firmwareInfo->length, length);
        EXPECT_EQ(hex->firmwareInfo->blockSize, blockSize);
    }
};

// One row of ResultCodes: `name` labels the failure message, `text` is the whole input, and
// `expected` is the result code the load must return.
struct ResultCase
{
    const char* name;
    std::string text;
    int expected;
};

std::vector<ResultCase> resultCases()
{
    // `body` below is `valid` up to its end-of-file record, so cases can append their own ending.
    const std::string valid = smallFirmwareText();
    // The stray-character cases below damage one field of this line. ":1G" breaks the count, ":10
    // 000" puts a blank into the offset, and "0x" breaks the type. Index 11 is a data digit, and
    // the last character is a checksum digit.
    const std::string data0 = firstDataRecord();
    const std::string body = valid.substr(0, valid.find(endOfFile()));
    // Both address records have value 0. Put in front of `valid`, they would not move any data, so
    // only the flaw each case adds decides the result.
    const std::string segment = record(2, 0, { 0x00, 0x00 });
    const std::string linear = record(4, 0, { 0x00, 0x00 });

    // Grouped by result: accepted files, files with no data in range, malformed or wrongly
    // checksummed records, and well-formed data without a usable block. The line ":0400000512" is
    // a 05 record that claims four bytes but carries one, and it is still skipped. ":0000000"
    // stops after one type digit.
    return {
        { "valid main-board file", valid, IntelHex::importOk },
        { "characters after the checksum", replaceFirst(valid, data0, data0 + "  ; comment"), IntelHex::importOk },
        { "start address records are skipped, even short ones",
          record(3, 0, { 0, 0, 0x12, 0x34 }) + "\n:0400000512\n" + valid, IntelHex::importOk },

        { "empty file", "", IntelHex::importNoAddressInRange },
        { "end-of-file record only", endOfFile() + "\n", IntelHex::importNoAddressInRange },
        { "data records with count 0 only", record(0, 0, {}) + "\n" + record(0, 0x10, {}) + "\n" + endOfFile(), IntelHex::importNoAddressInRange },

        { "line without colon", valid.substr(1), IntelHex::importFileError },
        { "blank line before the end-of-file record", body + "\n" + endOfFile() + "\n", IntelHex::importFileError },
        { "blank before the colon", " " + valid, IntelHex::importFileError },
        { "byte-order mark", "\xEF\xBB\xBF" + valid, IntelHex::importFileError },
        { "data record one character short", replaceFirst(valid, data0, data0.substr(0, data0.size() - 1)), IntelHex::importFileError },
        { "02 record one character short", segment.substr(0, segment.size() - 1) + "\n" + valid, IntelHex::importFileError },
        { "04 record one character short", linear.substr(0, linear.size() - 1) + "\n" + valid, IntelHex::importFileError },
        { "record cut inside its type field", ":0000000\n" + valid, IntelHex::importFileError },

        // A corrupted file must never reach a board: checksums are verified.
        { "data record with a wrong checksum", replaceFirst(valid, data0, record(0, 0, firstBytes(smallFirmware(), 16), 1)), IntelHex::importFileError },
        { "end-of-file record with a wrong checksum", body + ":00000001FE\n", IntelHex::importFileError },
        { "end-of-file record without its checksum", body + ":00000001\n", IntelHex::importFileError },
        { "02 record with a wrong checksum", record(2, 0, { 0, 0 }, 0x10) + "\n" + valid, IntelHex::importFileError },
        { "04 record with a wrong checksum", record(4, 0, { 0, 0 }, -1) + "\n" + valid, IntelHex::importFileError },
        { "stray character in the byte count", replaceFirst(valid, data0, ":1G" + data0.substr(3)), IntelHex::importFileError },
        { "stray character in the load offset", replaceFirst(valid, data0, ":10 000" + data0.substr(7)), IntelHex::importFileError },
        { "stray character in the type", replaceFirst(valid, data0, data0.substr(0, 7) + "0x" + data0.substr(9)), IntelHex::importFileError },
        { "stray character in the data", replaceFirst(valid, data0, data0.substr(0, 11) + "-" + data0.substr(12)), IntelHex::importFileError },
        { "stray character in the checksum", replaceFirst(valid, data0, data0.substr(0, data0.size() - 1) + "g"), IntelHex::importFileError },
        { "04 record with one address byte", record(4, 0, { 0x00 }) + "\n" + valid, IntelHex::importFileError },
        { "02 record with no address bytes", record(2, 0, {}) + "\n" + valid, IntelHex::importFileError },

        { "data without a tag", hexText(pattern(300)), IntelHex::importNotFirmware },
        { "tag in lower case", hexText(infoBlock("obrixMBD", 1, 0, 4, 1)), IntelHex::importNotFirmware },
    };
}

// A fresh importer for each case, so no earlier image or block affects the next result.
TEST_F(IntelHexTest, ResultCodes)
{
    for (const auto& c : resultCases())
    {
        hex = std::make_unique<IntelHex>();
        EXPECT_EQ(loadText(c.text), c.expected) << c.name;
    }
}

// Every byte value in every field of a record: only the 22 hexadecimal digits are taken,
// with their value; anything else, line ends included, refuses the file.
TEST_F(IntelHexTest, EveryCharacterOfARecordMustBeAHexDigit)
{
    const Bytes tagged = infoBlock("ObrixMBD", 1, 0, 4, 2);
    // The tagged record is placed right behind the one-byte record under test, so every accepted
    // variant also finds a block and returns importOk.
    const std::string rest = "\n" + record(0, 0, tagged) + "\n" + endOfFile() + "\n";
    // Maps exactly the 22 hexadecimal digits to their values and every other byte to -1.
    const auto digitValue = [](int c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };

    for (int c = 0; c < 256; ++c)
    {
        const int value = digitValue(c);

        // The low digit of the first data byte: "5?" with a checksum that fits the digit.
        std::string line = record(0, 0, { static_cast<std::uint8_t>(0x50 + std::max(value, 0)) });
        // Index 10 is the low digit of the first data byte: ':' is at 0, the count at 1-2, the
        // offset at 3-6, the type at 7-8 and the first byte at 9-10. For a digit the checksum was
        // built for 0x50 + value, so the digit's value alone decides the stored byte. For a
        // non-digit the record was built for 0x50.
        line[10] = static_cast<char>(c);
        hex = std::make_unique<IntelHex>();
        const int result = loadText(line + rest);
        if (value >= 0)
        {
            ASSERT_EQ(result, IntelHex::importOk) << c;
            EXPECT_EQ(hex->image[0], 0x50 + value) << c;
        }
        else
        {
            EXPECT_EQ(result, IntelHex::importFileError) << c;
        }

        // Digits are tried only in the data field. Non-digits are also put into the count, offset,
        // type, second data byte and checksum.
        if (value >= 0)
            continue;
        // Any other field: a character that is no digit refuses the file.
        const std::string good = record(0, 0, { 0x12, 0x34 });
        // In the two-byte record, 2 is the low count digit, 5 is an offset digit, 8 is the low
        // type digit, 12 is the low digit of the second data byte and 14 is the low checksum
        // digit.
        for (std::size_t at : { 2u, 5u, 8u, 12u, 14u })
        {
            line = good;
            line[at] = static_cast<char>(c);
            // The importer is not replaced in this inner loop, so each of these loads follows an
            // earlier one on the same object.
            EXPECT_EQ(loadText(line + rest), IntelHex::importFileError) << c << " at " << at;
        }
    }
}

TEST_F(IntelHexTest, ValidFileFillsImageInfoAndCrc)
{
    ASSERT_EQ(loadText(smallFirmwareText()), IntelHex::importOk);

    const Bytes image = smallFirmware();
    expectImageStartsWith(image);
    // Every position past the loaded bytes keeps the 0xFF fill up to the image's end.
    EXPECT_TRUE(std::all_of(hex->image + image.size(), hex->image + imageSize, [](auto b) { return b == 0xFF; }));
    ASSERT_NO_FATAL_FAILURE(expectInfoAt(64, "ObrixMBD", 1, 2, 64, 32));
    // The CRC runs over the block's length field, 64 bytes from position 0, not over everything
    // loaded.
    EXPECT_EQ(hex->crc, sim::BootloaderControl::checksum(image.data(), 64));
    // maxAddress is the highest position written, the last byte of the block.
    EXPECT_EQ(hex->maxAddress, image.size() - 1);
}

TEST_F(IntelHexTest, LineEndsAndDigitCaseLoadAlike)
{
    const Bytes image = smallFirmware();
    const std::string lf = hexText(image, 0, 16, "\n");
    std::string nul = lf;
    // Every '\n' becomes a zero byte, so NUL alone separates the records.
    std::replace(nul.begin(), nul.end(), '\n', '\0');
    const std::vector<std::pair<const char*, std::string>> variants {
        { "LF", lf },
        { "CR", hexText(image, 0, 16, "\r") },
        { "CR LF", hexText(image, 0, 16, "\r\n") },
        { "NUL", nul },
        { "lower-case digits", lowerCase(lf) },
        { "no line end after the last record", lf.substr(0, lf.size() - 1) },
    };

    // Each variant must give the same image and CRC as the LF text.
    for (const auto& [name, text] : variants)
    {
        hex = std::make_unique<IntelHex>();
        ASSERT_EQ(loadText(text), IntelHex::importOk) << name;
        expectImageStartsWith(image);
        EXPECT_EQ(hex->crc, sim::BootloaderControl::checksum(image.data(), 64)) << name;
    }
}

TEST_F(IntelHexTest, EndOfFileRecordEndsReading)
{
    const std::string valid = smallFirmwareText();
    const std::string body = valid.substr(0, valid.find(endOfFile()));

    // Without an end-of-file record the file is read to its end.
    EXPECT_EQ(loadText(body), IntelHex::importOk);

    // Nothing after the end-of-file record is read, not even a record that would overwrite the image.
    const std::string after = record(4, 0, { 0, 0 }) + "\r\n" + record(0, 0, Bytes(16, 0x55)) + "\r\nnot hex at all\r\n";
    const std::string text = body + endOfFile() + "\r\n" + after;
    juce::MemoryInputStream stream(text.data(), text.size(), false);
    ASSERT_EQ(hex->ImportHexFile(stream), IntelHex::importOk);
    expectImageStartsWith(smallFirmware());
    // The stream stops right behind the CR LF that ends the end-of-file record: the length of
    // body, plus the record, plus 2.
    EXPECT_EQ(stream.getPosition(), static_cast<juce::int64>(body.size() + endOfFile().size() + 2));
}

// Characters after a record's checksum are ignored however many there are, and the
// stream still ends up right behind the end-of-file record.
TEST_F(IntelHexTest, VeryLongLinesLoadAndKeepTheStreamPosition)
{
    const std::string valid = smallFirmwareText();
    const std::string data0 = firstDataRecord();
    // 300000 blanks and an 'x' follow the first record's checksum and must be skipped.
    const std::string text = replaceFirst(valid, data0, data0 + std::string(300000, ' ') + "x");
    const std::string withTrailingLine = text + "trailing line\n";
    juce::MemoryInputStream stream(withTrailingLine.data(), withTrailingLine.size(), false);
    ASSERT_EQ(hex->ImportHexFile(stream), IntelHex::importOk);
    expectImageStartsWith(smallFirmware());
    // The position equals the length of the text before "trailing line", so that line was left
    // unread.
    EXPECT_EQ(stream.getPosition(), static_cast<juce::int64>(text.size()));

    // A 3,000,000-character line of '0' with no colon, put in front of a valid file, refuses the
    // whole file.
    EXPECT_EQ(loadText(std::string(3000000, '0') + "\n" + valid), IntelHex::importFileError);
}

// A file cut short after it was opened, as a failed read or a shrinking file leaves the
// stream: its head, here a whole image with the block near its start, must not load as a
// shorter image. Nothing after the end-of-file record is needed, so a cut there is harmless,
// even when the read-ahead already met it. The file is longer than one read-ahead.
TEST_F(IntelHexTest, AFileCutShortAfterOpeningIsAFileError)
{
    Bytes image = pattern(0x8000, 11);
    // The block at 0x10 gives length 0x8000, so the CRC of every accepted case runs over the whole
    // image.
    put(image, 0x10, infoBlock("ObrixMB2", 3, 1, 0x8000, 64));
    const std::string valid = hexText(image);
    const std::string body = valid.substr(0, valid.find(endOfFile()));
    // The last case cuts this text 5000 characters into the tail behind the end-of-file line.
    const std::string withTrailer = valid + "trailing line\n" + std::string(100000, 'x') + "\n";
    const std::string data0 = record(0, 0, firstBytes(image, 16));
    // The first record is followed by 300000 blanks, and the cut at 200000 falls among them.
    const std::string longLine = replaceFirst(valid, data0, data0 + std::string(300000, ' '));
    ASSERT_GT(body.size(), 70000u);

    // The first line start from 70 % of the text on.
    const auto lineStart = [](const std::string& text) { return text.find('\n', text.size() * 7 / 10) + 1; };
    const auto none = std::string::npos;

    // `text` is a reference. valid, body, withTrailer and longLine outlive the array, so the
    // references stay valid through the loop.
    struct Case { const char* name; const std::string& text; std::size_t cutAt; int expected; };
    const Case cases[] = {
        { "whole file", valid, none, IntelHex::importOk },
        { "whole file without an end-of-file record", body, none, IntelHex::importOk },
        { "cut at a line start", valid, lineStart(valid), IntelHex::importFileError },
        { "cut at a line start, no end-of-file record", body, lineStart(body), IntelHex::importFileError },
        { "cut mid-line", valid, lineStart(valid) + 20, IntelHex::importFileError },
        { "cut behind a checksum, before its line end", valid, lineStart(valid) - 1, IntelHex::importFileError },
        { "cut inside the first read-ahead", valid, 1000, IntelHex::importFileError },
        { "cut to nothing", valid, 0, IntelHex::importFileError },
        { "cut inside the skipped tail of a long line", longLine, 200000, IntelHex::importFileError },
        { "cut before the end-of-file record", valid, body.size(), IntelHex::importFileError },
        { "cut behind the end-of-file record, before its line end", valid, valid.size() - 1, IntelHex::importOk },
        { "cut behind the end-of-file record, in what follows", withTrailer, valid.size() + 5000, IntelHex::importOk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stream is opened on the full file, and the file is shrunk only afterwards. The
        // importer therefore meets the cut while reading, not a shorter file at open.
        TempFile file("cut.hex");
        file.write(c.text);
        RegularFileInputStream stream(file.file);
        ASSERT_TRUE(stream.openedOk());
        if (c.cutAt != none)
        {
            ASSERT_TRUE(support::resizeFile(file.file, (std::int64_t) c.cutAt));
        }

        hex = std::make_unique<IntelHex>();
        EXPECT_EQ(hex->ImportHexFile(stream), c.expected);
        if (c.expected == IntelHex::importOk)
        {
            // Every accepted case holds the full image, so they all share one CRC.
            EXPECT_EQ(hex->crc, sim::BootloaderControl::checksum(image.data(), 0x8000));
        }
    }
}

TEST_F(IntelHexTest, ReadsFromTheStreamsCurrentPosition)
{
    const std::string prefix = "this is no HEX text\n";
    const std::string text = prefix + smallFirmwareText();
    juce::MemoryInputStream stream(text.data(), text.size(), false);
    // The prefix is not HEX, so reading must begin at the stream's current position, right behind
    // it.
    stream.setPosition(static_cast<juce::int64>(prefix.size()));
    EXPECT_EQ(hex->ImportHexFile(stream), IntelHex::importOk);
    expectImageStartsWith(smallFirmware());
}

TEST_F(IntelHexTest, RecordsArePlacedAtTheBaseOneBehindAnother)
{
    const Bytes a = pattern(16, 1), b = pattern(16, 2), c = pattern(8, 3);
    const Bytes tag = infoBlock("ObrixVox", 0, 1, 4, 1);

    // Load offsets are not used: the record at 0x0100 lands right behind the one at 0x0000.
    ASSERT_EQ(loadText(record(0, 0x0000, a) + "\n" + record(0, 0x0100, b) + "\n" + record(0, 0x7777, tag) + "\n" + endOfFile()), IntelHex::importOk);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expectImageStartsWith(expected);
    // Position 0x100, where its offset would have put b, keeps the 0xFF fill.
    EXPECT_EQ(hex->image[0x100], 0xFF);

    struct Case { const char* name; std::string address; std::uint32_t position; };
    // Worked bases: 04 record 0001 gives 0x0001 << 16 = 0x10000; 02 record 1000 gives 0x1000 * 16
    // = 0x10000; 02 record 0001 gives 0x10. The last case writes a at base 0x30000, then 04 record
    // 0000 sets the base back to 0 for c.
    const Case cases[] = {
        { "04 record 0001", record(4, 0, { 0x00, 0x01 }), 0x10000 },
        { "02 record 1000", record(2, 0, { 0x10, 0x00 }), 0x10000 },
        { "02 record 0001", record(2, 0, { 0x00, 0x01 }), 0x10 },
        { "04 record 0000 after data at 0x30000", record(4, 0, { 0x00, 0x03 }) + "\n" + record(0, 0, a) + "\n" + record(4, 0, { 0x00, 0x00 }), 0 },
    };
    for (const auto& k : cases)
    {
        hex = std::make_unique<IntelHex>();
        // c is placed at the base despite its offset 0x4444, and the tag record lands right behind
        // c's 8 bytes.
        ASSERT_EQ(loadText(k.address + "\n" + record(0, 0x4444, c) + "\n" + record(0, 0, tag) + "\n" + endOfFile()), IntelHex::importOk) << k.name;
        EXPECT_EQ(0, std::memcmp(hex->image + k.position, c.data(), c.size())) << k.name;
        EXPECT_EQ(hex->firmwareInfo, reinterpret_cast<FirmwareInfo*>(hex->image + k.position + c.size())) << k.name;
    }
}

TEST_F(IntelHexTest, MaxAddressBelongsToTheCurrentLoad)
{
    const Bytes tag = infoBlock("ObrixVC2", 0, 1, 4, 1);

    // Only byte 0 written: the highest position written is 0.
    EXPECT_EQ(hex->maxAddress, 0u);
    // The one-byte file has no block, so it is refused, yet maxAddress still counts its one
    // written position, 0.
    ASSERT_EQ(loadText(record(0, 0, { 0x42 }) + "\n" + endOfFile()), IntelHex::importNotFirmware);
    EXPECT_EQ(hex->maxAddress, 0u);

    // A larger file, then a smaller one: nothing of the first stays in the image or in maxAddress,
    // so the voice-card stream cannot carry leftovers.
    Bytes large = pattern(0x200);
    put(large, 0, tag);
    ASSERT_EQ(loadText(hexText(large)), IntelHex::importOk);
    // 0x200 bytes from position 0 give 0x1FF.
    EXPECT_EQ(hex->maxAddress, 0x1FFu);
    Bytes small = pattern(0x100, 7);
    put(small, 0, tag);
    ASSERT_EQ(loadText(hexText(small)), IntelHex::importOk);
    EXPECT_EQ(hex->maxAddress, 0xFFu);
    // The tail the first load wrote at 0x100-0x1FF is back to 0xFF after the smaller load.
    EXPECT_TRUE(std::all_of(hex->image + 0x100, hex->image + 0x200, [](auto b) { return b == 0xFF; }));

    // A failed load counts only what it wrote itself.
    ASSERT_EQ(loadText(record(0, 0, pattern(16)) + "\ngarbage\n"), IntelHex::importFileError);
    // Sixteen bytes were written before the garbage line, so the highest position is 15.
    EXPECT_EQ(hex->maxAddress, 15u);
}

TEST_F(IntelHexTest, DataOutsideTheImageIsNeverWritten)
{
    Bytes tagged = pattern(32);
    put(tagged, 0, infoBlock("ObrixMB2", 3, 4, 32, 16));
    // A good load comes first, so the cases below can show that crc and firmwareInfo survive a
    // refused load.
    ASSERT_EQ(loadText(hexText(tagged)), IntelHex::importOk);
    const auto crcBefore = hex->crc;
    const auto* infoBefore = hex->firmwareInfo;

    // The first 19 bytes of `tagged` hold its whole block: a block at 0x40FED ends on 0x40FFF in
    // TagSearchAndUnusableBlocks. Each case below therefore has a block at 0 and is refused only
    // for its out-of-range data.
    const std::string tagLine = record(0, 0, Bytes(tagged.begin(), tagged.begin() + 19)) + "\n";
    struct Case { const char* name; std::string text; };
    // Worked bases: 02 record 4100 gives 0x41000. 02 record 40FF gives 0x40FF0, where 17 bytes
    // reach 0x41000, and so does the 9-byte block at 0x40FF8. Sixteen bytes fill 0x40FF0-0x40FFF
    // before the one extra byte. 04 record FFFF gives 0xFFFF0000, and 02 record FFFF gives
    // 0xFFFF0.
    const Case cases[] = {
        { "record at 0x41000", tagLine + record(2, 0, { 0x41, 0x00 }) + "\n" + record(0, 0, { 1, 2, 3 }) + "\n" + endOfFile() },
        { "record running past the end", tagLine + record(2, 0, { 0x40, 0xFF }) + "\n" + record(0, 0, Bytes(17, 0x5A)) + "\n" },
        { "last record of a file reaching 0x41000", tagLine + textAt(0x40FF8, Bytes(9, 0x5A)) },
        { "record one byte past 0x40FFF", tagLine + record(2, 0, { 0x40, 0xFF }) + "\n" + record(0, 0, Bytes(16, 1)) + "\n" + record(0, 0, { 2 }) + "\n" },
        { "04 record FFFF", tagLine + record(4, 0, { 0xFF, 0xFF }) + "\n" + record(0, 0xFFF0, Bytes(32, 3)) + "\n" },
        { "02 record FFFF", tagLine + record(2, 0, { 0xFF, 0xFF }) + "\n" + record(0, 0, Bytes(255, 4)) + "\n" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(loadText(c.text), IntelHex::importNoAddressInRange) << c.name;
        // Bytes outside the image are not counted in maxAddress.
        EXPECT_LE(hex->maxAddress, 0x40FFFu) << c.name;
        // The members behind the image are untouched.
        EXPECT_EQ(hex->crc, crcBefore) << c.name;
        EXPECT_EQ(hex->firmwareInfo, infoBefore) << c.name;
    }

    // The last position itself is fine.
    ASSERT_EQ(loadText(tagLine + textAt(0x40FF0, Bytes(16, 0x77))), IntelHex::importOk);
    EXPECT_EQ(hex->maxAddress, 0x40FFFu);
    EXPECT_EQ(hex->image[0x40FFF], 0x77);
}

TEST_F(IntelHexTest, TagSearchAndUnusableBlocks)
{
    struct Case { const char* name; std::string text; int expected; std::uint32_t blockAt; };
    // A block is 19 bytes, so at 0x40FED it ends exactly on 0x40FFF, while at 0x40FEE only 18 of
    // its bytes fit. A tag at 0x40FF7 has 9 bytes from its start and one at 0x40FF8 has 8, neither
    // a whole block. The length may reach 0x41000 but not one more, and the block size must be at
    // least 1.
    const Case cases[] = {
        { "block ends at the image's end", textAt(0x40FED, infoBlock("ObrixMBD", 1, 0, 0x100, 64)), IntelHex::importOk, 0x40FED },
        { "block one byte past the end", textAt(0x40FEE, firstBytes(infoBlock("ObrixMBD", 1, 0, 0x100, 64), 18)), IntelHex::importNotFirmware, 0 },
        { "tag at the last searched position", textAt(0x40FF7, Bytes { 'O', 'b', 'r', 'i', 'x', 'V', 'C', '2', 0 }), IntelHex::importNotFirmware, 0 },
        { "tag only in the last eight bytes", textAt(0x40FF8, Bytes { 'O', 'b', 'r', 'i', 'x', 'V', 'o', 'x' }), IntelHex::importNotFirmware, 0 },
        { "length 0x41000", hexText(infoBlock("ObrixMBD", 1, 0, 0x41000, 64)), IntelHex::importOk, 0 },
        { "length 0x41001", hexText(infoBlock("ObrixMBD", 1, 0, 0x41001, 64)), IntelHex::importNotFirmware, 0 },
        { "length 0xFFFFFFFF", hexText(infoBlock("ObrixVox", 1, 0, 0xFFFFFFFF, 64)), IntelHex::importNotFirmware, 0 },
        { "block size 0", hexText(infoBlock("ObrixMB2", 1, 0, 0x100, 0)), IntelHex::importNotFirmware, 0 },
        { "block size 1", hexText(infoBlock("ObrixVC2", 1, 0, 0x100, 1)), IntelHex::importOk, 0 },
    };
    for (const auto& c : cases)
    {
        hex = std::make_unique<IntelHex>();
        // The good load sets firmwareInfo, so each refused case must clear it back to nullptr.
        ASSERT_EQ(loadText(smallFirmwareText()), IntelHex::importOk);
        EXPECT_EQ(loadText(c.text), c.expected) << c.name;
        if (c.expected == IntelHex::importOk)
            EXPECT_EQ(hex->firmwareInfo, reinterpret_cast<FirmwareInfo*>(hex->image + c.blockAt)) << c.name;
        else
            EXPECT_EQ(hex->firmwareInfo, nullptr) << c.name;
    }
}

TEST_F(IntelHexTest, LowestTagWinsAndFieldsAreLittleEndianAnywhere)
{
    // The block at 0x1235 is the lowest of the three, though it is not the first one put, and it
    // wins. Its odd position and multi-byte values check that the fields are read little-endian
    // from an unaligned address.
    Bytes image = pattern(0x3000);
    put(image, 0x2000, infoBlock("ObrixMBD", 9, 9, 0x10, 16));
    put(image, 0x1235, infoBlock("ObrixVC2", 0xA1, 0xB2, 0x00040F01, 0x0102));
    put(image, 0x2800, infoBlock("ObrixMB2", 7, 7, 0x10, 16));
    ASSERT_EQ(loadText(hexText(image)), IntelHex::importOk);
    ASSERT_NO_FATAL_FAILURE(expectInfoAt(0x1235, "ObrixVC2", 0xA1, 0xB2, 0x00040F01, 0x0102));

    // Each of the four accepted tags, at the odd position 33.
    for (const char* tag : { "ObrixMBD", "ObrixVox", "ObrixMB2", "ObrixVC2" })
    {
        Bytes one = pattern(100);
        put(one, 33, infoBlock(tag, 1, 2, 8, 4));
        ASSERT_EQ(loadText(hexText(one)), IntelHex::importOk) << tag;
        EXPECT_EQ(hex->firmwareInfo, reinterpret_cast<FirmwareInfo*>(hex->image + 33)) << tag;
    }
}

TEST(FirmwareInfoKind, EachTagNamesOneKindAndAllEightBytesCount)
{
    struct Case { const char* tag; bool voiceCard; bool mainBoard; };
    // "ObrixVC3" and "ObrixMBd" differ from accepted tags only in their last byte, and they match
    // neither kind.
    const Case cases[] = {
        { "ObrixVox", true, false },
        { "ObrixVC2", true, false },
        { "ObrixMBD", false, true },
        { "ObrixMB2", false, true },
        { "ObrixVC3", false, false },
        { "ObrixMBd", false, false },
    };
    for (const auto& c : cases)
    {
        // Zero-initialised, so only the tag differs between cases.
        FirmwareInfo info {};
        std::memcpy(info.tag, c.tag, sizeof(info.tag));
        EXPECT_EQ(info.isVoiceCard(), c.voiceCard) << c.tag;
        EXPECT_EQ(info.isMainBoard(), c.mainBoard) << c.tag;
    }
}

TEST_F(IntelHexTest, CrcExamples)
{
    Bytes alphabet;
    for (char c = 'a'; c <= 'z'; ++c)
        alphabet.push_back(static_cast<std::uint8_t>(c));

    struct Case { const char* name; Bytes start; std::uint32_t length; std::uint32_t expected; };
    // With "abc" and length 3 the checksum reads one word past the data: 'c' plus the 0xFF fill,
    // the word FF63. With "abcd" and length 3 that byte is 'd', so the result equals the length-4
    // case. Length 0 gives 0.
    const Case cases[] = {
        { "abcd, length 4", { 'a', 'b', 'c', 'd' }, 4, 0xA0A1 },
        { "abc, length 3: last word FF63", { 'a', 'b', 'c' }, 3, 0x3BA1 },
        { "abcd, length 3: the odd length takes byte 3", { 'a', 'b', 'c', 'd' }, 3, 0xA0A1 },
        { "a to z, length 26", alphabet, 26, 0x804FAA },
        { "length 0", alphabet, 0, 0 },
    };
    for (const auto& c : cases)
    {
        Bytes image = c.start;
        // The block sits at 0x100, behind every byte the CRC reads, with block size 2.
        put(image, 0x100, infoBlock("ObrixMBD", 1, 0, c.length, 2));
        hex = std::make_unique<IntelHex>();
        ASSERT_EQ(loadText(hexText(image)), IntelHex::importOk) << c.name;
        EXPECT_EQ(hex->crc, c.expected) << c.name;
    }
}

TEST(SimulatedBootloaderChecksum, MatchesTheHandWorkedExamples)
{
    // "abc" is padded with 0xFF by hand, matching the importer's fill, so the simulator checksums
    // the same four bytes.
    const Bytes abcd { 'a', 'b', 'c', 'd' }, abc { 'a', 'b', 'c', 0xFF };
    Bytes alphabet;
    for (char c = 'a'; c <= 'z'; ++c)
        alphabet.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(sim::BootloaderControl::checksum(abcd.data(), 4), 0xA0A1u);
    EXPECT_EQ(sim::BootloaderControl::checksum(abc.data(), 3), 0x3BA1u);
    EXPECT_EQ(sim::BootloaderControl::checksum(alphabet.data(), 26), 0x804FAAu);
}

// objcopy writes 16-byte records with CR LF and 02 records: the maximal image, byte for byte.
TEST_F(IntelHexTest, LoadsWhatObjcopyWritesForAMaximalImage)
{
    const Bytes image = maximalImage();
    // A maximal image loads whole: maxAddress is its last position and the CRC covers its full
    // length.
    ASSERT_EQ(loadWrittenBy("objcopy -I binary -O ihex {bin} {hex}", image), IntelHex::importOk);
    EXPECT_EQ(0, std::memcmp(hex->image, image.data(), imageSize));
    EXPECT_EQ(hex->maxAddress, imageSize - 1);
    EXPECT_EQ(hex->firmwareInfo, reinterpret_cast<FirmwareInfo*>(hex->image + 0x3F001));
    EXPECT_EQ(hex->crc, sim::BootloaderControl::checksum(image.data(), imageSize));
}

// srec_cat writes 32-byte records, 04 records and a start-address (05) record.
TEST_F(IntelHexTest, LoadsWhatSrecCatWrites)
{
    Bytes image = pattern(100001, 5);
    // The block at 77777 gives length 100001 and block size 100.
    put(image, 77777, infoBlock("ObrixVox", 1, 1, 100001, 100));
    ASSERT_EQ(loadWrittenBy("srec_cat {bin} -binary -execution-start-address=0x1234 -o {hex} -intel -obs=32", image), IntelHex::importOk);
    EXPECT_EQ(0, std::memcmp(hex->image, image.data(), image.size()));
    EXPECT_EQ(hex->maxAddress, image.size() - 1);
    // The length 100001 is odd, so the checksum reads one byte past the data: the 0xFF fill,
    // appended here for the comparison.
    Bytes withNext = image;
    withNext.push_back(0xFF);
    EXPECT_EQ(hex->crc, sim::BootloaderControl::checksum(withNext.data(), 100001));
}

// With 255-byte records srec_cat lets a record run across a 64 KiB boundary and places the
// next one by its load offset behind an 04 record. Placed at the 04 record's base, that one
// would overwrite the crossing record's tail and shift the rest of the image.
TEST_F(IntelHexTest, SrecCatRecordsAcrossA64KiBBoundaryAreRefused)
{
    // A line of 521 characters is 1 colon, 8 header digits, 255 * 2 data digits and 2 checksum
    // digits, so each record carries 255 bytes.
    const std::string longRecords = "srec_cat {bin} -binary -o {hex} -intel -line-length=521";
    EXPECT_EQ(loadWrittenBy(longRecords, maximalImage()), IntelHex::importFileError);

    // The same records within one segment load.
    Bytes image = pattern(0xFFFF, 3);
    put(image, 0x8000, infoBlock("ObrixMBD", 1, 0, 0xFFFF, 64));
    ASSERT_EQ(loadWrittenBy(longRecords, image), IntelHex::importOk);
    EXPECT_EQ(0, std::memcmp(hex->image, image.data(), image.size()));
}

// Each address record starts placing at its base again; a record placed over a position the
// same load wrote before refuses the file, whatever the order of segments otherwise.
TEST_F(IntelHexTest, RecordsOverPositionsWrittenBeforeAreRefused)
{
    const Bytes a = pattern(16, 1), b = pattern(16, 2);
    // The block record that makes each file firmware. Most cases put it behind linear(0), which
    // sets the base back to 0.
    const std::string tagged = record(0, 0, infoBlock("ObrixVC2", 1, 0, 4, 1)) + "\n";
    const auto linear = [](std::uint8_t segment) { return record(4, 0, { 0x00, segment }) + "\n"; };
    const auto segment = [](std::uint16_t value) { return record(2, 0, { static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value) }) + "\n"; };
    const auto data = [](const Bytes& bytes) { return record(0, 0, bytes) + "\n"; };

    struct Case { const char* name; std::string text; int expected; };
    // Worked cases: segment 0x0FFF gives base 0xFFF0, and 32 bytes reach 0x1000F, which
    // linear(1)'s base 0x10000 writes again. Segment 0x1001 puts a at 0x10010-0x1001F. Seventeen
    // bytes from 0x10000 end on 0x10010, one byte over a, while sixteen end on 0x1000F, right in
    // front of it.
    const Case cases[] = {
        { "one record twice", linear(1) + data(a) + linear(1) + data(a) + linear(0) + tagged, IntelHex::importFileError },
        { "the tag record twice", tagged + linear(0) + tagged, IntelHex::importFileError },
        { "a record crossing into the next segment, then that segment", segment(0x0FFF) + data(pattern(32, 3)) + linear(1) + data(a) + linear(0) + tagged,
          IntelHex::importFileError },
        { "one byte over the end of a record written before", segment(0x1001) + data(a) + segment(0x1000) + data(pattern(17, 4)) + linear(0) + tagged,
          IntelHex::importFileError },
        { "segments in descending order", linear(2) + data(b) + linear(1) + data(a) + linear(0) + tagged, IntelHex::importOk },
        { "a record right in front of one written before", segment(0x1001) + data(a) + segment(0x1000) + data(b) + linear(0) + tagged, IntelHex::importOk },
    };
    for (const auto& c : cases)
    {
        hex = std::make_unique<IntelHex>();
        EXPECT_EQ(loadText(c.text + endOfFile()), c.expected) << c.name;
    }

    // Descending segments land where their address records put them.
    ASSERT_EQ(loadText(cases[4].text + endOfFile()), IntelHex::importOk);
    EXPECT_EQ(0, std::memcmp(hex->image + 0x20000, b.data(), b.size()));
    EXPECT_EQ(0, std::memcmp(hex->image + 0x10000, a.data(), a.size()));
    // maxAddress is the highest position written, b's last byte, although a was written later.
    EXPECT_EQ(hex->maxAddress, 0x2000Fu);
}

// Files bigger than any read-ahead, shifted so that every line end lands on every byte
// position: a CR LF split between two reads is still one line end.
TEST_F(IntelHexTest, LineEndsSplitAcrossReadsStayOneLineEnd)
{
    Bytes image = pattern(0x18000, 9);
    put(image, 0, infoBlock("ObrixMBD", 1, 0, 0x18000, 64));
    const std::string crlf = hexText(image, 0, 16, "\r\n");
    const auto firstLineEnd = crlf.find('\r');
    // One 16-byte data record plus its CR LF.
    const std::size_t lineLength = record(0, 0, Bytes(16)).size() + 2;

    for (std::size_t shift = 0; shift < lineLength; ++shift)
    {
        std::string text = crlf;
        // The x's follow the first checksum, where trailing characters are ignored, so every later
        // line end moves by `shift`. Over all shifts from 0 to lineLength - 1, each line end takes
        // every position within a line's length.
        text.insert(firstLineEnd, std::string(shift, 'x'));
        hex = std::make_unique<IntelHex>();
        ASSERT_EQ(loadText(text), IntelHex::importOk) << "shift " << shift;
        ASSERT_EQ(0, std::memcmp(hex->image, image.data(), image.size())) << "shift " << shift;
    }
}

TEST_F(IntelHexTest, FailedLoadsLeaveCrcAndBlockOfTheLastGoodOne)
{
    ASSERT_EQ(loadText(smallFirmwareText()), IntelHex::importOk);
    const auto crc = hex->crc;
    const auto* info = hex->firmwareInfo;

    EXPECT_EQ(loadText("garbage"), IntelHex::importFileError);
    // A refused load keeps crc and firmwareInfo from the last good load, though the image itself
    // was refilled.
    EXPECT_EQ(hex->crc, crc);
    EXPECT_EQ(hex->firmwareInfo, info);
    EXPECT_EQ(hex->image[0], 0xFF); // refilled before reading

    EXPECT_EQ(loadText(hexText(pattern(40))), IntelHex::importNotFirmware);
    // A load refused as not firmware clears firmwareInfo, unlike the file error above.
    EXPECT_EQ(hex->firmwareInfo, nullptr);
}
}

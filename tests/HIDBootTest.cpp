#include <gtest/gtest.h>

#include "firmware/HIDBoot.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/support/HexFiles.h"
#include "tests/support/TestConstants.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace support;
using Sim = sim::BootloaderControl;
using sim::Misbehaviour;
using sim::SentReport;

namespace
{
constexpr unsigned short vendorId = bootloaderVendorId, productId = bootloaderProductId;
constexpr std::uint8_t ping = 0x0C, info = 0x05, begin = 0x03, writeBlock = 0x07, checksum = 0x04, reset = 0x0E;

// The client waits this long for a reply, and for the checksum's this long.
constexpr int replyTimeoutMs = 100, checksumTimeoutMs = 5000;

// A loaded machine stretches every wait, never shortens one. So a reply meant to miss its
// time-out comes ten times past it, and a wait meant to end at the time-out may take up to
// as long; a reply meant to be in time comes early in it.
constexpr int longPastTheTimeoutMs = 10 * replyTimeoutMs;
constexpr int wellInTimeMs = replyTimeoutMs / 5;

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One read as the simulated hidapi saw it: the command whose reply it waited for, and the
// time-out it asked for. Unlike the clock, which a loaded machine only ever stretches, this
// tells a 100 ms wait from a 250 ms one.
using Wait = std::pair<int, int>;

std::vector<Wait> waits()
{
    std::vector<Wait> out;
    for (const auto& r : Sim::reads())
        out.emplace_back(r.command, r.timeoutMs);
    return out;
}

Wait lastWait()
{
    const auto all = waits();
    return all.empty() ? Wait { -1, -1 } : all.back();
}

// What a report should be: a command with its parameter, or a data report with its 64 bytes.
struct Expected
{
    SentReport::Kind kind;
    Bytes bytes; // for commands only bytes 0 to 2 carry meaning
};

Expected command(std::uint8_t code, unsigned parameter = 0)
{
    return { SentReport::Kind::feature, { code, static_cast<std::uint8_t>(parameter), static_cast<std::uint8_t>(parameter >> 8) } };
}

class HIDBootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim::reset();
        Sim::attach();
    }

    void TearDown() override { Sim::reset(); }

    void freshDeviceAndImage()
    {
        Sim::reset();
        Sim::attach();
        hex = std::make_unique<IntelHex>();
    }

    // An opened device and an image of four 64-byte blocks.
    bool openedWithFourBlocks()
    {
        freshDeviceAndImage();
        loadFirmware(pattern(256), 256, 64, 0x200);
        return boot.open(vendorId, productId) == HIDBoot::bootOk;
    }

    // `data` from image position 0, the information block behind it at `blockAt`;
    // the device is set up for the same block size and checksum length.
    void loadFirmware(const Bytes& data, std::uint32_t length, std::uint16_t blockSize, std::uint32_t blockAt)
    {
        image = data;
        put(image, blockAt, infoBlock("ObrixMBD", 1, 0, length, blockSize));
        ASSERT_EQ(loadText(*hex, hexText(image)), IntelHex::importOk);
        ASSERT_EQ(hex->crc, Sim::checksum(imageBytes(0, length + 1).data(), length));
        Sim::setBlockSize(blockSize);
        Sim::setChecksumLength(length);
    }

    // Image bytes as the loaded file put them, 0xFF where it wrote nothing and past the image's end.
    Bytes imageBytes(std::size_t from, std::size_t count) const
    {
        Bytes out(count, 0xFF);
        for (std::size_t i = 0; i < count; ++i)
            if (from + i < image.size() && from + i < imageSize)
                out[i] = image[from + i];
        return out;
    }

    // The exchange of one whole update as the protocol describes it, built by hand.
    std::vector<Expected> expectedUpdate(std::uint32_t length, std::uint32_t blockSize) const
    {
        std::vector<Expected> e { command(begin) };
        for (std::uint32_t b = 0; b < length / blockSize; ++b)
        {
            for (std::uint32_t o = 0; o < blockSize; o += 64)
                e.push_back({ SentReport::Kind::output, imageBytes(b * blockSize + o, 64) });
            e.push_back(command(writeBlock, b & 0xFFFF));
        }
        e.push_back(command(checksum));
        e.push_back(command(reset));
        return e;
    }

    static void expectReports(const std::vector<SentReport>& got, const std::vector<Expected>& expected, std::size_t from = 0)
    {
        ASSERT_EQ(got.size() - from, expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& r = got[from + i];
            const auto& e = expected[i];
            ASSERT_EQ(r.length, 65u) << "report " << i;
            ASSERT_EQ(r.reportId(), 0) << "report " << i;
            ASSERT_EQ(r.kind, e.kind) << "report " << i;
            for (std::size_t j = 0; j < e.bytes.size(); ++j)
                ASSERT_EQ(r.byte(j), e.bytes[j]) << "report " << i << ", byte " << j;
        }
    }

    int openAndUpdate()
    {
        if (boot.open(vendorId, productId) != HIDBoot::bootOk)
            return -1;
        return boot.UpdateFirmware(hex.get());
    }

    std::unique_ptr<IntelHex> hex = std::make_unique<IntelHex>();
    Bytes image;
    HIDBoot boot;
};

TEST_F(HIDBootTest, NoBootloaderMeansNoDeviceAndNothingSent)
{
    Sim::unplug();
    EXPECT_EQ(boot.open(vendorId, productId), HIDBoot::bootNoDevice);
    EXPECT_EQ(boot.hidDevice, nullptr);
    EXPECT_EQ(Sim::opens(), 0);
    EXPECT_EQ(Sim::reportCount(), 0u);
    EXPECT_EQ(Sim::rejectedReports(), 0);
}

TEST_F(HIDBootTest, OpenPingsThenReadsTheInformation)
{
    Sim::setInfoBytes({ 0xDE, 0xAD, 0xBE, 0xEF });
    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
    EXPECT_NE(boot.hidDevice, nullptr);
    expectReports(Sim::reports(), { command(ping), command(info) });
    EXPECT_EQ(Bytes(boot.bootloaderInfo, boot.bootloaderInfo + 4), (Bytes { 0xDE, 0xAD, 0xBE, 0xEF }));

    // A reply within its time-out is fine.
    Sim::misbehave(ping, Misbehaviour::late, wellInTimeMs, 1);
    EXPECT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
}

TEST_F(HIDBootTest, OpenFailsAtOnceOnABadOrMissingReply)
{
    struct Case
    {
        const char* name;
        std::uint8_t command;
        Misbehaviour how;
        std::uint32_t value;
        std::size_t reportsSent;
    };
    const Case cases[] = {
        { "silent after the ping", ping, Misbehaviour::silent, 0, 1 },
        { "ping reply 8C 00 01", ping, Misbehaviour::wrongStatus, 0x0100, 1 },
        { "ping reply 8C 01 00", ping, Misbehaviour::wrongStatus, 0x0001, 1 },
        { "ping answered with its own code", ping, Misbehaviour::wrongCode, 0x0C, 1 },
        { "ping reply long past its time-out", ping, Misbehaviour::late, longPastTheTimeoutMs, 1 },
        { "info answered as a ping", info, Misbehaviour::wrongCode, 0x8C, 2 },
        { "info status not 0", info, Misbehaviour::wrongStatus, 0x0100, 2 },
        { "ping cannot be sent", ping, Misbehaviour::refused, 0, 0 },
        { "info cannot be sent", info, Misbehaviour::refused, 0, 1 },
    };
    for (const auto& c : cases)
    {
        Sim::reset();
        Sim::attach();
        Sim::misbehave(c.command, c.how, c.value);
        const auto start = Clock::now();
        EXPECT_EQ(boot.open(vendorId, productId), HIDBoot::bootFailed) << c.name;
        const auto elapsed = millisecondsSince(start);
        EXPECT_NE(boot.hidDevice, nullptr) << c.name;
        EXPECT_EQ(Sim::reportCount(), c.reportsSent) << c.name;
        if (c.how == Misbehaviour::silent || c.how == Misbehaviour::late)
        {
            EXPECT_EQ(lastWait(), Wait(c.command, replyTimeoutMs)) << c.name;
            EXPECT_LT(elapsed, longPastTheTimeoutMs) << c.name;
        }
    }

    // Gone right after the ping arrived: the read fails rather than waits.
    Sim::reset();
    Sim::attach();
    Sim::vanishAfterReports(1);
    EXPECT_EQ(boot.open(vendorId, productId), HIDBoot::bootFailed);
    EXPECT_EQ(Sim::reportCount(), 1u);
}

TEST_F(HIDBootTest, FourBlocksOfOneReportEach)
{
    loadFirmware(pattern(256), 256, 64, 0x200);
    ASSERT_EQ(openAndUpdate(), HIDBoot::bootOk);

    const auto reports = Sim::reports();
    std::vector<Expected> expected { command(begin) };
    for (unsigned b = 0; b < 4; ++b)
    {
        expected.push_back({ SentReport::Kind::output, imageBytes(b * 64, 64) });
        expected.push_back(command(writeBlock, b));
    }
    expected.push_back(command(checksum));
    expected.push_back(command(reset));
    expectReports(reports, expected, 2);

    // Block numbers 00 00, 01 00, 02 00, 03 00.
    for (unsigned b = 0; b < 4; ++b)
    {
        const auto& w = reports[2 + 2 + 2 * b];
        EXPECT_EQ(w.byte(1), b);
        EXPECT_EQ(w.byte(2), 0);
    }
    const Bytes flash = Sim::flash();
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 256), imageBytes(0, 256));
    EXPECT_TRUE(Sim::resetReceived());
    EXPECT_DOUBLE_EQ(boot.progress, 0.75);

    // The next update starts its progress afresh, even when it fails before its first block.
    Sim::misbehave(writeBlock, Misbehaviour::refused, 0, 4);
    EXPECT_EQ(openAndUpdate(), HIDBoot::bootFailed);
    EXPECT_DOUBLE_EQ(boot.progress, 0.0);
}

TEST_F(HIDBootTest, BlockLayouts)
{
    struct Case
    {
        const char* name;
        std::uint32_t length;
        std::uint16_t blockSize;
        std::size_t dataSize;
        std::size_t reportsAfterBegin;
    };
    const Case cases[] = {
        { "S 100: two reports per block, the second runs into the next block", 300, 100, 400, 3 * 3 + 2 },
        { "S 1: one report per block, the byte and the 63 after it", 10, 1, 100, 10 * 2 + 2 },
        { "L 300, S 128: two blocks, bytes 256 to 299 not sent", 300, 128, 256, 2 * 3 + 2 },
        { "L below S: no block (the device's erased flash matches)", 50, 64, 0, 2 },
        { "L 0", 0, 64, 64, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshDeviceAndImage();
        loadFirmware(pattern(c.dataSize, c.blockSize), c.length, c.blockSize, 0x1000);
        ASSERT_EQ(openAndUpdate(), HIDBoot::bootOk);
        const auto reports = Sim::reports();
        ASSERT_EQ(reports.size(), 2 + 1 + c.reportsAfterBegin);
        expectReports(reports, expectedUpdate(c.length, c.blockSize), 2);
        const Bytes flash = Sim::flash();
        const std::size_t programmed = c.length / c.blockSize * c.blockSize;
        EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<long>(programmed)), imageBytes(0, programmed));
    }

    // S 100, spelled out: block 0's second report carries bytes 64 to 99 and then the next block's first 28.
    {
        freshDeviceAndImage();
        loadFirmware(pattern(400, 3), 300, 100, 0x1000);
        ASSERT_EQ(openAndUpdate(), HIDBoot::bootOk);
        const auto r = Sim::reports();
        EXPECT_EQ(r[4].kind, SentReport::Kind::output);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(r[4].byte(static_cast<std::size_t>(i)), image[static_cast<std::size_t>(64 + i)]);
        // The last block's second report reaches past L: bytes 264 to 327.
        EXPECT_EQ(r[10].byte(63), image[327]);
    }
}

TEST_F(HIDBootTest, TailBeyondTheLastBlockCountsOnlyInTheChecksum)
{
    // The device never receives bytes 256 to 299, so its flash keeps them erased: the update
    // succeeds only when the file left them erased too.
    Bytes erasedTail = pattern(256);
    loadFirmware(erasedTail, 300, 128, 0x1000);
    EXPECT_EQ(openAndUpdate(), HIDBoot::bootOk);

    freshDeviceAndImage();
    loadFirmware(pattern(300), 300, 128, 0x1000);
    EXPECT_EQ(openAndUpdate(), HIDBoot::bootFailed);
    EXPECT_FALSE(Sim::resetReceived());
    EXPECT_EQ(Sim::reports().back().byte(0), checksum);
}

TEST_F(HIDBootTest, BlockNumbersRepeatAfter65536Blocks)
{
    constexpr std::uint32_t blocks = 65536 + 4;
    loadFirmware(pattern(blocks), blocks, 1, blocks);
    ASSERT_EQ(openAndUpdate(), HIDBoot::bootOk);

    const auto reports = Sim::reports();
    std::vector<unsigned> numbers;
    for (const auto& r : reports)
        if (r.kind == SentReport::Kind::feature && r.byte(0) == writeBlock)
            numbers.push_back(r.byte(1) | (r.byte(2) << 8));
    ASSERT_EQ(numbers.size(), blocks);
    EXPECT_EQ(numbers[65535], 65535u);
    EXPECT_EQ(numbers[65536], 0u);
    EXPECT_EQ(numbers[65539], 3u);
    EXPECT_EQ(Sim::blocksProgrammed(), static_cast<int>(blocks));
    EXPECT_DOUBLE_EQ(boot.progress, (blocks - 1) / static_cast<double>(blocks));
}

TEST_F(HIDBootTest, ProgrammingStopsAtTheFirstFailureWithoutReset)
{
    struct Case
    {
        const char* name;
        std::uint8_t command;
        Misbehaviour how;
        std::uint32_t value;
        int occurrence;
        std::size_t lastReport; // index of the last report the device receives
    };
    // Open: reports 0-1. Begin: 2. Block b: data 3 + 2b, write 4 + 2b. Checksum: 11. Reset: 12.
    const Case cases[] = {
        { "write-block reply with another code", writeBlock, Misbehaviour::wrongCode, 0x88, 1, 6 },
        { "wrong low byte of the block number", writeBlock, Misbehaviour::wrongBlockEcho, 0x0001, 2, 8 },
        { "wrong high byte of the block number", writeBlock, Misbehaviour::wrongBlockEcho, 0x0100, 0, 4 },
        { "no write-block reply", writeBlock, Misbehaviour::silent, 0, 3, 10 },
        { "write-block reply long past its time-out", writeBlock, Misbehaviour::late, longPastTheTimeoutMs, 1, 6 },
        { "checksum reply with another code", checksum, Misbehaviour::wrongCode, 0x85, 0, 11 },
        { "checksum status not 0", checksum, Misbehaviour::wrongStatus, 0x0001, 0, 11 },
        { "checksum off by one bit", checksum, Misbehaviour::wrongChecksum, 0x000001, 0, 11 },
        { "checksum with byte 6 set", checksum, Misbehaviour::wrongChecksum, 0x01000000, 0, 11 },
        { "begin cannot be sent", begin, Misbehaviour::refused, 0, 0, 1 },
        { "write-block cannot be sent", writeBlock, Misbehaviour::refused, 0, 1, 5 },
        { "checksum command cannot be sent", checksum, Misbehaviour::refused, 0, 0, 10 },
        { "reset cannot be sent", reset, Misbehaviour::refused, 0, 0, 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openedWithFourBlocks());
        Sim::misbehave(c.command, c.how, c.value, c.occurrence);
        EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed);
        EXPECT_EQ(Sim::reportCount(), c.lastReport + 1);
        EXPECT_EQ(Sim::rejectedReports(), c.how == Misbehaviour::refused ? 1 : 0);
        EXPECT_FALSE(Sim::resetReceived());
        if (c.how == Misbehaviour::silent || c.how == Misbehaviour::late)
        {
            EXPECT_EQ(lastWait(), Wait(c.command, replyTimeoutMs));
        }
    }
}

TEST_F(HIDBootTest, ADeviceThatVanishesEndsTheUpdate)
{
    struct Case { const char* name; int reportsAfterOpen; };
    const Case cases[] = {
        { "between two data reports", 4 },      // begin, data, write, data: the next write fails
        { "right after a write-block command", 3 }, // its reply never comes: the read fails
        { "right after the checksum command", 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openedWithFourBlocks());
        Sim::vanishAfterReports(c.reportsAfterOpen);
        const auto start = Clock::now();
        EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed);
        // hidapi's -1 ends it at once. The bound tells that apart from sitting out the
        // checksum's time-out; a write-block's is too short to tell apart by the clock.
        EXPECT_LT(millisecondsSince(start), checksumTimeoutMs / 5);
        EXPECT_EQ(Sim::reportCount(), 2u + static_cast<std::size_t>(c.reportsAfterOpen));
        EXPECT_LE(Sim::rejectedReports(), 1);
        EXPECT_FALSE(Sim::resetReceived());
    }
}

TEST_F(HIDBootTest, AStrayInputReportFailsTheNextReply)
{
    loadFirmware(pattern(256), 256, 64, 0x200);
    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
    Sim::sendUnsolicitedReply({ 0x8C });
    EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed);
    EXPECT_EQ(Sim::reportCount(), 2u + 3u); // begin, data, write block 0
}

TEST_F(HIDBootTest, ChecksumReplyMayTakeUpTo5Seconds)
{
    loadFirmware(pattern(256), 256, 64, 0x200);
    Sim::misbehave(checksum, Misbehaviour::late, longPastTheTimeoutMs);
    EXPECT_EQ(openAndUpdate(), HIDBoot::bootOk);

    Sim::reset();
    Sim::attach();
    loadFirmware(pattern(256), 256, 64, 0x200);
    Sim::misbehave(checksum, Misbehaviour::silent);
    const auto start = Clock::now();
    EXPECT_EQ(openAndUpdate(), HIDBoot::bootFailed);
    EXPECT_LT(millisecondsSince(start), checksumTimeoutMs + 2000);
    EXPECT_EQ(lastWait(), Wait(checksum, checksumTimeoutMs));
    EXPECT_FALSE(Sim::resetReceived());
}

TEST_F(HIDBootTest, EachReplyIsAwaitedWithItsOwnTimeout)
{
    // Blocks of two reports each: data reports get no reply and so no read.
    loadFirmware(pattern(384), 384, 128, 0x400);
    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
    std::vector<Wait> expected { { ping, replyTimeoutMs }, { info, replyTimeoutMs } };
    EXPECT_EQ(waits(), expected);

    ASSERT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootOk);
    for (int block = 0; block < 3; ++block)
        expected.push_back({ writeBlock, replyTimeoutMs });
    expected.push_back({ checksum, checksumTimeoutMs }); // the only slow answer
    EXPECT_EQ(waits(), expected);
}

// A block that ends less than 64 bytes before the image's end: its last report holds
// erased flash (0xFF) where the image ends, never memory behind it.
TEST_F(HIDBootTest, ReportsPastTheImagesEndCarryFF)
{
    Bytes full = pattern(imageSize, 11);
    loadFirmware(full, imageSize, 65, 0x20000); // 4096 blocks of 65 bytes end exactly at 0x41000
    ASSERT_NE(image[imageSize - 1], 0xFF);
    ASSERT_EQ(openAndUpdate(), HIDBoot::bootOk);

    const auto reports = Sim::reports();
    const auto& last = reports[reports.size() - 4]; // ..., last data report, write block, checksum, reset
    ASSERT_EQ(last.kind, SentReport::Kind::output);
    EXPECT_EQ(last.byte(0), image[imageSize - 1]);
    for (std::size_t i = 1; i < 64; ++i)
        EXPECT_EQ(last.byte(i), 0xFF) << i;
    EXPECT_EQ(Sim::flash(), imageBytes(0, imageSize));
}

TEST_F(HIDBootTest, RefusesToProgramWithoutHandleOrUsableImage)
{
    loadFirmware(pattern(256), 256, 64, 0x200);
    EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed); // never opened
    EXPECT_EQ(boot.GetBootloaderInfo(), HIDBoot::bootFailed);
    EXPECT_EQ(Sim::reportCount(), 0u);

    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
    EXPECT_EQ(boot.UpdateFirmware(nullptr), HIDBoot::bootFailed);

    // Blocks the loader would refuse, written into the image behind its back.
    auto* blockSize = reinterpret_cast<std::uint8_t*>(&hex->firmwareInfo->blockSize);
    blockSize[0] = blockSize[1] = 0;
    EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed);
    blockSize[0] = 64;
    auto* length = reinterpret_cast<std::uint8_t*>(&hex->firmwareInfo->length);
    length[2] = 0x05; // 0x50100
    EXPECT_EQ(boot.UpdateFirmware(hex.get()), HIDBoot::bootFailed);

    EXPECT_EQ(Sim::reportCount(), 2u); // the open's ping and info only
}

TEST_F(HIDBootTest, EachOpenClosesTheHandleItReplaces)
{
    loadFirmware(pattern(256), 256, 64, 0x200);
    {
        HIDBoot local;
        ASSERT_EQ(local.open(vendorId, productId), HIDBoot::bootOk);
        const int first = Sim::handleId(local.hidDevice);
        ASSERT_EQ(local.open(vendorId, productId), HIDBoot::bootOk);
        const int second = Sim::handleId(local.hidDevice);
        EXPECT_NE(first, second);
        EXPECT_EQ(Sim::opens(), 2);
        EXPECT_EQ(Sim::closes(), 1);
        EXPECT_EQ(Sim::liveHandles(), 1);

        ASSERT_EQ(local.UpdateFirmware(hex.get()), HIDBoot::bootOk);
        const auto reports = Sim::reports();
        for (std::size_t i = 2; i < reports.size(); ++i)
            EXPECT_EQ(reports[i].handle, second) << i;
        EXPECT_EQ(Sim::liveHandles(), 1); // an update leaves its handle open
    }
    // Destroyed: its last handle is closed too.
    EXPECT_EQ(Sim::closes(), 2);
    EXPECT_EQ(Sim::liveHandles(), 0);

    // An open that finds no device still closes the old handle.
    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);
    Sim::unplug();
    EXPECT_EQ(boot.open(vendorId, productId), HIDBoot::bootNoDevice);
    EXPECT_EQ(boot.hidDevice, nullptr);
    EXPECT_EQ(Sim::liveHandles(), 0);
    EXPECT_EQ(Sim::badCloses(), 0);
}

// The job runs the update on a worker thread while the message thread may look on.
TEST_F(HIDBootTest, UpdateOnAWorkerThreadWhileOthersWatch)
{
    loadFirmware(pattern(0x8000), 0x8000, 64, 0x9000);
    ASSERT_EQ(boot.open(vendorId, productId), HIDBoot::bootOk);

    std::atomic<int> result { -1 };
    std::thread worker([&] { result = boot.UpdateFirmware(hex.get()); });
    double lastProgress = 0;
    while (result == -1)
    {
        const double p = boot.progress;
        EXPECT_GE(p, lastProgress);
        lastProgress = p;
        Sim::reportCount();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(result, HIDBoot::bootOk);
    EXPECT_EQ(Sim::blocksProgrammed(), 0x8000 / 64);
}
}

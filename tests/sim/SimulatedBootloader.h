#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Stands in for hidapi in the test executable: the product's calls to hid_* land
// here. The bootloader can be attached or unplugged; while attached it shows up
// in enumerations with the main board's vendor and product ID, opens, and answers
// the bootloader commands the way the board does, keeping what it was sent as its
// flash. Tests can make it misbehave. Every function is safe to call from any thread.
namespace sim
{
// What the bootloader does instead of its normal answer to one command.
enum class Misbehaviour
{
    silent,          // no reply at all
    late,            // the normal reply, `value` milliseconds after the command
    wrongCode,       // reply byte 0 is `value`
    wrongStatus,     // reply bytes 1 and 2 hold `value`, little-endian
    wrongBlockEcho,  // write-block reply echoes the block number XOR `value`
    wrongChecksum,   // checksum reply carries the right checksum XOR `value`
    refused          // the command does not go out: the sending call returns -1
};

// One report as the host handed it over: the whole buffer, report ID included.
struct SentReport
{
    enum class Kind { feature, output };

    Kind kind;
    int handle;                          // which open handle it came through (see handleId)
    std::size_t length;                  // the length argument of the call
    std::array<std::uint8_t, 65> buffer; // the first 65 bytes of the buffer, zero beyond `length`

    std::uint8_t reportId() const { return buffer[0]; }
    std::uint8_t byte(std::size_t i) const { return buffer[i + 1]; } // report byte i, after the ID
};

// One hid_read_timeout call as the host made it. A wait can only be judged by what was
// asked for: the clock of a loaded machine only ever says it took longer.
struct ReadRequest
{
    int handle;     // which open handle it read from (see handleId); -1 for any other pointer
    int command;    // the last command the device had received through that handle, -1 for none yet
    int timeoutMs;  // the `milliseconds` argument: -1 waits for ever, 0 not at all
};

struct BootloaderControl
{
    static constexpr std::uint8_t cmdPing = 0x0C, cmdInfo = 0x05, cmdBegin = 0x03,
                                  cmdWriteBlock = 0x07, cmdChecksum = 0x04, cmdReset = 0x0E;
    static constexpr std::size_t flashSize = 0x41000;

    static void attach();
    static void unplug();
    static bool isAttached();
    static int enumerationCount();   // hid_enumerate calls since the last reset()
    static int liveEnumerations();   // lists handed out and not yet freed
    // Unplugs, forgets all reports, misbehaviours and settings, erases the flash.
    // Handles opened before stay dead, and may still be closed.
    static void reset();

    // Device settings (kept until reset()).
    static void setBlockSize(std::uint32_t bytes);       // bytes the device programs per block; 64 by default
    static void setChecksumLength(std::uint32_t bytes);  // bytes the checksum covers; by default all programmed blocks
    static void setInfoBytes(std::array<std::uint8_t, 4> bytes);

    // The `occurrence`-th time (counted from 0) command `command` arrives, answer it as `how` says.
    static void misbehave(std::uint8_t command, Misbehaviour how, std::uint32_t value = 0, int occurrence = 0);
    // The device disappears from the bus right after it has received `reports` more reports.
    static void vanishAfterReports(int reports);
    // An input report the device sends of its own accord: it waits in every open handle's queue.
    static void sendUnsolicitedReply(std::array<std::uint8_t, 64> report);

    // What the device saw.
    static std::vector<SentReport> reports();
    static std::size_t reportCount();
    static int rejectedReports();  // sends that failed: refused, bad or dead handle, device gone
    static std::vector<std::uint8_t> flash();
    static int blocksProgrammed();
    static bool resetReceived();
    static std::vector<ReadRequest> reads(); // every hid_read_timeout call, in order

    // Handles: hid_open successes and hid_close calls since reset(); handles open right now
    // (not cleared by reset()); hid_close calls with a pointer that is not an open handle.
    static int opens();
    static int closes();
    static int liveHandles();
    static int badCloses();
    static int handleId(const void* hidDevice); // -1 for an unknown pointer

    // The bootloader's own checksum, as the device computes it over its flash; an odd
    // length takes data[length] as the high byte of the last word.
    static std::uint32_t checksum(const std::uint8_t* data, std::size_t length);
};
}

/*
 * Stands in for hidapi with one simulated bootloader device whose state lives in globals guarded
 * by simMutex, so tests can steer it through BootloaderControl while the program calls into it
 * from any thread. Feature reports carry commands, and handleCommand answers each one by queueing
 * a reply on the sending handle. Output reports only gather payload, which the next write-block
 * command programs into flash. Each reply waits in its handle's queue until it is due, and
 * simChanged wakes readers when replies, closes or unplugging change what they wait on. Unplugging
 * or reset starts a new generation, which makes older handles fail.
 */
#include "tests/sim/SimulatedBootloader.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace
{
using Clock = std::chrono::steady_clock;
using Control = sim::BootloaderControl;

constexpr unsigned short bootloaderVendorId = 0x16D0;
constexpr unsigned short bootloaderProductId = 0x0B80;
constexpr std::size_t reportSize = 64;

// hid_read_timeout hands a reply out only once due is reached; a late fault moves due into the
// future.
struct Reply
{
    std::array<std::uint8_t, reportSize> bytes;
    Clock::time_point due;
};

struct Fault
{
    // value is read according to how: an XOR mask for wrongBlockEcho and wrongChecksum,
    // milliseconds for late, the reply code for wrongCode and the status word for wrongStatus.
    sim::Misbehaviour how;
    std::uint32_t value;
};

std::mutex simMutex;
std::condition_variable simChanged;

bool attached = false;
// liveLists counts enumeration entries not yet freed, so leaked lists show up.
int enumerations = 0;
int liveLists = 0;

// A handle belongs to one "plug-in" of the device; unplugging or reset() starts a new one,
// and handles of an earlier one fail every call but hid_close.
int generation = 0;
int nextHandleId = 1;
// badCloseCalls counts hid_close calls on pointers that are not open, including ones already
// closed.
int openCalls = 0, closeCalls = 0, badCloseCalls = 0;

// Also sets the checksummed length until setChecksumLength overrides it.
std::uint32_t blockSize = 64;
std::uint32_t checksumLength = 0;
bool checksumLengthSet = false;
std::array<std::uint8_t, 4> infoBytes { 0x01, 0x02, 0x03, 0x04 };

// occurrence is 0-based: the first arrival of a command since reset is occurrence 0.
std::map<std::pair<std::uint8_t, int>, Fault> faults; // (command, occurrence) -> fault
std::map<std::uint8_t, int> commandsSeen;
// Any value of 0 or below means no vanishing is pending.
int reportsUntilVanish = -1;

std::vector<sim::SentReport> sentReports;
std::vector<sim::ReadRequest> readRequests;
std::vector<std::uint8_t> flashMemory(Control::flashSize, 0xFF);
// Holds 64 bytes for each hid_write since the last write-block command.
std::vector<std::uint8_t> pendingData;
int blocksWritten = 0;
bool resetSeen = false;
int rejectedSends = 0;
}

struct hid_device_
{
    int id;
    int generation;
    std::deque<Reply> queue;
    int lastCommand; // tells a test which reply a read was waiting for
};

namespace
{
std::set<hid_device_*> openHandles;

bool alive(const hid_device_* dev)
{
    return attached && dev->generation == generation;
}

// Bumping generation makes every open handle fail at once, and the notify wakes blocked reads so
// they return -1 instead of waiting out their timeout.
void goAway()
{
    attached = false;
    ++generation;
    simChanged.notify_all();
}

void record(sim::SentReport::Kind kind, hid_device_* dev, const unsigned char* data, size_t length)
{
    // The full sent length is recorded, but only as much as buffer holds is copied.
    sim::SentReport r { kind, dev->id, length, {} };
    if (data != nullptr)
        std::memcpy(r.buffer.data(), data, std::min(length, r.buffer.size()));
    sentReports.push_back(r);
}

// Counts one received report towards a pending vanishAfterReports().
void countReport()
{
    // The device goes away only after this report was handled. With vanishAfterReports(2), the
    // second report's reply is queued, but the read for it fails.
    if (reportsUntilVanish > 0 && --reportsUntilVanish == 0)
    {
        reportsUntilVanish = -1;
        goAway();
    }
}

void queueReply(hid_device_* dev, std::array<std::uint8_t, reportSize> bytes, int delayMs = 0)
{
    dev->queue.push_back({ bytes, Clock::now() + std::chrono::milliseconds(delayMs) });
    simChanged.notify_all();
}

std::uint32_t deviceChecksum()
{
    // By default the length is what was programmed; for example, 3 blocks of 64 give 192. A length
    // beyond the flash is padded with 0xFF.
    const std::uint32_t length = checksumLengthSet ? checksumLength
                                                   : static_cast<std::uint32_t>(blocksWritten) * blockSize;
    // The word that straddles an odd length's end takes its high byte from erased flash past the end.
    std::vector<std::uint8_t> covered(flashMemory.begin(), flashMemory.begin() + std::min<std::size_t>(length, flashMemory.size()));
    covered.resize(length + 1, 0xFF);
    return Control::checksum(covered.data(), length);
}

void programBlock()
{
    const std::size_t start = static_cast<std::size_t>(blocksWritten) * blockSize;
    // Payload beyond blockSize is dropped by the clear below, and a short payload leaves the rest
    // of the block erased. A block past the end of the flash is only counted.
    for (std::size_t i = 0; i < blockSize && start + i < flashMemory.size(); ++i)
        flashMemory[start + i] = i < pendingData.size() ? pendingData[i] : 0xFF;
    ++blocksWritten;
    pendingData.clear();
}

// The misbehaviour set for this arrival of the command, if any; counts the arrival.
const Fault* faultFor(std::uint8_t command)
{
    const int occurrence = commandsSeen[command]++;
    const auto found = faults.find({ command, occurrence });
    return found != faults.end() ? &found->second : nullptr;
}

void handleCommand(hid_device_* dev, const std::uint8_t* report, const Fault* fault)
{
    const std::uint8_t command = report[0];

    std::array<std::uint8_t, reportSize> reply {};
    // Every reply starts with the command code with its top bit set.
    reply[0] = static_cast<std::uint8_t>(command | 0x80);

    switch (command)
    {
        case Control::cmdPing:
            break;
        case Control::cmdInfo:
            std::copy(infoBytes.begin(), infoBytes.end(), reply.begin() + 3);
            break;
        // Erases the flash and restarts block counting; no reply is sent.
        case Control::cmdBegin:
            std::fill(flashMemory.begin(), flashMemory.end(), 0xFF);
            pendingData.clear();
            blocksWritten = 0;
            return;
        case Control::cmdWriteBlock:
        {
            programBlock();
            // The block number comes from report bytes 1 and 2, low byte first.
            std::uint32_t echo = report[1] | (report[2] << 8);
            if (fault != nullptr && fault->how == sim::Misbehaviour::wrongBlockEcho)
                echo ^= fault->value;
            reply[1] = static_cast<std::uint8_t>(echo);
            reply[2] = static_cast<std::uint8_t>(echo >> 8);
            break;
        }
        case Control::cmdChecksum:
        {
            std::uint32_t sum = deviceChecksum();
            if (fault != nullptr && fault->how == sim::Misbehaviour::wrongChecksum)
                sum ^= fault->value;
            for (int i = 0; i < 4; ++i)
                reply[3 + i] = static_cast<std::uint8_t>(sum >>(8 * i));
            break;
        }
        case Control::cmdReset:
            resetSeen = true;
            return;
        default:
            return; // unknown commands get no answer
    }

    // Faults are applied after the normal reply is built. A refused command never reaches this
    // point, because hid_send_feature_report has already returned.
    int delayMs = 0;
    if (fault != nullptr)
    {
        switch (fault->how)
        {
            case sim::Misbehaviour::silent:      return;
            case sim::Misbehaviour::late:        delayMs = static_cast<int>(fault->value); break;
            case sim::Misbehaviour::wrongCode:   reply[0] = static_cast<std::uint8_t>(fault->value); break;
            case sim::Misbehaviour::wrongStatus:
                reply[1] = static_cast<std::uint8_t>(fault->value);
                reply[2] = static_cast<std::uint8_t>(fault->value >> 8);
                break;
            case sim::Misbehaviour::wrongBlockEcho:
            case sim::Misbehaviour::wrongChecksum:
            case sim::Misbehaviour::refused:
                break;
        }
    }
    queueReply(dev, reply, delayMs);
}

// Shared front of both sending calls: checks the handle, records, counts towards vanishing.
bool acceptReport(sim::SentReport::Kind kind, hid_device* dev, const unsigned char* data, size_t length)
{
    // Rejected reports are counted but not recorded. Rejecting length 0 here keeps reportBytes
    // from computing length - 1 on zero.
    if (dev == nullptr || openHandles.count(dev) == 0 || ! alive(dev) || data == nullptr || length == 0)
    {
        ++rejectedSends;
        return false;
    }
    record(kind, dev, data, length);
    return true;
}

std::array<std::uint8_t, reportSize> reportBytes(const unsigned char* data, size_t length)
{
    // hidapi strips the report ID (byte 0); the device sees the rest, zero-padded to its report size.
    std::array<std::uint8_t, reportSize> bytes {};
    // Copies at most 64 bytes; a shorter report leaves trailing zeros.
    std::memcpy(bytes.data(), data + 1, std::min(length - 1, reportSize));
    return bytes;
}
}

namespace sim
{
void BootloaderControl::attach()
{
    std::lock_guard<std::mutex> l(simMutex);
    // Only a fresh attach bumps the generation, so attaching twice keeps open handles working.
    if (! attached)
        ++generation;
    attached = true;
}

void BootloaderControl::unplug()
{
    std::lock_guard<std::mutex> l(simMutex);
    if (attached)
        goAway();
}

bool BootloaderControl::isAttached() { std::lock_guard<std::mutex> l(simMutex); return attached; }
int BootloaderControl::enumerationCount() { std::lock_guard<std::mutex> l(simMutex); return enumerations; }
int BootloaderControl::liveEnumerations() { std::lock_guard<std::mutex> l(simMutex); return liveLists; }

// Always starts a new generation, so earlier handles fail, though they stay in openHandles until
// closed; nextHandleId and liveLists carry on. The device is left unplugged.
void BootloaderControl::reset()
{
    std::lock_guard<std::mutex> l(simMutex);
    goAway();
    enumerations = 0;
    openCalls = closeCalls = badCloseCalls = 0;
    blockSize = 64;
    checksumLength = 0;
    checksumLengthSet = false;
    infoBytes = { 0x01, 0x02, 0x03, 0x04 };
    faults.clear();
    commandsSeen.clear();
    reportsUntilVanish = -1;
    sentReports.clear();
    readRequests.clear();
    std::fill(flashMemory.begin(), flashMemory.end(), 0xFF);
    pendingData.clear();
    blocksWritten = 0;
    resetSeen = false;
    rejectedSends = 0;
}

void BootloaderControl::setBlockSize(std::uint32_t bytes) { std::lock_guard<std::mutex> l(simMutex); blockSize = bytes; }

void BootloaderControl::setChecksumLength(std::uint32_t bytes)
{
    std::lock_guard<std::mutex> l(simMutex);
    checksumLength = bytes;
    checksumLengthSet = true;
}

void BootloaderControl::setInfoBytes(std::array<std::uint8_t, 4> bytes) { std::lock_guard<std::mutex> l(simMutex); infoBytes = bytes; }

void BootloaderControl::misbehave(std::uint8_t command, Misbehaviour how, std::uint32_t value, int occurrence)
{
    std::lock_guard<std::mutex> l(simMutex);
    faults[{ command, occurrence }] = { how, value };
}

void BootloaderControl::vanishAfterReports(int reports)
{
    std::lock_guard<std::mutex> l(simMutex);
    reportsUntilVanish = reports;
    // 0 unplugs at once; a positive count waits for that many accepted reports, feature or output.
    if (reports == 0)
        goAway();
}

void BootloaderControl::sendUnsolicitedReply(std::array<std::uint8_t, 64> report)
{
    std::lock_guard<std::mutex> l(simMutex);
    // Each live open handle gets the reply, due at once.
    for (auto* dev : openHandles)
        if (alive(dev))
            queueReply(dev, report);
}

std::vector<SentReport> BootloaderControl::reports() { std::lock_guard<std::mutex> l(simMutex); return sentReports; }
int BootloaderControl::rejectedReports() { std::lock_guard<std::mutex> l(simMutex); return rejectedSends; }
std::size_t BootloaderControl::reportCount() { std::lock_guard<std::mutex> l(simMutex); return sentReports.size(); }
std::vector<std::uint8_t> BootloaderControl::flash() { std::lock_guard<std::mutex> l(simMutex); return flashMemory; }
int BootloaderControl::blocksProgrammed() { std::lock_guard<std::mutex> l(simMutex); return blocksWritten; }
bool BootloaderControl::resetReceived() { std::lock_guard<std::mutex> l(simMutex); return resetSeen; }
std::vector<ReadRequest> BootloaderControl::reads() { std::lock_guard<std::mutex> l(simMutex); return readRequests; }
int BootloaderControl::opens() { std::lock_guard<std::mutex> l(simMutex); return openCalls; }
int BootloaderControl::closes() { std::lock_guard<std::mutex> l(simMutex); return closeCalls; }
int BootloaderControl::liveHandles() { std::lock_guard<std::mutex> l(simMutex); return static_cast<int>(openHandles.size()); }
int BootloaderControl::badCloses() { std::lock_guard<std::mutex> l(simMutex); return badCloseCalls; }

int BootloaderControl::handleId(const void* hidDevice)
{
    std::lock_guard<std::mutex> l(simMutex);
    for (auto* dev : openHandles)
        if (dev == hidDevice)
            return dev->id;
    return -1;
}

// data[at + 1] is read even when length is odd, so callers must supply length + 1 bytes. For
// example, bytes 01 02 00 00 give 0x0201 after the first word and 0x0402 after the second.
std::uint32_t BootloaderControl::checksum(const std::uint8_t* data, std::size_t length)
{
    // 24-bit register, one shift per 16-bit little-endian word; reducing by the full
    // generator (with its x^24 term) clears the bit that was shifted out.
    constexpr std::uint32_t generator = 0x180001B;
    std::uint32_t reg = 0;
    for (std::size_t at = 0; at < length; at += 2)
    {
        reg <<= 1;
        if (reg & 0x1000000)
            reg ^= generator;
        reg ^= static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8);
    }
    return reg;
}
}

extern "C" {

hid_device_info* HID_API_EXPORT_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    std::lock_guard<std::mutex> l(simMutex);
    ++enumerations;
    // A zero id matches any id; hid_open below needs both ids to match exactly.
    const bool vendorMatches = vendor_id == 0 || vendor_id == bootloaderVendorId;
    const bool productMatches = product_id == 0 || product_id == bootloaderProductId;
    if (! attached || ! vendorMatches || ! productMatches)
        return nullptr;

    // A single zeroed entry, so its next pointer is null.
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    info->vendor_id = bootloaderVendorId;
    info->product_id = bootloaderProductId;
    ++liveLists;
    return info;
}

void HID_API_EXPORT_CALL hid_free_enumeration(hid_device_info* devs)
{
    std::lock_guard<std::mutex> l(simMutex);
    while (devs != nullptr)
    {
        auto* next = devs->next;
        std::free(devs);
        --liveLists;
        devs = next;
    }
}

hid_device* HID_API_EXPORT_CALL hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    std::lock_guard<std::mutex> l(simMutex);
    // Any non-null serial number fails.
    if (! attached || vendor_id != bootloaderVendorId || product_id != bootloaderProductId || serial_number != nullptr)
        return nullptr;

    auto* dev = new hid_device_ { nextHandleId++, generation, {}, -1 };
    openHandles.insert(dev);
    ++openCalls;
    return dev;
}

void HID_API_EXPORT_CALL hid_close(hid_device* dev)
{
    std::lock_guard<std::mutex> l(simMutex);
    if (dev == nullptr)
        return;
    // An unknown pointer is counted and not freed.
    if (openHandles.erase(dev) == 0)
    {
        ++badCloseCalls;
        return;
    }
    ++closeCalls;
    delete dev;
    // Wakes any read blocked on this handle so it sees the close and returns -1.
    simChanged.notify_all();
}

int HID_API_EXPORT_CALL hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    std::lock_guard<std::mutex> l(simMutex);
    if (! acceptReport(sim::SentReport::Kind::feature, dev, data, length))
        return -1;
    const auto report = reportBytes(data, length);
    const Fault* fault = faultFor(report[0]);
    // acceptReport already recorded this report and faultFor already counted it, so the record is
    // taken back and the send fails as a rejection.
    if (fault != nullptr && fault->how == sim::Misbehaviour::refused)
    {
        sentReports.pop_back();
        ++rejectedSends;
        return -1;
    }
    dev->lastCommand = report[0];
    handleCommand(dev, report.data(), fault);
    countReport();
    return static_cast<int>(length);
}

int HID_API_EXPORT_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    std::lock_guard<std::mutex> l(simMutex);
    if (! acceptReport(sim::SentReport::Kind::output, dev, data, length))
        return -1;
    const auto bytes = reportBytes(data, length);
    // Output reports get no reply and take effect only at the next write-block command.
    pendingData.insert(pendingData.end(), bytes.begin(), bytes.end());
    countReport();
    return static_cast<int>(length);
}

int HID_API_EXPORT_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> l(simMutex);
    const bool open = dev != nullptr && openHandles.count(dev) != 0;
    // Every call is logged, even on a closed handle, along with the command its reply would
    // answer.
    readRequests.push_back({ open ? dev->id : -1, open ? dev->lastCommand : -1, milliseconds });
    if (! open || data == nullptr)
        return -1;

    // A negative timeout waits without limit, while zero polls once and returns 0 if nothing is
    // due.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;)
    {
        // The handle may have been closed by another thread while this one waited.
        if (openHandles.count(dev) == 0 || ! alive(dev))
            return -1;

        const auto now = Clock::now();
        // Only the front reply is checked, so a late reply holds back any replies queued after it.
        if (! dev->queue.empty() && dev->queue.front().due <= now)
        {
            const auto reply = dev->queue.front();
            dev->queue.pop_front();
            // The reply bytes start with the reply code and carry no report ID.
            const auto n = std::min(length, reportSize);
            std::memcpy(data, reply.bytes.data(), n);
            return static_cast<int>(n);
        }

        if (milliseconds >= 0 && now >= deadline)
            return 0;

        // Sleeps until the deadline or the front reply's due time, whichever comes first; with
        // neither, it waits for a notify.
        auto wakeAt = milliseconds >= 0 ? deadline : Clock::time_point::max();
        if (! dev->queue.empty())
            wakeAt = std::min(wakeAt, dev->queue.front().due);

        if (wakeAt == Clock::time_point::max())
            simChanged.wait(l);
        else
            simChanged.wait_until(l, wakeAt);
    }
}
}

#include "tests/sim/SimulatedBootloader.h"

#include <hidapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace
{
constexpr unsigned short bootloaderVendorId = 0x16D0;
constexpr unsigned short bootloaderProductId = 0x0B80;

std::mutex simMutex;
bool attached = false;
int enumerations = 0;
int liveLists = 0;
}

namespace sim
{
void BootloaderControl::attach() { std::lock_guard<std::mutex> l(simMutex); attached = true; }
void BootloaderControl::unplug() { std::lock_guard<std::mutex> l(simMutex); attached = false; }
bool BootloaderControl::isAttached() { std::lock_guard<std::mutex> l(simMutex); return attached; }
int BootloaderControl::enumerationCount() { std::lock_guard<std::mutex> l(simMutex); return enumerations; }
int BootloaderControl::liveEnumerations() { std::lock_guard<std::mutex> l(simMutex); return liveLists; }
void BootloaderControl::reset()
{
    std::lock_guard<std::mutex> l(simMutex);
    attached = false;
    enumerations = 0;
}
}

extern "C" {

struct hid_device_ {};

hid_device_info* HID_API_EXPORT_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    std::lock_guard<std::mutex> l(simMutex);
    ++enumerations;
    const bool vendorMatches = vendor_id == 0 || vendor_id == bootloaderVendorId;
    const bool productMatches = product_id == 0 || product_id == bootloaderProductId;
    if (! attached || ! vendorMatches || ! productMatches)
        return nullptr;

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
}

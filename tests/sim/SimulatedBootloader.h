#pragma once

// Stands in for hidapi in the test executable: the product's calls to hid_* land
// here. The bootloader can be attached or unplugged; while attached it shows up
// in enumerations with the main board's vendor and product ID.
namespace sim
{
struct BootloaderControl
{
    static void attach();
    static void unplug();
    static bool isAttached();
    static int enumerationCount();   // hid_enumerate calls since the last reset()
    static int liveEnumerations();   // lists handed out and not yet freed
    static void reset();
};
}

// Arbitrary bytes from the synthesizer through the whole incoming path: the
// simulated input's thread, JUCE's reassembly, the GUI's callback posted to the
// message thread, and patchPage::receivePatch in either receive mode.
//
// The first input byte chooses: bit 0 the receive mode, bit 1 the current tab
// (the page has no parent while the firmware tab is current), bits 2 to 7 the
// packet size (0: everything in one packet). The rest is what the synthesizer sends.
//
// Patch files go into a scratch folder that is the working directory only while
// an input is handled, and that lies alone in a folder of its own, so that a
// file written beside it shows.

#include "shell/AlsaSilencer.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/PatchRig.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
using support::check;

struct Harness
{
    Harness()
    {
        silenceAlsaErrors();
        // Without an application factory JUCE installs no X11 error handler.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        rig = std::make_unique<support::PatchRig>();

        const juce::File shm("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        enclosure = base.getChildFile("fuzz_midi_receive-" + juce::String(getpid()));
        scratch = enclosure.getChildFile("patches");
        enclosure.deleteRecursively();
        check(scratch.createDirectory().wasOk(), "scratch folder created");
    }

    // The message thread handles every message posted so far, then every
    // message that handling posted (the boxes' change notifications), and so on.
    void settle()
    {
        for (int round = 0; round < 3; ++round)
        {
            bool reached = false;
            juce::MessageManager::callAsync([&reached] { reached = true; });
            while (! reached)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
        }
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<support::PatchRig> rig;
    juce::File enclosure, scratch;
};

// Kept for the whole process: building a GUI for every input would cost more
// than the input itself, and at exit libFuzzer does not wind JUCE down.
Harness& harness()
{
    static auto* h = new Harness();
    static const bool removedAtExit = std::atexit([] { h->enclosure.deleteRecursively(); }) == 0;
    juce::ignoreUnused(removedAtExit);
    return *h;
}

std::vector<std::vector<juce::uint8>> packetsOf(const std::uint8_t* data, size_t size, size_t packetSize)
{
    std::vector<std::vector<juce::uint8>> packets;
    if (packetSize == 0)
        packetSize = size;
    for (size_t at = 0; at < size; at += packetSize)
        packets.emplace_back(data + at, data + std::min(size, at + packetSize));
    return packets;
}

bool isFreshPatch(const Patch& p)
{
    const Patch fresh;
    return p.data == fresh.data && p.bank == fresh.bank && p.slot == fresh.slot && p.name == fresh.name;
}

// Every file is a patch file directly inside the scratch folder, holding a
// valid patch message and named after it; the last patch received is in its file.
void checkFiles(Harness& h, const Patch& current)
{
    const auto beside = h.enclosure.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    check(beside.size() == 1 && beside[0] == h.scratch,
          "nothing written beside the scratch folder");

    bool currentFound = false;
    for (const auto& f : h.scratch.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
    {
        check(f.existsAsFile(), "only files inside the scratch folder");
        const auto name = f.getFileName();
        check(! name.containsChar('/') && ! name.containsChar(0) && name.isNotEmpty(), "file name free of '/' and NUL");
        check(f.getParentDirectory() == h.scratch, "file directly inside the scratch folder");

        juce::MemoryBlock bytes;
        check(f.loadFileAsData(bytes), "patch file readable");
        Patch p;
        check(p.parseData(bytes) == Patch::loaded, "patch file holds a valid patch message");
        check(static_cast<const juce::uint8*>(bytes.getData())[0] == 0xF0, "patch file holds a SysEx message");
        check(Patch::fileName(p.bank, p.slot, p.name) == name, "patch file named after its patch");

        if (name == Patch::fileName(current.bank, current.slot, current.name))
            currentFound = bytes == current.data;
    }

    if (! isFreshPatch(current))
    {
        const auto name = Patch::fileName(current.bank, current.slot, current.name);
        check(! name.containsChar('/') && ! name.containsChar(0), "patch file name free of '/' and NUL");
        check(currentFound, "the last patch received is in its file, every byte");
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& h = harness();
    auto& page = h.rig->page();
    const auto mode = (data[0] & 1) != 0 ? patchPage::allPatches : patchPage::singlePatch;
    const int tab = (data[0] & 2) != 0 ? 0 : 1;
    const size_t packetSize = data[0] >> 2;

    support::tabsOf(*h.rig->gui).setCurrentTabIndex(tab);
    support::consoleOf(*h.rig->gui).clear();
    page.currentPatch = Patch();
    page.receiveMode = mode;
    h.settle();

    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    check(h.scratch.setAsCurrentWorkingDirectory(), "scratch folder is the working directory");

    h.rig->synth.sendFromSynth(support::synthPort, packetsOf(data + 1, size - 1, packetSize));
    h.rig->synth.waitUntilDelivered();
    h.settle();

    previousDirectory.setAsCurrentWorkingDirectory();

    const auto& current = page.currentPatch;
    check(current.data.getSize() >= 38, "data holds at least 38 bytes");
    check(page.receiveMode == mode, "receiving leaves the mode");

    if (mode == patchPage::allPatches)
        checkFiles(h, current);
    else
        check(h.scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0
                  && h.enclosure.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 1,
              "a single patch writes no file");

    for (const auto& f : h.scratch.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        check(f.isDirectory() ? f.deleteRecursively() : f.deleteFile(), "scratch folder emptied");
    return 0;
}

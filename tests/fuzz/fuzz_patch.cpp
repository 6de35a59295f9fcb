// Patch::parseData on arbitrary bytes: a refused message changes nothing, an
// accepted one is kept byte for byte, the stored message never gets shorter
// than the 38 bytes that in-place edits rely on, and a name written back by
// the name box's edit reads again as the same name.

#include "patches/Patch.h"
#include "tests/support/FuzzCheck.h"

#include <cstdint>
#include <cstring>

namespace
{
using support::check;

bool sameBytes(const juce::MemoryBlock& block, const juce::uint8* bytes, size_t size)
{
    return block.getSize() == size && (size == 0 || std::memcmp(block.getData(), bytes, size) == 0);
}

// The decision and fields worked out here from the message format, apart from the parser.
struct Expected
{
    bool accepted = false;
    juce::uint8 bank = 0, slot = 0;
    juce::String name;
};

Expected expectedFor(const std::uint8_t* b, size_t n)
{
    Expected e;
    size_t p = 0;
    while (p + 3 <= n && ! (b[p] == 0x7D && b[p + 1] == 0x00 && b[p + 2] == 0x7F))
        ++p;
    if (p + 3 > n || n < 38 || n < p + 5 || (b[p + 3] & 0x40) == 0)
        return e;

    juce::String name;
    for (size_t k = p + 5; k <= 36; k += 2)
    {
        if (b[k] >= 0x10 && b[k] <= 0x7F)
            return e;
        const int code = (b[k] & 0x0F) * 16 + (b[k + 1] & 0x0F);
        if (code != 0)
            name += juce::String::charToString((juce::juce_wchar) code);
    }
    while (name.endsWithChar(' '))
        name = name.dropLastCharacters(1);

    e.accepted = true;
    e.bank = b[p + 3] & 0x0F;
    e.slot = b[p + 4];
    e.name = name;
    return e;
}

// The stored message of the last accepted input, so that a refused input
// is also checked against a patch that holds something.
Patch& previous()
{
    static Patch patch;
    return patch;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto& patch = previous();
    const Patch before = patch;

    const auto result = patch.parseData(juce::MemoryBlock(data, size));

    check(result == Patch::loaded || result == Patch::invalid, "result is loaded or invalid");
    const auto expected = expectedFor(data, size);
    check(expected.accepted == (result == Patch::loaded), "accepted exactly the valid patch messages");
    check(patch.data.getSize() >= 38, "data holds at least 38 bytes");

    if (result == Patch::invalid)
    {
        check(patch.data == before.data, "a refused message leaves data");
        check(patch.bank == before.bank && patch.slot == before.slot, "a refused message leaves bank and slot");
        check(patch.name == before.name, "a refused message leaves the name");
        return 0;
    }

    check(size >= 38, "only 38 bytes or more are accepted");
    check(sameBytes(patch.data, data, size), "an accepted message is kept byte for byte");
    check(patch.bank == expected.bank && patch.slot == expected.slot, "bank and slot as the message gives them");
    check(patch.name == expected.name, "name as the message gives it");
    check(patch.name.length() <= 16, "name has at most 16 characters");

    // Parsing the stored bytes again must give the same fields.
    Patch again;
    check(again.parseData(patch.data) == Patch::loaded, "stored bytes parse again");
    check(again.bank == patch.bank && again.slot == patch.slot && again.name == patch.name, "stored bytes give the same fields");

    // What showing the patch does: the name box writes the name back into the bytes.
    again.writeNameBytes(again.name);
    Patch shown;
    check(shown.parseData(again.data) == Patch::loaded, "a name written back parses again");
    check(shown.name == patch.name, "a name written back reads as the same name");
    return 0;
}

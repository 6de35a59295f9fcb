#include "patches/patchPage.h"

patchPage::patchPage() = default;
patchPage::~patchPage() = default;

void patchPage::receivePatch(juce::MemoryBlock) {}

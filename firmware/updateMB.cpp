#include "firmware/updateMB.h"

#include "firmware/HIDBoot.h"

updateMB::updateMB() = default;
updateMB::~updateMB() = default;

void updateMB::run()
{
    setProgress(-1.0);
    result = hidBoot->UpdateFirmware(intelHex);
    setProgress(1.0);
}

juce::String updateMB::completionText() const
{
    // A board that was not written must not be reported as updated.
    return result == HIDBoot::bootOk ? updateJob::completionText() : juce::String("Failed.\n\n");
}

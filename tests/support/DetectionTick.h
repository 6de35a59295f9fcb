#pragma once

#include "shell/GUI.h"
#include "tests/sim/SimulatedSynth.h"

namespace support
{
// A detection tick as the timer gives it, a second after the one before: by
// then an input thread asked to stop has ended.
inline void detectionTick(GUI& gui, sim::SimulatedSynth& synth)
{
    synth.waitForInputThreadToStop();
    gui.timerCallback();
}
}

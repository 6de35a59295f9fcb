#include "tests/sim/SimulatedSynth.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// JUCE's own reassembly of raw MIDI bytes; the header opens namespace juce itself.
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

namespace sim
{
struct Registration
{
    juce::String inputName;
    juce::MidiInputCallback* callback;
    const void* owner;
};

struct SimulatedSynth::State
{
    mutable std::mutex mutex;
    // Held while callbacks run and while registrations change, as JUCE's device
    // manager does, so no registration goes away under a running callback.
    std::recursive_mutex callbackLock;

    juce::StringArray inputs, outputs;
    // The port now listed under each name. A port that goes away takes its
    // connections with it; a port listed again under the same name, and so under
    // the same identifier, is a new port that nothing is connected to, as in ALSA.
    std::map<juce::String, int> inputPorts, outputPorts;
    int portsCreated = 0;
    // Each open input, by name, with the port it was connected to when it was opened.
    std::map<juce::String, int> openInputs;
    std::set<juce::String> failingOutputs, failingInputs;
    std::map<juce::String, int> opens, openNow, enables;
    std::vector<Registration> registrations;
    std::vector<SentMessage> sent;
    Responder responder;
    juce::String replyInput;
    const double startTime = juce::Time::getMillisecondCounterHiRes();

    struct Delivery
    {
        juce::String inputName;
        std::vector<std::vector<juce::uint8>> packets;
    };
    std::deque<Delivery> queue;
    int inFlight = 0;
    std::condition_variable queueChanged;
    bool stopping = false;
    std::thread deliveryThread;

    void listPorts(juce::StringArray& listed, std::map<juce::String, int>& ports, const juce::StringArray& names);
    static bool isLive(const std::map<juce::String, int>& ports, const juce::String& name, int port)
    {
        auto it = ports.find(name);
        return it != ports.end() && it->second == port;
    }
    bool inputReceives(const juce::String& name) const
    {
        auto it = openInputs.find(name);
        return it != openInputs.end() && isLive(inputPorts, name, it->second);
    }

    void deliverLoop();
    void deliver(const Delivery& delivery);
    void enqueue(Delivery delivery)
    {
        {
            std::lock_guard<std::mutex> l(mutex);
            queue.push_back(std::move(delivery));
        }
        queueChanged.notify_all();
    }
};

namespace
{
// Receives what the concatenator assembles and hands it on as a device manager
// would: active sensing dropped, every callback registered for the input called.
struct Dispatcher
{
    SimulatedSynth::State& state;
    juce::String inputName;

    void handleIncomingMidiMessage(void*, const juce::MidiMessage& message)
    {
        if (! message.isActiveSense())
            forEachCallback([&](juce::MidiInputCallback& c) { c.handleIncomingMidiMessage(nullptr, message); });
    }

    void handlePartialSysexMessage(void*, const juce::uint8* data, int size, double time)
    {
        forEachCallback([&](juce::MidiInputCallback& c) { c.handlePartialSysexMessage(nullptr, data, size, time); });
    }

    template <typename Call>
    void forEachCallback(Call&& call)
    {
        std::lock_guard<std::recursive_mutex> l(state.callbackLock);
        std::vector<juce::MidiInputCallback*> targets;
        {
            std::lock_guard<std::mutex> s(state.mutex);
            for (const auto& r : state.registrations)
                if (r.inputName == inputName)
                    targets.push_back(r.callback);
        }
        for (auto* callback : targets)
            call(*callback);
    }
};
}

void SimulatedSynth::State::deliver(const Delivery& delivery)
{
    {
        std::lock_guard<std::mutex> l(mutex);
        // A port that is unplugged, or whose input was opened on a port since gone, carries nothing.
        if (! inputReceives(delivery.inputName))
            return;
    }
    juce::MidiDataConcatenator concatenator(256);
    Dispatcher dispatcher { *this, delivery.inputName };
    for (const auto& packet : delivery.packets)
        concatenator.pushMidiData(packet.data(), (int) packet.size(), 0.0, (void*) nullptr, dispatcher);
}

void SimulatedSynth::State::deliverLoop()
{
    for (;;)
    {
        Delivery next;
        {
            std::unique_lock<std::mutex> l(mutex);
            queueChanged.wait(l, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            next = std::move(queue.front());
            queue.pop_front();
            ++inFlight;
        }
        deliver(next);
        {
            std::lock_guard<std::mutex> l(mutex);
            --inFlight;
        }
        queueChanged.notify_all();
    }
}

namespace
{
class SimulatedOutput : public MidiOutputPort
{
public:
    SimulatedOutput(std::shared_ptr<SimulatedSynth::State> s, juce::String n, int p)
        : state(std::move(s)), name(std::move(n)), port(p)
    {
    }

    ~SimulatedOutput() override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        --state->openNow[name];
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        SimulatedSynth::Responder responder;
        juce::String replyInput;
        {
            std::lock_guard<std::mutex> l(state->mutex);
            // Sent into a connection that ended with the port it was opened on.
            if (! SimulatedSynth::State::isLive(state->outputPorts, name, port))
                return;
            state->sent.push_back({ name, message, (juce::Time::getMillisecondCounterHiRes() - state->startTime) / 1000.0 });
            responder = state->responder;
            replyInput = state->replyInput;
        }
        if (! responder)
            return;

        SimulatedSynth::State::Delivery delivery { replyInput, {} };
        for (const auto& reply : responder(message))
        {
            auto* bytes = static_cast<const juce::uint8*>(reply.getData());
            delivery.packets.emplace_back(bytes, bytes + reply.getSize());
        }
        if (! delivery.packets.empty())
            state->enqueue(std::move(delivery));
    }

private:
    std::shared_ptr<SimulatedSynth::State> state;
    juce::String name;
    int port;
};

class SimulatedPorts : public MidiPorts
{
public:
    explicit SimulatedPorts(std::shared_ptr<SimulatedSynth::State> s) : state(std::move(s)) {}

    // Like a device manager going away: its inputs close and their callbacks end.
    ~SimulatedPorts() override
    {
        std::lock_guard<std::recursive_mutex> c(state->callbackLock);
        std::lock_guard<std::mutex> l(state->mutex);
        auto& regs = state->registrations;
        regs.erase(std::remove_if(regs.begin(), regs.end(), [this](const Registration& r) { return r.owner == this; }),
                   regs.end());
        for (const auto& name : enabledHere)
            state->openInputs.erase(name);
    }

    juce::StringArray getInputNames() override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        return state->inputs;
    }

    juce::StringArray getOutputNames() override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        return state->outputs;
    }

    // Like JUCE's device manager: true while it holds an input opened under the
    // identifier now listed for that name, whether or not that input still receives.
    bool isMidiInputEnabled(const juce::String& name) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        return isEnabled(name);
    }

    void enableMidiInput(const juce::String& name) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        if (! state->inputs.contains(name) || state->failingInputs.count(name) > 0 || isEnabled(name))
            return;
        state->openInputs[name] = state->inputPorts[name];
        enabledHere.insert(name);
        ++state->enables[name];
    }

    void disableMidiInput(const juce::String& name) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        if (enabledHere.erase(name) > 0)
            state->openInputs.erase(name);
    }

    bool isMidiInputConnected(const juce::String& name) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        return ! isEnabled(name) || state->inputReceives(name);
    }

    void addMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override
    {
        removeMidiInputCallback(name, callback);
        std::lock_guard<std::recursive_mutex> c(state->callbackLock);
        std::lock_guard<std::mutex> l(state->mutex);
        if (isEnabled(name))
            state->registrations.push_back({ name, callback, this });
    }

    void removeMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override
    {
        std::lock_guard<std::recursive_mutex> c(state->callbackLock);
        std::lock_guard<std::mutex> l(state->mutex);
        auto& regs = state->registrations;
        regs.erase(std::remove_if(regs.begin(), regs.end(),
                                  [&](const Registration& r) { return r.inputName == name && r.callback == callback; }),
                   regs.end());
    }

    std::unique_ptr<MidiOutputPort> openOutput(int index) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        const auto name = state->outputs[index];
        if (name.isEmpty() || state->failingOutputs.count(name) > 0)
            return nullptr;
        ++state->opens[name];
        ++state->openNow[name];
        return std::make_unique<SimulatedOutput>(state, name, state->outputPorts[name]);
    }

private:
    bool isEnabled(const juce::String& name) const
    {
        return state->inputs.contains(name) && state->openInputs.count(name) > 0;
    }

    std::shared_ptr<SimulatedSynth::State> state;
    std::set<juce::String> enabledHere;
};
}

SimulatedSynth::SimulatedSynth() : state(std::make_shared<State>())
{
    state->deliveryThread = std::thread([s = state.get()] { s->deliverLoop(); });
}

SimulatedSynth::~SimulatedSynth()
{
    {
        std::lock_guard<std::mutex> l(state->mutex);
        state->stopping = true;
    }
    state->queueChanged.notify_all();
    state->deliveryThread.join();
}

void SimulatedSynth::State::listPorts(juce::StringArray& listed, std::map<juce::String, int>& ports,
                                      const juce::StringArray& names)
{
    listed = names;
    for (auto it = ports.begin(); it != ports.end();)
        it = names.contains(it->first) ? std::next(it) : ports.erase(it);
    for (const auto& name : names)
        if (ports.count(name) == 0)
            ports[name] = ++portsCreated;
}

void SimulatedSynth::setInputs(const juce::StringArray& names)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->listPorts(state->inputs, state->inputPorts, names);
}

void SimulatedSynth::setOutputs(const juce::StringArray& names)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->listPorts(state->outputs, state->outputPorts, names);
}

void SimulatedSynth::setOutputOpenFails(const juce::String& name, bool fails)
{
    std::lock_guard<std::mutex> l(state->mutex);
    if (fails) state->failingOutputs.insert(name); else state->failingOutputs.erase(name);
}

void SimulatedSynth::setInputOpenFails(const juce::String& name, bool fails)
{
    std::lock_guard<std::mutex> l(state->mutex);
    if (fails) state->failingInputs.insert(name); else state->failingInputs.erase(name);
}

std::unique_ptr<MidiPorts> SimulatedSynth::makePorts()
{
    return std::make_unique<SimulatedPorts>(state);
}

void SimulatedSynth::setResponder(Responder responder, const juce::String& replyInput)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->responder = std::move(responder);
    state->replyInput = replyInput;
}

void SimulatedSynth::sendFromSynth(const juce::String& inputName, const std::vector<std::vector<juce::uint8>>& packets)
{
    state->enqueue({ inputName, packets });
}

void SimulatedSynth::waitUntilDelivered()
{
    std::unique_lock<std::mutex> l(state->mutex);
    state->queueChanged.wait(l, [this] { return state->queue.empty() && state->inFlight == 0; });
}

std::vector<SentMessage> SimulatedSynth::sentMessages() const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->sent;
}

namespace
{
int countFor(const std::map<juce::String, int>& counts, const juce::String& name)
{
    auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
}
}

void SimulatedSynth::clearSentMessages()
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->sent.clear();
}

int SimulatedSynth::outputOpens(const juce::String& name) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->opens, name);
}

int SimulatedSynth::outputsOpenNow(const juce::String& name) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->openNow, name);
}

int SimulatedSynth::inputEnables(const juce::String& name) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->enables, name);
}

bool SimulatedSynth::isInputEnabled(const juce::String& name) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->openInputs.count(name) > 0;
}

int SimulatedSynth::registrations(const juce::String& name) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    int n = 0;
    for (const auto& r : state->registrations)
        if (r.inputName == name)
            ++n;
    return n;
}
}

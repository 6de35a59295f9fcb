/*
 * Simulates a MIDI synth's ports for the tests: the test lists input and output ports, and the
 * product reaches them through the MidiPorts object from makePorts. Opening a port gives a
 * SimulatedInput or SimulatedOutput that shares one State behind a shared_ptr and one mutex. What
 * an output sends is recorded and, through the responder, turned into replies. Replies and
 * sendFromSynth packets are queued for a delivery thread, which reassembles them with JUCE's
 * concatenator and calls the callbacks of matching open inputs. The modelled input thread must be
 * running at that moment. Any callback runs with callbackLock held, which is taken before the
 * mutex.
 */
#include "tests/sim/SimulatedSynth.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <cmath>
#include <thread>

// JUCE's own reassembly of raw MIDI bytes; the header opens namespace juce itself.
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

namespace sim
{
namespace
{
// JUCE's ALSA input thread polls with this time-out (see MidiInputKeeper.h).
constexpr double inputThreadPollMs = 100.0;

// High-resolution millisecond counter, used both for message timestamps and for timing how long
// the input thread takes to stop.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// A listed port; the serial is what stale handles are checked against.
struct Port
{
    juce::String name, identifier;
    // Tells a port from an earlier one listed under the same identifier.
    int serial;
};

// Missing keys read as zero, so ports never opened report 0 without being inserted.
int countFor(const std::map<juce::String, int>& counts, const juce::String& key)
{
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}
}

// What an input was opened on, kept so it can be matched against the port listed now. A port that
// vanished and came back under the same identifier has a new serial, so the old input no longer
// receives.
struct OpenInput
{
    juce::String identifier;
    int serial;
    juce::MidiInputCallback* callback;
};

// Shared by the synth, its port factories and every open port, so it outlives whichever of them
// goes last; mutex guards every field below except callbackLock and deliveryThread.
struct SimulatedSynth::State
{
    mutable std::mutex mutex;
    // Held while callbacks run and while an input closes, as JUCE's ALSA client
    // does, so that no callback runs once an input's destructor has returned.
    std::recursive_mutex callbackLock;

    std::vector<Port> inputs, outputs;
    // Grows only: a name once seen keeps its identifier for the synth's life, even after it leaves
    // the listing.
    std::map<juce::String, juce::String> identifierOfName;
    std::set<juce::String> knownIdentifiers;
    // Identifiers made from names take the form "128-0", "129-0" and so on; serials start at 1
    // because portsCreated is pre-incremented.
    int nextClient = 128, portsCreated = 0;

    // Points at the OpenInput member inside each SimulatedInput; it is removed by that input's
    // destructor.
    std::vector<const OpenInput*> openInputs;
    std::set<juce::String> failingOutputs, failingInputs;
    // Keyed by identifier. The open counts only ever rise, while outputsNow falls as outputs
    // close.
    std::map<juce::String, int> outputOpenCounts, outputsNow, inputOpenCounts;
    int inputListings = 0, outputListings = 0;
    // One-shot hooks: listing() swaps each out, so it runs once, after the next listing of that
    // kind.
    std::function<void()> afterInputListing, afterOutputListing;
    std::vector<SentMessage> sent;
    Responder responder;
    juce::String replyInput;
    // Zero point for the seconds recorded with each sent message.
    const double startTime = nowMs();

    // JUCE's shared input thread and the ALSA client that owns it.
    enum class Thread { none, running, stopping };
    Thread thread = Thread::none;
    double stopAskedAt = 0.0;
    // startedInputs counts open inputs only, while portsHeld counts open inputs and outputs
    // together, since both keep the client alive.
    int startedInputs = 0, portsHeld = 0;

    struct Delivery
    {
        juce::String identifier;
        std::vector<std::vector<juce::uint8>> packets;
    };
    std::deque<Delivery> queue;
    // A delivery popped from the queue but not yet dispatched; waitUntilDelivered needs both this
    // and the queue to be empty.
    int inFlight = 0;
    std::condition_variable queueChanged;
    bool stopping = false;
    std::thread deliveryThread;

    // Accepts an identifier or a name. Anything unknown comes back unchanged, so queries about it
    // find no counts.
    juce::String resolve(const juce::String& port) const
    {
        if (knownIdentifiers.count(port) > 0)
            return port;
        auto it = identifierOfName.find(port);
        return it != identifierOfName.end() ? it->second : port;
    }

    // operator[] inserts an empty identifier for a new name, which is then filled in. For example
    // {"A","B"} gives "128-0" and "129-0", and a later {"B"} reuses "129-0".
    juce::Array<juce::MidiDeviceInfo> devicesNamed(const juce::StringArray& names)
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        for (const auto& name : names)
        {
            auto& identifier = identifierOfName[name];
            if (identifier.isEmpty())
                identifier = juce::String(nextClient++) + "-0";
            devices.add({ name, identifier });
        }
        return devices;
    }

    // A port still listed under its identifier stays the same port; any other is new.
    void list(std::vector<Port>& ports, const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        std::vector<Port> listed;
        for (const auto& device : devices)
        {
            const int serial = liveSerial(ports, device.identifier);
            listed.push_back({ device.name, device.identifier, serial >= 0 ? serial : ++portsCreated });
            knownIdentifiers.insert(device.identifier);
        }
        ports = std::move(listed);
    }

    // Returns -1 when the identifier is not in the current listing; no open port has that serial.
    static int liveSerial(const std::vector<Port>& ports, const juce::String& identifier)
    {
        for (const auto& port : ports)
            if (port.identifier == identifier)
                return port.serial;
        return -1;
    }

    // A failure can be set under either the port's name or its identifier.
    static bool fails(const std::set<juce::String>& failing, const Port& port)
    {
        return failing.count(port.name) > 0 || failing.count(port.identifier) > 0;
    }

    // Stopping is resolved lazily: once 100 ms have passed since the stop was asked, the next
    // query sees no thread.
    void settleThread()
    {
        if (thread == Thread::stopping && nowMs() - stopAskedAt >= inputThreadPollMs)
            thread = Thread::none;
    }

    bool threadReads()
    {
        settleThread();
        return thread == Thread::running;
    }

    // Called with the mutex held, from the input constructor.
    void inputStarted()
    {
        ++portsHeld;
        settleThread();
        // A thread still stopping is not started again; once it ends, nothing reads.
        if (++startedInputs == 1 && thread == Thread::none)
            thread = Thread::running;
    }

    // The last input closing starts the 100 ms stop. If no output holds the client either,
    // releaseClientIfIdle ends the thread at once.
    void inputStopped()
    {
        --portsHeld;
        settleThread();
        if (--startedInputs == 0 && thread == Thread::running)
        {
            thread = Thread::stopping;
            stopAskedAt = nowMs();
        }
        releaseClientIfIdle();
    }

    // The ALSA client goes with the last port it holds, and waits for its thread as it goes.
    void releaseClientIfIdle()
    {
        // While an output is still open, the client stays and the thread takes its full stop time.
        if (portsHeld == 0)
            thread = Thread::none;
    }

    // The sequencer's answer: whether any input of the product still receives from the port.
    bool productReceivesFrom(const juce::String& identifier) const
    {
        // Compares serials and not the thread state, so an input reads as connected while its
        // thread is stopping.
        const int serial = liveSerial(inputs, identifier);
        return std::any_of(openInputs.begin(), openInputs.end(), [&](const OpenInput* input)
                           { return input->identifier == identifier && input->serial == serial; });
    }

    // Returns nothing at all when the thread is not reading, so messages arriving then are lost
    // rather than held.
    std::vector<juce::MidiInputCallback*> receiversOf(const juce::String& identifier)
    {
        std::vector<juce::MidiInputCallback*> receivers;
        if (! threadReads())
            return receivers;
        const int serial = liveSerial(inputs, identifier);
        for (const auto* input : openInputs)
            if (input->identifier == identifier && input->serial == serial)
                receivers.push_back(input->callback);
        return receivers;
    }

    void deliverLoop();
    void deliver(const Delivery& delivery);
    // Notifies after unlocking, so the woken delivery thread can take the mutex straight away.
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
// Receives what the concatenator assembles and hands it to every input open on
// the port that still receives, looked up anew for each message.
struct Dispatcher
{
    SimulatedSynth::State& state;
    juce::String identifier;

    void handleIncomingMidiMessage(void*, const juce::MidiMessage& message)
    {
        // Active-sense bytes are dropped. Each receiver is given a null source, since it is not
        // told which input object it came through.
        if (! message.isActiveSense())
            forEachReceiver([&](juce::MidiInputCallback& c) { c.handleIncomingMidiMessage(nullptr, message); });
    }

    void handlePartialSysexMessage(void*, const juce::uint8* data, int size, double time)
    {
        forEachReceiver([&](juce::MidiInputCallback& c) { c.handlePartialSysexMessage(nullptr, data, size, time); });
    }

    template <typename Call>
    void forEachReceiver(Call&& call)
    {
        // callbackLock is taken before the mutex, in the same order as ~SimulatedInput, so a
        // closing input waits for a running callback. Receivers are found under the mutex but
        // called without it, so callbacks may call back into the synth.
        std::lock_guard<std::recursive_mutex> l(state.callbackLock);
        std::vector<juce::MidiInputCallback*> receivers;
        {
            std::lock_guard<std::mutex> s(state.mutex);
            receivers = state.receiversOf(identifier);
        }
        for (auto* callback : receivers)
            call(*callback);
    }
};
}

void SimulatedSynth::State::deliver(const Delivery& delivery)
{
    // A fresh concatenator for each delivery, so an unfinished sysex or running status in one
    // delivery does not carry into the next; every timestamp is 0.
    juce::MidiDataConcatenator concatenator(256);
    Dispatcher dispatcher { *this, delivery.identifier };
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
            // Stopping is checked first, so deliveries still queued when the synth is destroyed
            // are dropped.
            queueChanged.wait(l, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            next = std::move(queue.front());
            queue.pop_front();
            // Counted in flight under the same lock as the pop, so waiters never see an empty
            // queue with a delivery still pending.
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
class SimulatedInput : public MidiInputPort
{
public:
    // Built only by openInput, which already holds the mutex. The registered address stays valid
    // because the input lives on the heap and is not moved.
    SimulatedInput(std::shared_ptr<SimulatedSynth::State> s, OpenInput opened) : state(std::move(s)), input(std::move(opened))
    {
        state->openInputs.push_back(&input);
        ++state->inputOpenCounts[input.identifier];
        state->inputStarted();
    }

    // Once this returns, no callback for this input can be running or start.
    ~SimulatedInput() override
    {
        std::lock_guard<std::recursive_mutex> c(state->callbackLock);
        std::lock_guard<std::mutex> l(state->mutex);
        auto& open = state->openInputs;
        open.erase(std::remove(open.begin(), open.end(), &input), open.end());
        state->inputStopped();
    }

    bool isConnected() override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        // False once the port is unlisted or relisted with a new serial.
        return state->productReceivesFrom(input.identifier);
    }

private:
    std::shared_ptr<SimulatedSynth::State> state;
    const OpenInput input;
};

class SimulatedOutput : public MidiOutputPort
{
public:
    // Built only by openOutput, which already holds the mutex.
    SimulatedOutput(std::shared_ptr<SimulatedSynth::State> s, Port p) : state(std::move(s)), port(std::move(p))
    {
        ++state->outputOpenCounts[port.identifier];
        ++state->outputsNow[port.identifier];
        ++state->portsHeld;
    }

    ~SimulatedOutput() override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        --state->outputsNow[port.identifier];
        --state->portsHeld;
        state->releaseClientIfIdle();
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        SimulatedSynth::Responder responder;
        juce::String replyIdentifier;
        {
            std::lock_guard<std::mutex> l(state->mutex);
            // Sent into a connection that ended with the port it was opened on.
            if (SimulatedSynth::State::liveSerial(state->outputs, port.identifier) != port.serial)
                return;
            // Time is in seconds since the synth was created.
            state->sent.push_back({ port.name, message, (nowMs() - state->startTime) / 1000.0 });
            // The responder is copied under the lock and called outside it, so it may use the
            // synth itself; the reply input is resolved at every send.
            responder = state->responder;
            replyIdentifier = state->resolve(state->replyInput);
        }
        if (! responder)
            return;

        SimulatedSynth::State::Delivery delivery { replyIdentifier, {} };
        // Each reply message's raw bytes become one packet of a single delivery.
        for (const auto& reply : responder(message))
        {
            auto* bytes = static_cast<const juce::uint8*>(reply.getData());
            delivery.packets.emplace_back(bytes, bytes + reply.getSize());
        }
        // A responder returning no replies enqueues nothing.
        if (! delivery.packets.empty())
            state->enqueue(std::move(delivery));
    }

private:
    std::shared_ptr<SimulatedSynth::State> state;
    const Port port;
};

class SimulatedPorts : public MidiPorts
{
public:
    explicit SimulatedPorts(std::shared_ptr<SimulatedSynth::State> s) : state(std::move(s)) {}

    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        return listing(state->inputs, state->inputListings, state->afterInputListing);
    }

    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        return listing(state->outputs, state->outputListings, state->afterOutputListing);
    }

    // The product must pass the exact identifier; a name never matches here. A port that is
    // unlisted or set to fail gives nullptr.
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        for (const auto& port : state->inputs)
            if (port.identifier == identifier && ! SimulatedSynth::State::fails(state->failingInputs, port))
                return std::make_unique<SimulatedInput>(state, OpenInput { identifier, port.serial, &callback });
        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override
    {
        std::lock_guard<std::mutex> l(state->mutex);
        for (const auto& port : state->outputs)
            if (port.identifier == identifier && ! SimulatedSynth::State::fails(state->failingOutputs, port))
                return std::make_unique<SimulatedOutput>(state, port);
        return nullptr;
    }

private:
    // Counts the call and copies the ports under the lock. Because the hook runs after the copy,
    // the list returned is the one from before the change.
    juce::Array<juce::MidiDeviceInfo> listing(const std::vector<Port>& ports, int& count, std::function<void()>& after)
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        std::function<void()> change;
        {
            std::lock_guard<std::mutex> l(state->mutex);
            ++count;
            for (const auto& port : ports)
                devices.add({ port.name, port.identifier });
            std::swap(change, after);
        }
        // Outside the lock: the change lists ports itself.
        if (change)
            change();
        return devices;
    }

    std::shared_ptr<SimulatedSynth::State> state;
};
}

SimulatedSynth::SimulatedSynth() : state(std::make_shared<State>())
{
    // The thread holds a raw pointer; the destructor joins it before the State can go.
    state->deliveryThread = std::thread([s = state.get()] { s->deliverLoop(); });
}

SimulatedSynth::~SimulatedSynth()
{
    {
        std::lock_guard<std::mutex> l(state->mutex);
        // Any deliveries still queued are discarded rather than flushed.
        state->stopping = true;
    }
    state->queueChanged.notify_all();
    state->deliveryThread.join();
}

// Names get identifiers through devicesNamed, stable across calls; setInputDevices uses the
// caller's identifiers as given.
void SimulatedSynth::setInputs(const juce::StringArray& names)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->list(state->inputs, state->devicesNamed(names));
}

void SimulatedSynth::setOutputs(const juce::StringArray& names)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->list(state->outputs, state->devicesNamed(names));
}

void SimulatedSynth::setInputDevices(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->list(state->inputs, devices);
}

void SimulatedSynth::setOutputDevices(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->list(state->outputs, devices);
}

// The key is stored as given, without being resolved, and is matched against either the name or
// the identifier at open time.
void SimulatedSynth::setOutputOpenFails(const juce::String& port, bool fails)
{
    std::lock_guard<std::mutex> l(state->mutex);
    if (fails) state->failingOutputs.insert(port); else state->failingOutputs.erase(port);
}

void SimulatedSynth::setInputOpenFails(const juce::String& port, bool fails)
{
    std::lock_guard<std::mutex> l(state->mutex);
    if (fails) state->failingInputs.insert(port); else state->failingInputs.erase(port);
}

juce::String SimulatedSynth::identifierOf(const juce::String& port) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->resolve(port);
}

std::unique_ptr<MidiPorts> SimulatedSynth::makePorts()
{
    return std::make_unique<SimulatedPorts>(state);
}

int SimulatedSynth::inputListings() const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->inputListings;
}

int SimulatedSynth::outputListings() const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->outputListings;
}

// Replaces any hook of that kind that has not yet run.
void SimulatedSynth::afterNextListing(Listing kind, std::function<void()> change)
{
    std::lock_guard<std::mutex> l(state->mutex);
    (kind == Listing::inputs ? state->afterInputListing : state->afterOutputListing) = std::move(change);
}

// replyInput may be a name or an identifier; it is looked up again at each send, so relisting the
// port is honoured.
void SimulatedSynth::setResponder(Responder responder, const juce::String& replyInput)
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->responder = std::move(responder);
    state->replyInput = replyInput;
}

// The identifier is fixed now, but receivers are only chosen at delivery time; if the input thread
// is not reading then, the packets are lost.
void SimulatedSynth::sendFromSynth(const juce::String& input, const std::vector<std::vector<juce::uint8>>& packets)
{
    juce::String identifier;
    {
        std::lock_guard<std::mutex> l(state->mutex);
        identifier = state->resolve(input);
    }
    state->enqueue({ identifier, packets });
}

void SimulatedSynth::waitUntilDelivered()
{
    std::unique_lock<std::mutex> l(state->mutex);
    // Woken by each finished delivery, so it returns only when nothing is queued or being
    // dispatched.
    state->queueChanged.wait(l, [this] { return state->queue.empty() && state->inFlight == 0; });
}

void SimulatedSynth::waitForInputThreadToStop()
{
    for (;;)
    {
        double left;
        {
            std::lock_guard<std::mutex> l(state->mutex);
            state->settleThread();
            if (state->thread != State::Thread::stopping)
                return;
            // Sleeps out the rest of the stop time, at least 1 ms. For example, a stop asked 30 ms
            // ago gives a 70 ms sleep, and the loop then sees no thread.
            left = state->stopAskedAt + inputThreadPollMs - nowMs();
        }
        juce::Thread::sleep(juce::jmax(1, (int) std::ceil(left)));
    }
}

std::vector<SentMessage> SimulatedSynth::sentMessages() const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return state->sent;
}

void SimulatedSynth::clearSentMessages()
{
    std::lock_guard<std::mutex> l(state->mutex);
    state->sent.clear();
}

int SimulatedSynth::outputOpens(const juce::String& port) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->outputOpenCounts, state->resolve(port));
}

// Counts outputs still alive, including ones whose port has since been relisted.
int SimulatedSynth::outputsOpenNow(const juce::String& port) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->outputsNow, state->resolve(port));
}

int SimulatedSynth::inputOpens(const juce::String& port) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    return countFor(state->inputOpenCounts, state->resolve(port));
}

int SimulatedSynth::inputsOpenNow(const juce::String& port) const
{
    std::lock_guard<std::mutex> l(state->mutex);
    const auto identifier = state->resolve(port);
    // Counts every open input with this identifier, including stale ones from an earlier serial
    // that no longer receive.
    return (int) std::count_if(state->openInputs.begin(), state->openInputs.end(),
                               [&](const OpenInput* input) { return input->identifier == identifier; });
}

bool SimulatedSynth::inputThreadReads() const
{
    std::lock_guard<std::mutex> l(state->mutex);
    // Settles the stop first, so it reads false only after the full stop time, or when no port
    // holds the client.
    return state->threadReads();
}
}

# The framework's VST3 client is compiled into our bundle, so the bundle compiles a patched copy of it, made
# here at configure time from the installed framework (the system files stay untouched):
#   - Host chunk: the client reads the size of its trailing private-data section ("JUCEPrivateData", the
#     state of the bypass parameter it adds) from the host's chunk and trusts it: a damaged size makes it read
#     outside the chunk, and a damaged section makes its value-tree reader loop or allocate without bound. A
#     section whose size the chunk cannot hold is ignored and the chunk in front of it goes to the plug-in; a
#     section is read only when it has the flat form the framework writes (a type, scalar properties, no
#     children) and lies wholly inside its size; any other section is ignored, the bypass keeps its state.
#   - Real time: the buffer mapper (juce_VST3Common.h, which only the client and the framework's VST3 hosting
#     include) copied each bus's channel mapping, a vector, by value on every block: one heap call and one
#     free per block on the host's audio thread. The client includes a patched copy of that header that
#     takes the mapping by reference. (The hosting code compiled elsewhere in the bundle instantiates none
#     of the client's mapper classes, so the two copies never meet.)
#   - Audio threads: the host's process call, parameter changes included, is marked as one that plays
#     blocks (core/ProcessingThread.h), so automation on any of a host's audio threads is told apart from a
#     change made on its message thread. And the client's thread-local flag for a parameter change the host
#     made (its echo is not sent back) is a set of threads in a table instead (core/ThreadSet.h): the
#     bundle's thread-local storage was set up with a heap call on each of the host's audio threads at its
#     first automation or bypass change.
#   - Host view: choice parameters (discrete, more than one step, not a boolean switch) carry
#     Vst::ParameterInfo::kIsList, so hosts show them as lists of their names and step their automation
#     instead of drawing a slider that glides through every choice.
# Every replaced text must be found exactly once, so a framework update that moves it stops the configure
# run instead of building an unpatched wrapper.

# Replaces the one occurrence of from in the text held by the variable text_var; stops the configure run
# when from is missing or found more than once.
function(_duvo_replace_once text_var from to original)
    string(FIND "${${text_var}}" "${from}" first)
    string(FIND "${${text_var}}" "${from}" final REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "VST3 wrapper patch: text not found in ${original}:\n${from}")
    endif()
    if(NOT first EQUAL final)
        message(FATAL_ERROR "VST3 wrapper patch: text found more than once in ${original}:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes content to file unless the file already holds exactly that.
function(_duvo_write_if_different file content)
    file(WRITE "${file}.new" "${content}")
    file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
    file(REMOVE "${file}.new")
endfunction()

# The framework's message thread for a plug-in without the host's run loop looked for messages every
# millisecond (a thousand wake-ups a second for every process that loaded the plug-in, playing or not). The
# copy sleeps in poll() on the event loop's descriptors (the message queue, which every posted message and
# timer callback writes to, and the display) until one has something, or until stop() rings its own
# descriptor; a one-second timeout picks up descriptors registered from other threads meanwhile.
function(_duvo_patch_message_thread text_var original)
    set(thread "${${text_var}}")
    set(from [==[#if JUCE_LINUX || JUCE_BSD
]==])
    set(to [==[#if JUCE_LINUX || JUCE_BSD

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
]==])
    _duvo_replace_once(thread "${from}" "${to}" "${original}")
    set(from [==[    MessageThread() : Thread ("JUCE Plugin Message Thread")
    {
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }
]==])
    set(to [==[    MessageThread() : Thread ("JUCE Plugin Message Thread")
    {
        wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();

        if (wakeFd >= 0)
            ::close (wakeFd);
    }
]==])
    _duvo_replace_once(thread "${from}" "${to}" "${original}")
    set(from [==[    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }
]==])
    set(to [==[    void stop()
    {
        signalThreadShouldExit();

        if (wakeFd >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        }

        stopThread (-1);
    }
]==])
    _duvo_replace_once(thread "${from}" "${to}" "${original}")
    set(from [==[            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
    }
]==])
    set(to [==[            if (! dispatchNextMessageOnSystemQueue (true))
                waitForEvents();
        }
    }

    // Sleeps until a descriptor of the event loop has something to read, stop() rings, or a second has
    // passed (descriptors registered meanwhile from another thread are then looked at too).
    void waitForEvents()
    {
        std::vector<pollfd> fds;

        for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back ({ fd, POLLIN, 0 });

        if (wakeFd >= 0)
            fds.push_back ({ wakeFd, POLLIN, 0 });

        if (fds.empty())
        {
            Thread::sleep (1000);
            return;
        }

        ::poll (fds.data(), (nfds_t) fds.size(), 1000);

        if (wakeFd >= 0 && (fds.back().revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto readBytes = ::read (wakeFd, &count, sizeof (count));
        }
    }
]==])
    _duvo_replace_once(thread "${from}" "${to}" "${original}")
    set(from [==[private:
    WaitableEvent threadInitialised;
]==])
    set(to [==[private:
    WaitableEvent threadInitialised;
    int wakeFd = -1;
]==])
    _duvo_replace_once(thread "${from}" "${to}" "${original}")
    set(${text_var} "${thread}" PARENT_SCOPE)
endfunction()

function(duvo_patch_vst3_wrapper modules_dir output_file)
    set(original "${modules_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "VST3 wrapper source not found: ${original}")
    endif()
    file(READ "${original}" text)

    # The copy lives outside the module folder: its includes relative to the module go through the modules
    # folder, which is on every include path of the plug-in.
    string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\"" "#include <juce_audio_plugin_client/utility/\\1>"
           text "${text}")

    set(from [==[                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]==])
    set(to [==[                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The section opens with eight zero bytes and ends with its size and the identifier.
                const auto frame = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if ((size_t) size < frame || privateDataSize > size - frame)
                {
                    // A size the chunk cannot hold: the section is damaged and ignored.
                    size -= jucePrivDataIdentifierSize + sizeof (uint64);
                }
                else
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    set(from [==[                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]==])
    set(to [==[                if (! isReadablePrivateData (data, sizeInBytes))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    set(from [==[    void getStateInformation (MemoryBlock& destData)
    {
        pluginInstance->getStateInformation (destData);
]==])
    set(to [==[    // True when the section has the form writeJucePrivateStateInformation gives it (a value tree with a
    // type, scalar properties and no children) and lies wholly inside its size, so the value-tree reader,
    // which trusts the counts it reads, stays inside it and never loops or allocates on a damaged count.
    static bool isReadablePrivateData (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return false;

        MemoryInputStream in (data, static_cast<size_t> (sizeInBytes), false);

        const auto readText = [&in]
        {
            // A zero-terminated text that ends inside the data and is not empty.
            for (int length = 0;; ++length)
            {
                if (in.isExhausted())
                    return false;

                if (in.readByte() == 0)
                    return length > 0;
            }
        };

        const auto readCount = [&in] (int& count)
        {
            // What readCompressedInt gives, where it gives a count from 0 to the bytes that are left.
            if (in.isExhausted())
                return false;

            const auto sizeByte = (uint8) in.readByte();
            const int numBytes = sizeByte & 0x7f;

            if ((sizeByte & 0x80) != 0 || numBytes > 4 || in.getNumBytesRemaining() < numBytes)
                return false;

            uint32 value = 0;

            for (int b = 0; b < numBytes; ++b)
                value |= (uint32) (uint8) in.readByte() << (8 * b);

            if (value > (uint32) in.getNumBytesRemaining())
                return false;

            count = (int) value;
            return true;
        };

        const auto skip = [&in] (int64 numBytes)
        {
            if (in.getNumBytesRemaining() < numBytes)
                return false;

            in.skipNextBytes (numBytes);
            return true;
        };

        if (! readText())
            return false;

        int numProperties = 0;

        if (! readCount (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            // A property: its name, then a value as var::readFromStream reads it.
            int numBytes = 0;

            if (! readText() || ! readCount (numBytes))
                return false;

            if (numBytes == 0)
                continue;

            if (in.isExhausted())
                return false;

            switch (in.readByte())
            {
                case 1:  if (! skip (4)) return false; break;                // int
                case 2:  case 3: break;                                      // bool
                case 4:  case 6: if (! skip (8)) return false; break;       // double, int64
                case 7:  return false;                                      // array: a count of its own, nested
                default: if (! skip (numBytes - 1)) return false; break;    // text, binary, undefined, other
            }
        }

        int numChildren = 0;
        return readCount (numChildren) && numChildren == 0;
    }

    void getStateInformation (MemoryBlock& destData)
    {
        pluginInstance->getStateInformation (destData);
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    # Choice parameters are announced as lists (the flags are set just above this text).
    set(from [==[            if (isBypassParameter)
                info.flags |= Vst::ParameterInfo::kIsBypass;

            valueNormalized = info.defaultNormalizedValue;
]==])
    set(to [==[            if (isBypassParameter)
                info.flags |= Vst::ParameterInfo::kIsBypass;

            // A choice (discrete, a step or more, not an on/off switch) is a list: hosts show its names and
            // step its automation rather than gliding through every choice.
            if (param.isDiscrete() && ! param.isBoolean() && ! isBypassParameter && info.stepCount > 0)
                info.flags |= Vst::ParameterInfo::kIsList;

            valueNormalized = info.defaultNormalizedValue;
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    # The host's process call, parameter changes included, marks its thread as one that plays blocks: a
    # host may play from several threads and apply automation on any of them before the block, and the
    # engine must take all of them for audio threads (core/ProcessingThread.h).
    set(from [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;
]==])
    set(to [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const ::duvo::ProcessingThread::Scope duvoProcessCall;

        if (pluginInstance == nullptr)
            return kResultFalse;
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")
    set(from [==[#include <juce_audio_processors/utilities/juce_FlagCache.h>
]==])
    set(to [==[#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include "core/ProcessingThread.h"
#include "core/ThreadSet.h"
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    # The threads inside a parameter change the host made: a table, not thread-local storage (whose first
    # use on a thread allocates it in a library loaded at run time, on the host's audio thread too).
    set(from [==[static thread_local bool inParameterChangedCallback = false;

static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };
    param.setValueNotifyingHost (newValue);
}
]==])
    set(to [==[// The threads inside a parameter change the host made, whose echo is not sent back to it: a table shared
// by the process rather than thread-local storage, which a library loaded at run time sets up with a heap
// call on each thread's first use, the host's audio thread included (see cmake/PatchVst3Wrapper.cmake).
static constinit ::duvo::ThreadSet inParameterChangedCallback;

static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const ::duvo::ThreadSet::Scope scopedSetter { inParameterChangedCallback };
    param.setValueNotifyingHost (newValue);
}
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")
    set(from [==[        if (inParameterChangedCallback || inSetState)
            return;
]==])
    set(to [==[        if (inParameterChangedCallback.containsCurrentThread() || inSetState)
            return;
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")
    set(from [==[          host (h)
    {
        inParameterChangedCallback = false;
]==])
    set(to [==[          host (h)
    {
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    # The buffer mapper comes from the patched header copy next to the patched client.
    get_filename_component(output_dir "${output_file}" DIRECTORY)
    set(from [==[#include <juce_audio_processors/format_types/juce_VST3Common.h>
]==])
    set(to [==[#include "juce_VST3Common.h" // the patched copy in this folder (see cmake/PatchVst3Wrapper.cmake)
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")

    set(common_original "${modules_dir}/juce_audio_processors/format_types/juce_VST3Common.h")
    if(NOT EXISTS "${common_original}")
        message(FATAL_ERROR "VST3 buffer mapper header not found: ${common_original}")
    endif()
    file(READ "${common_original}" common)
    # The header must stay self-contained: from its new folder a relative include would find nothing.
    string(FIND "${common}" "#include" include_position)
    if(NOT include_position EQUAL -1)
        message(FATAL_ERROR "VST3 wrapper patch: ${common_original} now includes other files; the copy "
                            "next to the patched client cannot follow them")
    endif()
    # The mapping of each bus is read where it lies; a copy allocated its channel vector every block.
    set(from [==[            const auto mapping = map[busIndex];
]==])
    set(to [==[            const auto& mapping = map[busIndex]; // by reference: a copy allocated every block
]==])
    _duvo_replace_once(common "${from}" "${to}" "${common_original}")

    # The plug-in's own message thread (it serves the framework's messages and timers until a host's editor
    # frame brings the host's run loop) comes from a patched copy of its header next to the patched client.
    set(from [==[#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
]==])
    set(to [==[#if JUCE_LINUX || JUCE_BSD
 #include "juce_events/native/juce_linux_EventLoopInternal.h" // the message thread below reads its descriptors
#endif
#include "juce_LinuxMessageThread.h" // the patched copy in this folder (see cmake/PatchVst3Wrapper.cmake)
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")
    # ... so the header, which has no include guard, is not included a second time further down.
    set(from [==[#if JUCE_LINUX || JUCE_BSD
 #include "juce_events/native/juce_linux_EventLoopInternal.h"
 #include <unordered_map>
#endif
]==])
    set(to [==[#if JUCE_LINUX || JUCE_BSD
 #include <unordered_map>
#endif
]==])
    _duvo_replace_once(text "${from}" "${to}" "${original}")
    set(thread_original "${modules_dir}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h")
    if(NOT EXISTS "${thread_original}")
        message(FATAL_ERROR "Linux plug-in message thread header not found: ${thread_original}")
    endif()
    file(READ "${thread_original}" thread)
    string(FIND "${thread}" "#include" include_position)
    if(NOT include_position EQUAL -1)
        message(FATAL_ERROR "VST3 wrapper patch: ${thread_original} now includes other files; the copy "
                            "next to the patched client cannot follow them")
    endif()
    _duvo_patch_message_thread(thread "${thread_original}")

    # Written only when they differ, so a configure run rebuilds nothing that has not changed.
    _duvo_write_if_different("${output_dir}/juce_VST3Common.h" "${common}")
    _duvo_write_if_different("${output_dir}/juce_LinuxMessageThread.h" "${thread}")
    _duvo_write_if_different("${output_file}" "${text}")
    # A framework update re-runs the configure step, which patches the new sources (or stops).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${common_original}"
                                                                   "${thread_original}")
endfunction()

#include "tools/BuiltBundle.h"
#include "tools/PluginHost.h"
#include <gtest/gtest.h>
#include <thread>
namespace juce { bool dispatchNextMessageOnSystemQueue(bool); }
static void pump(){ for(int i=0;i<100;++i) if(!juce::dispatchNextMessageOnSystemQueue(true)) break; }
TEST(Debug, Program)
{
    duvo::host::PluginHost host; juce::String e;
    ASSERT_TRUE(host.load(juce::File(DUVO_BUILT_BUNDLE), 48000, 256, e));
    host.setLayout(juce::AudioChannelSet::stereo(), e); host.prepare();
    auto& p = *host.getInstance();
    auto show = [&](const char* w){ printf("%s: cur=%d algo=%f rt=%f txt=%s\n", w, p.getCurrentProgram(), p.getParameters()[6]->getValue(), p.getParameters()[8]->getValue(), p.getParameters()[8]->getCurrentValueAsText().toRawUTF8()); };
    show("start");
    auto name=[&]{ juce::MemoryBlock m; p.getStateInformation(m); auto s=m.toString(); printf("  state %d bytes, has Concert=%d Large=%d Reset=%d\n",(int)m.getSize(), (int)(m.toString().contains("Concert")), (int)m.toString().contains("Large"), (int)m.toString().contains("Reset")); juce::File("/tmp/product/state.bin").replaceWithData(m.getData(), m.getSize()); };
    name();
    p.setCurrentProgram(8); show("after set 8"); name();
    juce::AudioBuffer<float> b(2,256); b.clear(); host.processBlock(b); show("after block");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); pump(); show("after sleep+loop");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.setCurrentProgram(9); show("after set 9 (300ms)"); name();
    host.processBlock(b); pump(); show("after block+loop");
    host.setParameter("Reverb Time", "5", e); show("after param set");
    host.processBlock(b); show("after block");
}

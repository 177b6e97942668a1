// Entry point of the editor test programs: the framework's GUI side (message manager, desktop, fonts) is
// started once for the whole program, on the thread that runs the tests, which is the message thread.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

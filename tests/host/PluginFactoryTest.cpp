// The bundle's exported factory, read the way a VST3 host scans it: entry points, vendor, and the two
// classes with their names, categories, version and the SDK version they were built with.

#include "tools/BuiltBundle.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace plugin_factory_test
{
namespace
{

TEST(PluginFactory, ClassesCarryNamesCategoriesVersionAndSdkVersion)
{
    std::string const binary =
        std::string(DUVO_BUILT_BUNDLE) + "/Contents/x86_64-linux/Dovidevar Immersive 2.so";
    void* module = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();

    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto const entry = reinterpret_cast<Entry>(::dlsym(module, "ModuleEntry"));
    auto const exit = reinterpret_cast<Exit>(::dlsym(module, "ModuleExit"));
    auto const getFactory = reinterpret_cast<GetFactory>(::dlsym(module, "GetPluginFactory"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(getFactory, nullptr);
    ASSERT_TRUE(entry(module));

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "Duvo Digital");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)),
              Steinberg::kResultOk);
    ASSERT_EQ(factory->countClasses(), 2);
    std::string categories;
    for (int i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 c;
        ASSERT_EQ(factory2->getClassInfo2(i, &c), Steinberg::kResultOk);
        categories += std::string(c.category) + ";";
        EXPECT_STREQ(c.name, "Duvo Digital Dovidevar Immersive 2");
        EXPECT_STREQ(c.subCategories, "Fx|Reverb");
        EXPECT_STREQ(c.vendor, "Duvo Digital");
        EXPECT_STREQ(c.version, "2.2.1");
        // The SDK the bundle was really compiled with, as its headers name it.
        EXPECT_STREQ(c.sdkVersion, kVstVersionString);
        EXPECT_EQ(std::string(c.sdkVersion).rfind("VST 3.", 0), 0u);
    }
    EXPECT_EQ(categories, "Audio Module Class;Component Controller Class;");
    factory2->release();
    factory->release();
    exit();
    ::dlclose(module);
}

} // namespace
} // namespace plugin_factory_test

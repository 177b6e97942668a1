// The parameters as a VST3 host's generic view and automation lanes see them: the bundle's edit controller,
// created and connected to its component through the exported factory as a host does, asked for each
// parameter's info and value texts.

#include "reverb/ReverbParameterTable.h"
#include "tools/BuiltBundle.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>

namespace host_parameter_view_test
{
namespace
{

using namespace Steinberg;
using duvo::audio::ReverbParameterKind;
using duvo::audio::ReverbParameterTable;

std::string toUtf8(Vst::String128 const text)
{
    return juce::String(
               juce::CharPointer_UTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType const*>(text)))
        .toStdString();
}

// The bundle's component and edit controller, connected, for the life of the object.
class ConnectedPlugin
{
public:
    ConnectedPlugin()
    {
        std::string const binary =
            std::string(DUVO_BUILT_BUNDLE) + "/Contents/x86_64-linux/Dovidevar Immersive 2.so";
        module = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        auto const entry = reinterpret_cast<bool (*)(void*)>(::dlsym(module, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()>(::dlsym(module, "ModuleExit"));
        auto const getFactory = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(module, "GetPluginFactory"));
        if (entry == nullptr || exit == nullptr || getFactory == nullptr || !entry(module))
            return;
        factory = getFactory();
        for (int i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo(i, &info) == kResultOk &&
                std::string(info.category) == kVstAudioEffectClass)
                factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
        }
        if (component == nullptr || component->initialize(nullptr) != kResultOk)
            return;
        TUID controllerId;
        if (component->getControllerClassId(controllerId) != kResultOk ||
            factory->createInstance(controllerId, Vst::IEditController::iid,
                                    reinterpret_cast<void**>(&controller)) != kResultOk ||
            controller->initialize(nullptr) != kResultOk)
            return;
        component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
        controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
    }

    ~ConnectedPlugin()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        }
        for (FUnknown* point :
             {static_cast<FUnknown*>(componentPoint), static_cast<FUnknown*>(controllerPoint)})
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (exit != nullptr)
            exit();
        if (module != nullptr)
            ::dlclose(module);
    }

    Vst::IEditController* getController() const { return controllerPoint != nullptr ? controller : nullptr; }

    // Every parameter's info by title.
    std::map<std::string, Vst::ParameterInfo> getParameterInfos() const
    {
        std::map<std::string, Vst::ParameterInfo> infos;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk)
                infos[toUtf8(info.title)] = info;
        }
        return infos;
    }

private:
    void* module = nullptr;
    bool (*exit)() = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

// Choices are lists whose steps carry the choice names, so hosts show the names and step the automation;
// switches stay switches (two steps, no list), continuous parameters have no steps.
TEST(HostParameterView, ChoicesAreListsWithTheirNamesSwitchesAndLevelsAreNot)
{
    ConnectedPlugin plugin;
    ASSERT_NE(plugin.getController(), nullptr) << "the bundle's component and controller did not connect";
    auto const infos = plugin.getParameterInfos();

    int lists = 0;
    for (int id = 0; id < ReverbParameterTable::numParameters; ++id)
    {
        auto const& declaration = ReverbParameterTable::getDeclaration(id);
        std::string const name(declaration.name);
        SCOPED_TRACE(name);
        auto const found = infos.find(name);
        ASSERT_NE(found, infos.end());
        Vst::ParameterInfo const& info = found->second;
        bool const isList = (info.flags & Vst::ParameterInfo::kIsList) != 0;

        switch (declaration.kind)
        {
        case ReverbParameterKind::Algorithm:
        case ReverbParameterKind::EarlyReflectionsType:
        {
            EXPECT_TRUE(isList);
            ++lists;
            ASSERT_EQ(info.stepCount, static_cast<int32>(declaration.choices.size()) - 1);
            for (int32 k = 0; k <= info.stepCount; ++k)
            {
                Vst::String128 text{};
                Vst::ParamValue const value = static_cast<Vst::ParamValue>(k) / info.stepCount;
                ASSERT_EQ(plugin.getController()->getParamStringByValue(info.id, value, text), kResultOk);
                EXPECT_EQ(toUtf8(text), std::string(declaration.choices[static_cast<std::size_t>(k)])) << k;
            }
            break;
        }
        case ReverbParameterKind::Bool:
            EXPECT_FALSE(isList);
            EXPECT_EQ(info.stepCount, 1);
            break;
        case ReverbParameterKind::Float:
            EXPECT_FALSE(isList);
            EXPECT_EQ(info.stepCount, 0);
            break;
        }
        EXPECT_NE(info.flags & Vst::ParameterInfo::kCanAutomate, 0);
    }
    EXPECT_EQ(lists, 2);

    ASSERT_EQ(infos.count("Bypass"), 1u);
    EXPECT_NE(infos.at("Bypass").flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ(infos.at("Bypass").flags & Vst::ParameterInfo::kIsList, 0);
}

} // namespace
} // namespace host_parameter_view_test

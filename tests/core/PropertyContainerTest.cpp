#include "core/PropertyContainer.h"
#include "core/UILanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace property_container_test
{

using duvo::PropertyContainer;
using duvo::editing::UILanguage;

namespace
{
using Log = std::vector<std::string>;

class RecordingContainer : public PropertyContainer
{
public:
    explicit RecordingContainer(Log& l) : log(l) {}

protected:
    void onPropertyChanged(int id, Variant const& value) override
    {
        log.push_back("hook " + std::to_string(id) + "=" + value.toString());
    }

private:
    Log& log;
};

class RecordingListener : public PropertyContainer::Listener
{
public:
    RecordingListener(std::string n, Log& l) : name(std::move(n)), log(l) {}
    void propertyChanged(int id, Variant const& value) override
    {
        log.push_back(name + " " + std::to_string(id) + "=" + value.toString());
        if (onCall)
            onCall();
    }

    std::function<void()> onCall;

private:
    std::string name;
    Log& log;
};

TEST(PropertyContainerTest, HookAlwaysRunsListenersOnlyWithNotificationInOrder)
{
    Log log;
    RecordingContainer container(log);
    RecordingListener a("A", log), b("B", log);
    container.addListener(&a);
    container.addListener(&b);
    container.addListener(&a); // added twice: called twice

    container.setProperty<int>(3, 1, false);
    EXPECT_EQ(log, (Log{"hook 3=1"}));

    log.clear();
    container.setProperty<int>(3, 2, true);
    container.setProperty<int>(3, 2, true); // an equal value notifies again
    EXPECT_EQ(log, (Log{"hook 3=2", "A 3=2", "B 3=2", "A 3=2", "hook 3=2", "A 3=2", "B 3=2", "A 3=2"}));

    log.clear();
    container.removeListener(&a); // takes out every entry
    container.setProperty(4, Variant(std::string("x")), true);
    EXPECT_EQ(log, (Log{"hook 4=x", "B 4=x"}));
}

TEST(PropertyContainerTest, StoredValueSharesTheCallersHolder)
{
    Log log;
    RecordingContainer container(log);
    RecordingListener listener("L", log);
    container.addListener(&listener);

    Variant const value(5);
    container.setProperty(1, value, false);
    EXPECT_EQ(container.getVariant(1).getImpl(), value.getImpl());

    // Changing the stored holder in place, then announcing it.
    container.getVariant(1).fromString("7");
    EXPECT_EQ(container.getProperty<int>(1, 0), 7);
    log.clear();
    container.notifyPropertyChange(1);
    container.notifyPropertyChange(99); // absent: nobody is told
    EXPECT_EQ(log, (Log{"hook 1=7", "L 1=7"}));
}

TEST(PropertyContainerTest, TypedGettersFallBackToTheDefault)
{
    Log log;
    RecordingContainer container(log);
    container.setProperty<unsigned int>(1, 5u, false);
    container.setProperty<int>(2, 6, false);
    container.setProperty<float>(3, 0.5f, false);
    container.setProperty<bool>(4, true, false);
    container.setProperty<UILanguage>(5, UILanguage::French, false);
    container.setProperty(6, "text", false);
    container.setProperty(7, Variant(), false);

    EXPECT_EQ(container.getProperty<int>(1, -1), -1); // unsigned is not int
    EXPECT_EQ(container.getProperty<int>(2, -1), 6);
    EXPECT_EQ(container.getProperty<int>(5, -1), -1);   // enumeration is not int
    EXPECT_EQ(container.getProperty<int>(7, -1), -1);   // empty Variant
    EXPECT_EQ(container.getProperty<int>(100, -1), -1); // never set
    EXPECT_EQ(container.getProperty<float>(3, 0.0f), 0.5f);
    EXPECT_EQ(container.getProperty<bool>(2, false), false);
    EXPECT_EQ(container.getProperty<bool>(4, false), true);
    EXPECT_EQ(container.getProperty<UILanguage>(5, UILanguage::English), UILanguage::French);
    EXPECT_EQ(container.getProperty<UILanguage>(2, UILanguage::Italian), UILanguage::Italian);
    EXPECT_EQ(container.getProperty<std::string>(6, "none"), "text");
    EXPECT_EQ(container.getProperty(2, "none"), "none");
    EXPECT_EQ(container.getProperties().size(), 7u);
}

TEST(PropertyContainerTest, ListenerMayRemoveItselfWhileCalled)
{
    Log log;
    RecordingContainer container(log);
    RecordingListener a("A", log), b("B", log), c("C", log);
    for (auto* l : {&a, &b, &c})
        container.addListener(l);
    b.onCall = [&]
    {
        container.removeListener(&b);
        container.removeListener(&c);
    };

    container.setProperty<int>(1, 1, true);
    container.setProperty<int>(1, 2, true);
    EXPECT_EQ(log, (Log{"hook 1=1", "A 1=1", "B 1=1", "hook 1=2", "A 1=2"}));
}

} // namespace
} // namespace property_container_test

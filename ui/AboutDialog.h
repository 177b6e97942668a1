#pragma once

#include "ui/BaseTheme.h"

#include <memory>

namespace duvo
{

// Content of the About box: a fixed 400 x 240 panel with the wave logo, vendor, product name, version, the
// rights line (with the licences of the embedded fonts) and an OK button. It carries its own steel theme,
// whatever the editor's theme is. OK hides the window that holds the panel. Message thread only.
class AboutDialog : public juce::Component, public juce::Button::Listener
{
public:
    AboutDialog();
    ~AboutDialog() override;
    AboutDialog(AboutDialog const&) = delete;
    AboutDialog& operator=(AboutDialog const&) = delete;

    // The product name shown in large type (without change notification).
    void setPlugInName(juce::String const& name);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // The embedded logo drawing (a 400 x 80 SVG document).
    static char const* const logoWaves_svg;
    static int const logoWaves_svgSize;
    // The version shown (the project's own); never translated.
    static constexpr char const* versionNumber = JucePlugin_VersionString;
    // The rights line: copyright with the build year and the licences of the embedded fonts.
    static juce::String getRightsText();

    juce::Label& getVendorLabel() { return *vendorLabel; }
    juce::Label& getProductNameLabel() { return *productNameLabel; }
    juce::Label& getVersionLabel() { return *versionLabel; }
    juce::Label& getRightsLabel() { return *rightsLabel; }
    juce::TextButton& getOkButton() { return *okButton; }
    juce::Drawable* getLogo() const { return logo.get(); }

private:
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<BaseTheme> theme;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> rightsLabel;
    std::unique_ptr<juce::Label> vendorLabel;
    std::unique_ptr<juce::Label> productNameLabel;
};

} // namespace duvo

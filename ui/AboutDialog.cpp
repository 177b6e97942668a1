#include "ui/AboutDialog.h"

#include "ui/EmbeddedResources.h"
#include "ui/SteelTheme.h"

namespace duvo
{

char const* const AboutDialog::logoWaves_svg = DuvoBinaryData::logoWaves_svg;
int const AboutDialog::logoWaves_svgSize = DuvoBinaryData::logoWaves_svgSize;

namespace
{

std::unique_ptr<juce::Label> makeLabel(juce::Component& parent, juce::String const& name,
                                       juce::String const& text, juce::Font const& font,
                                       juce::Justification justification, juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label>(name, text);
    parent.addAndMakeVisible(*label);
    label->setFont(font);
    label->setJustificationType(justification);
    label->setEditable(false, false, false);
    label->setBounds(bounds);
    return label;
}

} // namespace

AboutDialog::AboutDialog()
{
    okButton = std::make_unique<juce::TextButton>("okButton");
    addAndMakeVisible(*okButton);
    okButton->setButtonText(juce::translate("OK"));
    okButton->addListener(this);
    okButton->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFFFDA73));
    okButton->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFFFFDA73));
    okButton->setBounds(288, 200, 94, 24);

    juce::Font const regular15(juce::Font::getDefaultSansSerifFontName(), "Regular", 15.0f);
    versionLabel = makeLabel(*this, "versionLabel", juce::translate("#VERSION"), regular15,
                             juce::Justification::centredLeft, {16, 112, 368, 24});
    rightsLabel =
        makeLabel(*this, {}, {}, juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", 14.0f),
                  juce::Justification::topLeft, {16, 192, 256, 40});
    vendorLabel =
        makeLabel(*this, "duvoLabel", juce::translate("Duvo Digital"), juce::Font("Segoe UI", "Bold", 26.0f),
                  juce::Justification::bottomLeft, {16, 32, 368, 32});
    productNameLabel =
        makeLabel(*this, "duvoLabel", juce::translate("#NAME"), juce::Font("Segoe UI", "Regular", 48.0f),
                  juce::Justification::centredLeft, {13, 64, 371, 48});

    setSize(400, 240);
    theme = std::make_unique<SteelTheme>();
    setLookAndFeel(theme.get());
    logo = juce::Drawable::createFromImageData(logoWaves_svg, static_cast<size_t>(logoWaves_svgSize));
    versionLabel->setText(juce::translate("Version") + " " + versionNumber, juce::dontSendNotification);
    rightsLabel->setText(getRightsText(), juce::dontSendNotification);
}

AboutDialog::~AboutDialog()
{
    // No child may outlive the look-and-feel it uses: detach it first, release the theme last.
    setLookAndFeel(nullptr);
    productNameLabel.reset();
    vendorLabel.reset();
    rightsLabel.reset();
    versionLabel.reset();
    okButton.reset();
    logo.reset();
    theme.reset();
}

juce::String AboutDialog::getRightsText()
{
    // The build date gives the year: "Mmm dd yyyy".
    juce::String const year = juce::String(__DATE__).getLastCharacters(4);
    return juce::String::fromUTF8("\xc2\xa9 ") + year + " Duvo Digital GmbH.\n" +
           "Roboto: Apache 2.0, Font Awesome: OFL 1.1";
}

void AboutDialog::setPlugInName(juce::String const& name)
{
    productNameLabel->setText(name, juce::dontSendNotification);
}

void AboutDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    if (logo != nullptr)
        logo->drawWithin(g, juce::Rectangle<float>(48.0f, 20.0f, 352.0f, 100.0f),
                         juce::RectanglePlacement::stretchToFit, 1.0f);
}

void AboutDialog::resized()
{
    // Every child has fixed bounds.
}

void AboutDialog::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        if (auto* window = getParentComponent())
            window->setVisible(false);
}

} // namespace duvo

#pragma once

namespace duvo::audio
{

// Property ids of an editor's own property container. Ids below 4096 belong to the product editor; ids
// from 8192 up mirror the processor's preferences and are forwarded to the processor.
namespace EditorPropertyIds
{
constexpr int width = 4096;          // int, persisted as "Width"
constexpr int height = 4097;         // int, persisted as "Height"
constexpr int enableTooltips = 4098; // bool, persisted as "EnableTooltips"
constexpr int language = 4099;       // duvo::editing::UILanguage, kept by the frame itself
constexpr int firstProcessorProperty = 8192;
} // namespace EditorPropertyIds

} // namespace duvo::audio

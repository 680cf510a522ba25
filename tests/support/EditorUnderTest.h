#pragma once

#include "CustomTuningLibraryTestAccess.h"
#include "KorvelundEditorTestAccess.h"
#include "Rendering.h"
#include "SettingsFilesOnDisk.h"
#include "TemporaryHome.h"

#include <memory>

/** A processor in a home of its own and an editor on it, opened when the test has set the settings up,
    and the checks that editor tests share. */
struct EditorUnderTest
{
    KorvelundEditor& open()
    {
        editor = std::make_unique<KorvelundEditor> (processor);
        access = std::make_unique<KorvelundEditorTestAccess> (*editor);
        return *editor;
    }

    /** Closes the window as the host does; the processor lives on. */
    void close()
    {
        access.reset();
        editor.reset();
    }

    juce::Image render() { return rendering::render (*editor); }

    TemporaryHome home;
    KorvelundProcessor processor;
    std::unique_ptr<KorvelundEditor> editor;
    std::unique_ptr<KorvelundEditorTestAccess> access;
};

namespace editorChecks
{
/** Every entry of a box's menu in order: "id text" for items, "---" for separators, "[text]" for headings. */
inline juce::StringArray describeItems (juce::ComboBox& box)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            items.add ("---");
        else if (item.isSectionHeader)
            items.add ("[" + item.text + "]");
        else
            items.add (juce::String (item.itemID) + " " + item.text);
    }

    return items;
}
} // namespace editorChecks

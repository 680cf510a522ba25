#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps out of a text field, as it is typed or pasted, every character that the settings files cannot
    hold (see TextEncoding::withXmlCharactersOnly): each shows as U+FFFD, the replacement character, and
    is stored as such. Programs that copy text as CESU-8 hand JUCE surrogates, which it keeps as they
    come. */
class StorableTextFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
};

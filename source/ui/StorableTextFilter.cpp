/*
 * Typed or pasted text goes through withXmlCharactersOnly before it is inserted.
 */
#include "ui/StorableTextFilter.h"

#include "tunings/TextEncoding.h"

juce::String StorableTextFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return TextEncoding::withXmlCharactersOnly (newInput);
}

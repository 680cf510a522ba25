#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** What text taken in from outside may hold before it becomes a juce::String, and what text may hold
    before it goes into a settings file. */
class TextEncoding
{
public:
    /** Whether the bytes are UTF-8 as RFC 3629 has it: no overlong form, no surrogate, nothing beyond
        U+10FFFF, no byte that starts no character and no sequence cut short. JUCE decodes each of those
        into some character, an overlong "<" into "<", and sizes its copies of a text by what it decoded
        while copying the bytes, so that other bytes can overflow the copy. */
    static bool isWellFormedUtf8 (std::string_view bytes);

    /** The text with every character that an XML document cannot hold replaced by U+FFFD: a surrogate
        (a high one followed by a low one is read as the one character the pair stands for, as CESU-8
        text copied from some programs spells it), a code point beyond U+10FFFF, a control character
        other than tab, line feed and carriage return, and U+FFFE and U+FFFF. Everything else is kept. */
    static juce::String withXmlCharactersOnly (const juce::String& text);
};

#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** What text taken in from outside may hold before it becomes a juce::String. */
class TextEncoding
{
public:
    /** Whether the bytes are UTF-8 as RFC 3629 has it: no overlong form, no surrogate, nothing beyond
        U+10FFFF, no byte that starts no character and no sequence cut short. JUCE decodes each of those
        into some character, an overlong "<" into "<", and sizes its copies of a text by what it decoded
        while copying the bytes, so that other bytes can overflow the copy. */
    static bool isWellFormedUtf8 (std::string_view bytes);
};

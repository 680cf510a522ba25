#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_set>
#include <vector>

/** A look at the text of a document before JUCE's parser sees it. The settings files and the state hold
    only plain markup: elements nested no deeper than maxNestingDepth, attributes, comments, processing
    instructions before the root element, and the predefined entities and character references. Anything
    else is refused, since JUCE's parser would expand entities, read the files a DOCTYPE names, recurse once
    per nested element, or loop for ever; and so is a document whose elements carry more attributes than
    the bound given, or that holds more distinct tag and attribute names than the bound given, since JUCE
    keeps every such name in one sorted pool for the whole process and so takes time quadratic in their
    number. The scan follows JUCE's
    parser closely enough that wherever the two could read the structure differently, it refuses; syntax
    errors beyond that are left to the parser.

    Damage confined to one child of the root element, an entry (a reference to no character, or more
    attributes than the bound, in it or below it), does not refuse the document: the entry is listed, so
    that a reader can cut it out and keep the others. */
class MarkupScan
{
public:
    /** Deeper than any format needs (two levels), shallow enough for any thread's stack: JUCE's parser
        recurses once per nested element. */
    static constexpr int maxNestingDepth = 16;

    /** Bytes [begin, end) of the text. */
    struct Range
    {
        size_t begin;
        size_t end;
    };

    MarkupScan (std::string_view text, size_t maxAttributesPerElement, size_t maxNames);

    /** Whether the text may go to the parser once the damaged entries are cut out of it. */
    bool isPlain() const noexcept { return plain; }

    /** Each damaged entry, from its start tag's "<" to just past its end, in document order. */
    const std::vector<Range>& getDamagedEntries() const noexcept { return damagedEntries; }

private:
    /** What the scan found in one start tag. */
    struct StartTag
    {
        size_t end; // the position of its ">"
        bool damaged;
        std::vector<std::string_view> names; // its own and its attributes'
    };

    void scan();
    size_t scanReference (size_t position);
    size_t scanStartTag (size_t position);
    size_t scanEndTag (size_t position);
    bool readStartTag (size_t position, StartTag& tag) const;
    bool finishEntry (size_t end);
    bool keep (const std::vector<std::string_view>& newNames);

    std::string_view text;
    size_t maxAttributesPerElement;
    size_t maxNames;

    bool plain = true;
    int depth = 0;
    std::vector<Range> damagedEntries;
    std::unordered_set<std::string_view> names;

    /** The entry being read: where it begins, whether it is damaged, and the names in it, which count only
        once it is kept. */
    size_t entryBegin = 0;
    bool entryDamaged = false;
    std::vector<std::string_view> entryNames;
};

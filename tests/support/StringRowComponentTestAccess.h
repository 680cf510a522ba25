#pragma once

#include "ui/StringRowComponent.h"

/** The tests' way into the string row's records and its tick, without waiting on its timer. */
struct StringRowComponentTestAccess
{
    explicit StringRowComponentTestAccess (StringRowComponent& r) : row (r) {}

    void update (const Tuning& tuning, const PitchReading& reading) { row.update (tuning, reading); }

    /** The timer's own step: reads the processor. */
    void tick() { row.timerCallback(); }

    std::vector<StringRowComponent::StringState>& states() { return row.states; }
    int activeString() const { return row.activeString; }
    CachedBackdrop& backdrop() { return row.backdrop; }

    StringRowComponent& row;
};

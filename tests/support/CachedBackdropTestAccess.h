#pragma once

#include "ui/CachedBackdrop.h"

/** The tests' way to have a view draw without its cached backdrop, the reference for what it draws with it. */
struct CachedBackdropTestAccess
{
    /** Off, the backdrop paints the parent's background and the still parts directly on every draw. */
    static void setCaching (CachedBackdrop& backdrop, bool caching) { backdrop.caching = caching; }
};

#pragma once

/** The range of the reference pitch A4 in Hz that every setting is held to, and its default. */
inline constexpr double kLowestA4 = 415.0;
inline constexpr double kHighestA4 = 466.0;
inline constexpr double kDefaultA4 = 440.0;

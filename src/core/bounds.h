// The infinite bounds of the two interfaces: a bound at or beyond them means
// "no bound".
#pragma once

// The current interface: the largest finite double. New variables and
// constraints get -/+ this value.
inline constexpr double kZqInfBound = 1.7976931348623157e308;

// The older interface's default infinite bound.
inline constexpr double kZqOlderInfBound = 1e20;

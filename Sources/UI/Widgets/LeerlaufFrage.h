#pragma once
// The idle check: whether the user is giving input right now. Idle-time work
// on the main thread (window pools, warm-ups, prebuilding) waits while it
// answers true.
//
// Thread safety: main thread only.
namespace tavrin::ui::LeerlaufFrage {

/// Input younger than this many seconds counts as running input.
inline constexpr double grenzeSekunden = 0.25;

/// False without an application object or while the application is not the
/// active one; otherwise whether the last input event of any kind is younger
/// than `grenzeSekunden`.
bool nutzerEingabeLaeuft();

/// The same rule on given values.
bool laeuft(bool aktiv, double sekunden);

/// Seconds since the last input event the application saw (keys, pointer,
/// tablet, wheel, touch); very large before the first one.
double sekundenSeitEingabe();

} // namespace tavrin::ui::LeerlaufFrage

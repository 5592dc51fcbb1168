#pragma once
// The global hotkeys: the eighteen Ctrl+Alt shortcuts registered at start, Escape and
// Delete registered only while they mean something, and the action of each.

#include <array>
#include <cstdint>

#include "app/app.h"

namespace app {

// What a global hotkey does.
enum class HotkeyAction : uint8_t {
    DrawOrMouse, LaserOrMouse, Undo, Redo, ClearAll, SaveImage, Collapse, CandleOrMouse, Magnet, Board,
    Shortcuts, CandleGap, ReplayNext, ReplayBack, ReplayPlay, ReplayBuy, ReplaySell, ReplayFlatten,
};

// One global hotkey: its registration id, its key (Ctrl+Alt+key) and its action.
struct HotkeyEntry {
    int32_t id;
    uint32_t virtual_key;
    HotkeyAction action;
};

// Ctrl + Alt, and a held key does not repeat.
inline constexpr uint32_t GLOBAL_HOTKEY_MODIFIERS =
    platform::MOD_CONTROL_BIT | platform::MOD_ALT_BIT | platform::MOD_NOREPEAT_BIT;
// The plain keys use no modifier but the no-repeat bit.
inline constexpr uint32_t CONDITIONAL_HOTKEY_MODIFIERS = platform::MOD_NOREPEAT_BIT;

inline constexpr int32_t HOTKEY_ESCAPE = 100;
inline constexpr int32_t HOTKEY_DELETE = 101;
inline constexpr uint32_t VK_ESCAPE_KEY = 0x1B;
inline constexpr uint32_t VK_DELETE_KEY = 0x2E;

// The eighteen global hotkeys, registered at start-up and kept for the whole run.
inline constexpr std::array<HotkeyEntry, 18> HOTKEY_TABLE{{
    {1, 0x44, HotkeyAction::DrawOrMouse},    // D
    {2, 0x4C, HotkeyAction::LaserOrMouse},   // L
    {3, 0x5A, HotkeyAction::Undo},           // Z
    {4, 0x59, HotkeyAction::Redo},           // Y
    {5, 0x58, HotkeyAction::ClearAll},       // X
    {6, 0x53, HotkeyAction::SaveImage},      // S
    {7, 0x48, HotkeyAction::Collapse},       // H
    {8, 0x43, HotkeyAction::CandleOrMouse},  // C
    {9, 0x4D, HotkeyAction::Magnet},         // M
    {10, 0x42, HotkeyAction::Board},         // B
    {11, 0x41, HotkeyAction::Shortcuts},     // A
    {12, 0x47, HotkeyAction::CandleGap},     // G
    {13, 0x27, HotkeyAction::ReplayNext},    // Right arrow
    {14, 0x25, HotkeyAction::ReplayBack},    // Left arrow
    {15, 0x20, HotkeyAction::ReplayPlay},    // Space
    {16, 0x26, HotkeyAction::ReplayBuy},     // Up arrow
    {17, 0x28, HotkeyAction::ReplaySell},    // Down arrow
    {18, 0x30, HotkeyAction::ReplayFlatten}, // 0
}};

// Whether Escape and Delete should be registered in the App's present state.
bool escape_wanted(const App& app);
bool delete_wanted(const App& app);

// Registers or unregisters Escape and Delete where the wanted state changed. The flag
// records the wanted state even when the system refuses, so a refused key is tried again
// only after its condition has changed twice.
void arm_conditional_hotkeys(App& app, platform::Shell& shell);

// Runs the action of a hotkey id (1..18, 100, 101); other ids do nothing.
void run_hotkey(App& app, int32_t id);

// Escape: close every panel and return to the Mouse tool.
void escape_action(App& app);

}  // namespace app

#pragma once

// The "Sound and Effect" panel's commands without the window: the sounds and transition effects of the
// selected frame added, changed, removed and reordered, each one transaction of edits. They record no
// undo step (sounds and effects never had one); every command ends by reselecting the frame, which
// refreshes the lists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/tvx_file.h"

namespace tvx::project::editor {

// --- Sounds ---

// The choice window's items for a sound that is not a WAV, in mode order.
std::vector<std::string> PlayPropertyItems();

// The file on the selected frame's sounds, played once; it joins the pool entry of the same name
// (ignoring case) or a new one. Nothing without a selected frame.
void AddSoundToFrame(TTVXFile& project, const std::string& fileName);

// The selected frame's sound at a row of the list, or null.
const TTVXMedia* SoundAt(const TTVXFile& project, int row);
// The pool file the row's sound plays (what Play and Properties open); empty without one.
std::string SoundPath(const TTVXFile& project, int row);
// A sound whose file is a WAV gets the WAV dialog; every other kind the choice window.
bool IsWavSound(const TTVXMedia& sound);
// "Are you sure want to delete sound <name>".
std::string RemoveSoundQuestion(const std::string& displayName);

// The sound at row removed from the selected frame; false when there is none.
bool RemoveSoundAt(TTVXFile& project, int row);
// The choice window's answer: the item chosen (mode = item + 1), or none after Cancel, which changes
// nothing but still marks the project modified.
void ApplyPlayPropertyChoice(TTVXFile& project, int row, std::optional<int> item);
// The WAV dialog's answer after OK: without converted data the mode changes; with it the sound is replaced
// by a temporary file of the converted bytes, appended to the frame's sounds with the chosen mode (so it
// moves to the end of the list). The temporary file goes when the project is cleared.
void ApplyWavPropertiesResult(TTVXFile& project, int row, int item, std::span<const std::uint8_t> converted);

// --- Transition effects ---

// The caption of an effect in the lists: its table name, empty for an id the table does not have.
std::string EffectCaption(std::uint16_t effectId);
// "Are you sure want to delete effect <name>".
std::string RemoveEffectQuestion(const std::string& caption);

// The effect dialog's answer for a new effect: appended to the selected frame with the stream as given.
void AddEffectToFrame(TTVXFile& project, std::uint16_t effectId, std::span<const std::uint8_t> parameters);
// The answer for an edited one: the effect at row takes the id (the user may have chosen another effect)
// and the stream. False when the row has no effect.
bool ChangeEffectAt(TTVXFile& project, int row, std::uint16_t effectId, std::span<const std::uint8_t> parameters);
bool RemoveEffectAt(TTVXFile& project, int row);
// Swaps the effect with its neighbour above (-1) or below (+1); returns the row it is now at, or nothing
// when it cannot move.
std::optional<int> MoveEffectAt(TTVXFile& project, int row, int direction);

} // namespace tvx::project::editor
